#include "core/file.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

FILE* openFile(const char* name, const char* mode)
{
    return fopen(name, mode);
}

int64_t measureFile(FILE* file)
{
    static_assert(sizeof(off_t) == 8, "file sizes must be 64-bit");
    struct stat info;
    if (fstat(fileno(file), &info) != 0)
        return -1;
    return int64_t(info.st_size);
}

int removeFile(const char* name)
{
    return unlink(name) == 0;
}

int makeDirectory(const char* path)
{
    if (mkdir(path, 0755) == 0)
        return 1;
    struct stat info;
    return errno == EEXIST && stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}
