// The ProcessSystem of POSIX systems. The per-user data folder
// ($XDG_DATA_HOME, else ~/.local/share) stands in for the local application
// data folder; processes are started with posix_spawn and their handles are
// process ids.
#pragma once

#include "updater/process_system.h"

#include <sys/types.h>

class PosixProcessSystem : public ProcessSystem {
public:
    long localAppDataFolder(char* path) override;
    int appendPath(char* path, const char* more) override;
    void makeDirectory(const char* path) override;
    // Always 0: see the definition.
    int majorVersion() override;
    // The command line is split at blanks; its first word may be quoted with
    // '"'. A command line that names an existing file as a whole (a path with
    // blanks included) is that file. A file named by a path is made executable
    // for its owner first: a downloaded patch arrives without that bit. A bare
    // word is looked up in the current directory first, then in PATH, the
    // order in which Windows finds a program by name.
    int createProcess(const char* commandLine, ProcessHandle* process) override;
    // There is no elevation prompt to go through: always 0.
    int shellExecuteElevated(const char* path, void* ownerWindow, ProcessHandle* process) override;
    // waitpid without waiting. The code of an ended child is its exit status
    // (128 + the signal for a child killed by one). ProcessUnknown for a
    // handle that is not one of this object's children.
    ProcessPoll pollProcess(ProcessHandle process, unsigned long* code) override;

private:
    struct Child {
        pid_t id;
        int ended;
        unsigned long code;
    };
    // The most recent children; the oldest entry gives way to a new one.
    static constexpr int KeptChildren = 32;
    Child children_[KeptChildren] = {};
    int nextChild_ = 0;
};
