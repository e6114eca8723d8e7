#include "core/file.h"

#include <cerrno>
#include <direct.h>
#include <io.h>
#include <windows.h>

FILE* openFile(const char* name, const char* mode)
{
    return fopen(name, mode);
}

int64_t measureFile(FILE* file)
{
    // The 32-bit forms would stop at 2 GiB.
    return _filelengthi64(_fileno(file));
}

int removeFile(const char* name)
{
    return DeleteFileA(name) != 0;
}

int makeDirectory(const char* path)
{
    if (_mkdir(path) == 0)
        return 1;
    DWORD attributes = GetFileAttributesA(path);
    return errno == EEXIST && attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}
