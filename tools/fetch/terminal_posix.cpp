#include "tools/fetch/terminal.h"

#include <unistd.h>

bool isTerminal(FILE* stream)
{
    return isatty(fileno(stream)) != 0;
}

void makeBinary(FILE*)
{
    // Streams never translate line endings here.
}
