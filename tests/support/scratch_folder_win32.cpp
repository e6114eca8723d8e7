#include "tests/support/scratch_directory.h"

#include <windows.h>

#include <cstdio>

// Windows has no mkdtemp: candidate names are tried until CreateDirectoryA
// makes a new folder, which it never does over an existing one.
std::string makeScratchFolder(const std::string& prefix)
{
    char temporary[MAX_PATH];
    DWORD length = GetTempPathA(sizeof temporary, temporary);
    if (length == 0 || length >= sizeof temporary)
        return {};
    static unsigned counter = 0;
    for (int attempt = 0; attempt < 1000; ++attempt) {
        char suffix[32];
        snprintf(suffix, sizeof suffix, "%lx-%lx-%x", GetCurrentProcessId(), GetTickCount(), counter++);
        std::string name = std::string(temporary) + prefix + suffix;
        if (CreateDirectoryA(name.c_str(), nullptr))
            return name;
        if (GetLastError() != ERROR_ALREADY_EXISTS)
            return {};
    }
    return {};
}
