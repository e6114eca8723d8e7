// The ProcessSystem of Windows: the shell's folders and elevation verb, and
// the kernel's process creation. Handles are process HANDLEs.
#pragma once

#include "updater/process_system.h"

class Win32ProcessSystem : public ProcessSystem {
public:
    long localAppDataFolder(char* path) override;
    int appendPath(char* path, const char* more) override;
    void makeDirectory(const char* path) override;
    int majorVersion() override;
    int createProcess(const char* commandLine, ProcessHandle* process) override;
    // The owner of the elevation prompt is the foreground window, or
    // `ownerWindow` when nothing is in the foreground.
    int shellExecuteElevated(const char* path, void* ownerWindow, ProcessHandle* process) override;
    // WaitForSingleObject with a zero timeout, then GetExitCodeProcess.
    ProcessPoll pollProcess(ProcessHandle process, unsigned long* code) override;
};
