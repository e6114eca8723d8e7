/*
 * Defines the single process-wide UpdaterState and puts it in its start state: the whole record is
 * zeroed, then each field whose start value is not zero is set.
 */
#include "updater/updater_state.h"

#include "updater/messages.h"

#include <cstring>

using namespace orvan;

UpdaterState updaterState;

void resetUpdaterState(WindowSystem* windows, ProcessSystem* processes)
{
    // Any field not set below starts at 0 or null.
    memset(&updaterState, 0, sizeof updaterState);
    updaterState.step = CheckAvailability;
    updaterState.requestId = RequestNotStarted;
    updaterState.requestResult = Ok;
    updaterState.patchProcess = NoProcess;
    updaterState.lastVersion = -1;
    updaterState.queryOutcome = NoAnswer;
    updaterState.messages = &englishMessages;
    updaterState.windows = windows;
    updaterState.processes = processes;
}
