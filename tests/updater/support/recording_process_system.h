// A ProcessSystem for tests: every result is scripted through public fields,
// every call is logged in order, and a hook runs when the scripted "process"
// ends (a test can rewrite files there the way a real patch would).
#pragma once

#include "updater/process_system.h"

#include <functional>
#include <string>
#include <vector>

class RecordingProcessSystem : public ProcessSystem {
public:
    // localAppDataFolder: its result and, when not negative, the folder written.
    long folderResult = 0;
    std::string folder = "data";
    // 1-based number of the appendPath call that fails; 0 = none fails. Paths
    // are joined with the platform separator and kept within MaxPathLength.
    int failingAppend = 0;
    int major = 5;
    // createProcess: success (1) or failure (0), and the handle handed out.
    int createResult = 1;
    ProcessHandle createdProcess = 100;
    // shellExecuteElevated: its result and the handle handed out.
    int shellResult = 1;
    ProcessHandle shellProcess = 200;
    // pollProcess: after each start, `runningPolls` polls answer
    // ProcessRunning, then `onProcessEnd` runs once and every poll answers
    // ProcessEnded with `finalExitCode`. ProcessUnknown for NoProcess, for a
    // handle never handed out, and always while `pollFails` is set.
    int runningPolls = 0;
    unsigned long finalExitCode = 0;
    bool pollFails = false;
    std::function<void()> onProcessEnd;

    // One entry per call, e.g. "appendPath temp/PLX", "createProcess Orvan",
    // "shellExecuteElevated C:\x.exe", "pollProcess 100".
    std::vector<std::string> calls;
    // The owner window given to the last shellExecuteElevated.
    void* lastOwnerWindow = nullptr;

    long localAppDataFolder(char* path) override;
    int appendPath(char* path, const char* more) override;
    void makeDirectory(const char* path) override;
    int majorVersion() override;
    int createProcess(const char* commandLine, ProcessHandle* process) override;
    int shellExecuteElevated(const char* path, void* ownerWindow, ProcessHandle* process) override;
    ProcessPoll pollProcess(ProcessHandle process, unsigned long* code) override;

private:
    void started(ProcessHandle process);

    std::vector<ProcessHandle> handedOut_;
    int appendCount_ = 0;
    int pollsSinceStart_ = 0;
    bool ended_ = false;
};
