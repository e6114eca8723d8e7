/*
 * POSIX files: sizes come from fstat and folders from mkdir, while holds are plain read-only
 * descriptors offset by one.
 */
#include "core/file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvan {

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
    // Mode 0755 is further narrowed by the process umask.
    if (mkdir(path, 0755) == 0)
        return 1;
    struct stat info;
    // An existing file of that name fails the S_ISDIR test and yields 0.
    return errno == EEXIST && stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

FileHold holdFileAgainstWriters(const char* name)
{
    // O_CLOEXEC keeps the hold from passing into programs this process runs.
    int descriptor = open(name, O_RDONLY | O_CLOEXEC);
    // Descriptor 0 is a valid one, but a hold must be told from NoFileHold.
    return descriptor < 0 ? NoFileHold : FileHold(descriptor) + 1;
}

void releaseFileHold(FileHold hold)
{
    if (hold != NoFileHold)
        close(int(hold - 1));
}

} // namespace orvan
