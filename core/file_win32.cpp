#include "core/file.h"

#include <cerrno>
#include <direct.h>
#include <io.h>
#include <windows.h>

namespace orvan {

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

FileHold holdFileAgainstWriters(const char* name)
{
    // Sharing read only: writers, renames and deletes are refused while the
    // handle lives, and an open that would need them fails here instead.
    HANDLE file = CreateFileA(name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    return file == INVALID_HANDLE_VALUE ? NoFileHold : reinterpret_cast<FileHold>(file);
}

void releaseFileHold(FileHold hold)
{
    if (hold != NoFileHold)
        CloseHandle(reinterpret_cast<HANDLE>(hold));
}

} // namespace orvan
