#include "core/file.h"

#include <cerrno>
#include <direct.h>
#include <windows.h>

FILE* openFile(const char* name, const char* mode)
{
    return fopen(name, mode);
}

int64_t measureFile(FILE* file)
{
    // fseek and ftell take a 32-bit long here.
    if (_fseeki64(file, 0, SEEK_END) != 0)
        return -1;
    int64_t size = _ftelli64(file);
    if (size < 0 || _fseeki64(file, 0, SEEK_SET) != 0)
        return -1;
    return size;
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
