/*
 * Implements the scripted process system: each call appends its name and argument to calls, then
 * answers from the public fields. createProcess and shellExecuteElevated record each handle they
 * hand out through started, which also rewinds the poll script. pollProcess then answers running
 * for runningPolls polls, fires onProcessEnd once and reports the end with finalExitCode.
 */
#include "tests/updater/support/recording_process_system.h"

#include "core/config.h"

#include <algorithm>
#include <cstring>

long RecordingProcessSystem::localAppDataFolder(char* path)
{
    calls.push_back("localAppDataFolder");
    if (folderResult >= 0) {
        // At most MaxPathLength - 1 characters are copied and the last byte is set explicitly,
        // because strncpy writes no terminator when the source is that long.
        strncpy(path, folder.c_str(), MaxPathLength - 1);
        path[MaxPathLength - 1] = '\0';
    }
    return folderResult;
}

int RecordingProcessSystem::appendPath(char* path, const char* more)
{
    calls.push_back(std::string("appendPath ") + more);
    // Every call is counted, successful or not, so failingAppend 2 fails the second appendPath and
    // leaves path unchanged.
    if (++appendCount_ == failingAppend)
        return 0;
    std::string joined(path);
    // A separator goes only between a non-empty path and the new part: "" plus "temp" gives
    // "temp", and "data" plus "temp" gives "data", separator, "temp".
    if (!joined.empty() && joined.back() != ORVAN_PATH_SEPARATOR)
        joined += ORVAN_PATH_SEPARATOR;
    joined += more;
    // A result that would need more than MaxPathLength bytes with its terminator is refused
    // without touching path.
    if (joined.size() >= size_t(MaxPathLength))
        return 0;
    memcpy(path, joined.c_str(), joined.size() + 1);
    return 1;
}

void RecordingProcessSystem::makeDirectory(const char* path)
{
    calls.push_back(std::string("makeDirectory ") + path);
}

int RecordingProcessSystem::majorVersion()
{
    calls.push_back("majorVersion");
    return major;
}

int RecordingProcessSystem::createProcess(const char* commandLine, ProcessHandle* process)
{
    calls.push_back(std::string("createProcess ") + commandLine);
    if (createResult != 1)
        return 0;
    *process = createdProcess;
    started(createdProcess);
    return 1;
}

int RecordingProcessSystem::shellExecuteElevated(const char* path, void* ownerWindow, ProcessHandle* process)
{
    calls.push_back(std::string("shellExecuteElevated ") + path);
    lastOwnerWindow = ownerWindow;
    // On a failing result no handle is written or recorded, and the poll script is not rewound.
    if (shellResult == 1) {
        *process = shellProcess;
        started(shellProcess);
    }
    return shellResult;
}

ProcessPoll RecordingProcessSystem::pollProcess(ProcessHandle process, unsigned long* code)
{
    calls.push_back("pollProcess " + std::to_string(process));
    bool known = std::find(handedOut_.begin(), handedOut_.end(), process) != handedOut_.end();
    if (pollFails || process == NoProcess || !known)
        return ProcessUnknown;
    if (pollsSinceStart_ < runningPolls) {
        ++pollsSinceStart_;
        return ProcessRunning;
    }
    // ended_ limits the hook to one run per start; later polls only repeat the exit code.
    if (!ended_) {
        ended_ = true;
        if (onProcessEnd)
            onProcessEnd();
    }
    *code = finalExitCode;
    return ProcessEnded;
}

void RecordingProcessSystem::started(ProcessHandle process)
{
    handedOut_.push_back(process);
    pollsSinceStart_ = 0;
    ended_ = false;
}
