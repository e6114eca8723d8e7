#include "core/file.h"

#include <cerrno>
#include <direct.h>
#include <windows.h>

FILE* openFile(const char* name, const char* mode)
{
    return fopen(name, mode);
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
