/*
 * Implements ProcessSystem on Windows with shell and kernel calls: folder lookup and path joining,
 * the system's major version, and starting a program either directly or through the elevation
 * verb. Both ways of starting hand back the process HANDLE cast to ProcessHandle, which
 * pollProcess later checks without waiting.
 */
#include "updater/win32_process_system.h"

#include "core/allocator.h"

#include <cstring>
#include <direct.h>
#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shlwapi.h>

using namespace orvan;

namespace {

// CSIDL_LOCAL_APPDATA | CSIDL_FLAG_CREATE: the folder is made when missing.
constexpr int LocalAppDataCreated = 0x801C;
// Asks for the folder's current path rather than its default one.
constexpr DWORD CurrentFolderPath = 0; // SHGFP_TYPE_CURRENT

} // namespace

long Win32ProcessSystem::localAppDataFolder(char* path)
{
    // The HRESULT comes back as a long, 0 on success; `path` needs room for MAX_PATH characters.
    return SHGetFolderPathA(nullptr, LocalAppDataCreated, nullptr, CurrentFolderPath, path);
}

int Win32ProcessSystem::appendPath(char* path, const char* more)
{
    // PathAppendA puts a backslash between the parts when needed; the result must fit in MAX_PATH.
    return PathAppendA(path, more) ? 1 : 0;
}

void Win32ProcessSystem::makeDirectory(const char* path)
{
    // The result is ignored, so a folder that already exists is no failure to the caller.
    _mkdir(path);
}

int Win32ProcessSystem::majorVersion()
{
    OSVERSIONINFOA version;
    memset(&version, 0, sizeof version);
    version.dwOSVersionInfoSize = sizeof version;
    // These size checks hold only for the 32-bit layouts of the structures.
    static_assert(sizeof(OSVERSIONINFOA) == 148);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    // 0 stands for a version that could not be read.
    if (!GetVersionExA(&version))
        return 0;
#pragma GCC diagnostic pop
    return int(version.dwMajorVersion);
}

int Win32ProcessSystem::createProcess(const char* commandLine, ProcessHandle* process)
{
    // CreateProcessA may write into the command line, so it gets a copy.
    size_t length = strlen(commandLine);
    char* writable = static_cast<char*>(allocate(length + 1));
    if (!writable)
        return 0;
    memcpy(writable, commandLine, length + 1);

    STARTUPINFOA startup;
    memset(&startup, 0, sizeof startup);
    startup.cb = sizeof startup;
    static_assert(sizeof(STARTUPINFOA) == 68);
    PROCESS_INFORMATION created;
    memset(&created, 0, sizeof created);
    // No handles are inherited and no creation flags are set, so the child shares the updater's
    // environment and current folder.
    BOOL ok = CreateProcessA(nullptr, writable, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &created);
    release(writable);
    if (!ok)
        return 0;
    // Only the process handle is needed for polling; the thread handle is closed at once.
    CloseHandle(created.hThread);
    *process = reinterpret_cast<ProcessHandle>(created.hProcess);
    return 1;
}

int Win32ProcessSystem::shellExecuteElevated(const char* path, void* ownerWindow, ProcessHandle* process)
{
    HWND owner = GetForegroundWindow();
    if (!owner)
        owner = static_cast<HWND>(ownerWindow);

    SHELLEXECUTEINFOA execute;
    memset(&execute, 0, sizeof execute);
    execute.cbSize = sizeof execute;
    static_assert(sizeof(SHELLEXECUTEINFOA) == 60);
    // Without this flag ShellExecuteExA would not fill in hProcess.
    execute.fMask = SEE_MASK_NOCLOSEPROCESS;
    execute.hwnd = owner;
    execute.lpVerb = "runas";
    execute.lpFile = path;
    execute.lpParameters = "";
    execute.lpDirectory = nullptr;
    execute.nShow = SW_SHOWNORMAL;
    BOOL result = ShellExecuteExA(&execute);
    // A refused elevation prompt also makes ShellExecuteExA fail, and then nothing is started.
    if (result != TRUE)
        return 0;
    *process = reinterpret_cast<ProcessHandle>(execute.hProcess);
    return 1;
}

ProcessPoll Win32ProcessSystem::pollProcess(ProcessHandle process, unsigned long* code)
{
    HANDLE handle = reinterpret_cast<HANDLE>(process);
    // A null handle cannot be waited on; awaitPatchEnd treats unknown as a patch whose outcome
    // cannot be known.
    if (!handle)
        return ProcessUnknown;
    // A process handle is signalled once the process has ended; the exit code
    // alone cannot say so (STILL_ACTIVE is also a code a program may return).
    switch (WaitForSingleObject(handle, 0)) {
    case WAIT_TIMEOUT:
        return ProcessRunning;
    case WAIT_OBJECT_0:
        break;
    // WAIT_FAILED or any other result leaves the state of the process unknown.
    default:
        return ProcessUnknown;
    }
    DWORD value = 0;
    if (!GetExitCodeProcess(handle, &value))
        return ProcessUnknown;
    *code = value;
    return ProcessEnded;
}
