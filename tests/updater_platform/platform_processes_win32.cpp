/*
 * Gives the Windows tests one shared process system and finds the helper beside the test
 * executable. The data folder cannot be moved here, so useDataFolder reports false.
 */
#include "tests/updater_platform/platform_processes.h"
#include "updater/win32_process_system.h"

#include <windows.h>

ProcessSystem& platformProcessSystem()
{
    static Win32ProcessSystem processes;
    return processes;
}

std::string helperProgramPath()
{
    char self[MAX_PATH];
    DWORD length = GetModuleFileNameA(nullptr, self, sizeof self);
    std::string path(self, length);
    return path.substr(0, path.rfind('\\') + 1) + UPDATER_PLATFORM_HELPER_NAME;
}

bool useDataFolder(const std::string&)
{
    return false;
}
