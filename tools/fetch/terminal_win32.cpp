/*
 * Windows versions of the console checks, through C runtime descriptors.
 */
#include "tools/fetch/terminal.h"

#include <fcntl.h>
#include <io.h>

bool isTerminal(FILE* stream)
{
    return _isatty(_fileno(stream)) != 0;
}

void makeBinary(FILE* stream)
{
    _setmode(_fileno(stream), _O_BINARY);
}
