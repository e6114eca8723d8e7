// What the updater needs from the operating system to place the patch and to
// start processes. The Win32 implementation calls the shell and kernel; the
// POSIX one uses the per-user data folder and a plain process start; tests
// use a recording fake.
#pragma once

#include <cstdint>

typedef intptr_t ProcessHandle;
constexpr ProcessHandle NoProcess = 0;
constexpr int MaxPathLength = 260;

// What pollProcess finds.
enum ProcessPoll : int {
    ProcessUnknown = -1, // the process cannot be asked about
    ProcessEnded = 0,
    ProcessRunning = 1,
};

class ProcessSystem {
public:
    virtual ~ProcessSystem() = default;

    // The user's local application data folder (created when missing) into a
    // MaxPathLength buffer. Negative on failure.
    virtual long localAppDataFolder(char* path) = 0;
    // Appends `more` with exactly one separator between; 0 on failure (too long).
    virtual int appendPath(char* path, const char* more) = 0;
    // Creates one directory level; the result is ignored by callers.
    virtual void makeDirectory(const char* path) = 0;
    // The operating system's major version; 0 when it cannot be read.
    virtual int majorVersion() = 0;
    // Creates a process from a command line, unquoted. 1 and the handle on
    // success, 0 on failure.
    virtual int createProcess(const char* commandLine, ProcessHandle* process) = 0;
    // Starts a file through the shell with the elevation verb "runas", owned by
    // the foreground window (or `ownerWindow`). 1 exactly on success, with the
    // new process's handle (which may be NoProcess).
    virtual int shellExecuteElevated(const char* path, void* ownerWindow, ProcessHandle* process) = 0;
    // Whether the process still runs, asked of the process itself: an exit
    // code cannot tell, since a program may end with 259, the code Windows
    // reports for a process that is still active. Once it has ended, its exit
    // code goes to `code` (again on every later poll).
    virtual ProcessPoll pollProcess(ProcessHandle process, unsigned long* code) = 0;
};
