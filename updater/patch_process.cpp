#include "updater/patch_process.h"

#include "core/config.h"
#include "updater/updater_state.h"

#include <cstring>

namespace {

// The first version with the elevation prompt; earlier systems start the
// patch with the user's rights.
constexpr int FirstVersionWithElevation = 6;

} // namespace

int preparePatchPath()
{
    ProcessSystem& processes = *updaterState.processes;
    char* path = updaterState.patchPath;
    if (processes.localAppDataFolder(path) < 0)
        return 0;
    // Each level is made in turn: a data folder without "temp" would
    // otherwise leave the download nowhere to be written.
    if (!processes.appendPath(path, "temp"))
        return 0;
    processes.makeDirectory(path);
    if (!processes.appendPath(path, "PLX"))
        return 0;
    processes.makeDirectory(path);
    return processes.appendPath(path, "OrvanPatch.exe") != 0;
}

int startProcess(const char* commandLine)
{
    ProcessHandle process = NoProcess;
    if (!updaterState.processes->createProcess(commandLine, &process))
        return -1;
    updaterState.patchProcess = process;
    return 0;
}

void startGame()
{
    startProcess("Orvan");
}

namespace {

// An unquoted command line with a blank in the program's path lets the
// system try every prefix before the blank as a program of its own
// ("C:\Documents.exe" for "C:\Documents and Settings\..."), so such a path
// is quoted. Paths without blanks are passed as they are.
int startPatchDirectly(const char* path)
{
    if (!strpbrk(path, " \t"))
        return startProcess(path);
    char quoted[MaxPathLength + 2];
    size_t length = strlen(path);
    if (length + 3 > sizeof quoted)
        return -1;
    quoted[0] = '"';
    memcpy(quoted + 1, path, length);
    quoted[length + 1] = '"';
    quoted[length + 2] = '\0';
    return startProcess(quoted);
}

} // namespace

int runPatch(const char* path)
{
    ProcessSystem& processes = *updaterState.processes;
    if (processes.majorVersion() < FirstVersionWithElevation)
        return startPatchDirectly(path);
    ProcessHandle process = NoProcess;
    if (processes.shellExecuteElevated(path, updaterState.dialog, &process) != 1)
        return -1;
    updaterState.patchProcess = process;
    return 1;
}
