// The Windows GUI entry of OrvanUpdater.exe.
#include "updater/updater.h"
#include "updater/win32_process_system.h"
#include "updater/win32_window_system.h"

#include <windows.h>

// The window and process systems are static, so they outlive runUpdater; the last argument is 1
// only when previousInstance is non-null.
int WINAPI WinMain(HINSTANCE instance, HINSTANCE previousInstance, LPSTR commandLine, int)
{
    static Win32WindowSystem windows(instance);
    static Win32ProcessSystem processes;
    return runUpdater(windows, processes, commandLine, previousInstance != nullptr);
}
