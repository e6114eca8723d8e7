/*
 * Gives the POSIX tests one shared process system. The helper is found beside the running test
 * binary, and the data folder is moved by setting XDG_DATA_HOME.
 */
#include "tests/updater_platform/platform_processes.h"
#include "updater/posix_process_system.h"

#include <climits>
#include <cstdlib>
#include <unistd.h>

ProcessSystem& platformProcessSystem()
{
    static PosixProcessSystem processes;
    return processes;
}

std::string helperProgramPath()
{
    char self[PATH_MAX];
    ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    std::string path(self, length > 0 ? size_t(length) : 0);
    // If readlink fails, the path is empty and rfind gives npos, and npos + 1 wraps to 0, so only
    // the helper's bare name is returned.
    return path.substr(0, path.rfind('/') + 1) + UPDATER_PLATFORM_HELPER_NAME;
}

bool useDataFolder(const std::string& folder)
{
    setenv("XDG_DATA_HOME", folder.c_str(), 1);
    return true;
}
