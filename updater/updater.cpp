#include "updater/updater.h"

#include "availability/availability.h"
#include "core/file.h"
#include "http/http.h"
#include "patch_query/patch_query.h"
#include "updater/dialog_views.h"
#include "updater/game_files.h"
#include "updater/messages.h"
#include "updater/patch_process.h"
#include "updater/product.h"
#include "updater/service_endpoints.h"
#include "updater/update_steps.h"
#include "updater/updater_state.h"
#include "updater/window_system.h"

#include <cstring>

using namespace orvan;

namespace {

constexpr unsigned IdlePauseMs = 30;

// Starts what the loop polls. Only the availability check resolves its host
// here, synchronously, while the dialog is still hidden.
void startServices()
{
    httpStartup();
    const ServiceEndpoints& endpoints = serviceEndpoints();
    startAvailabilityCheck(GameName, endpoints.availabilityHost, endpoints.availabilityPort);
}

// A first-run fetch left unfinished must not leave its marker behind: the
// marker would say the fetch was made, and it would never be made again.
void abandonFirstRunFetch()
{
    cancelRequest(updaterState.requestId);
    removeFile(FirstRunMarker);
}

// The exit rule of one pass. `lastMessage` is the id of the message most
// recently taken, kept through passes that take none. True to leave the loop.
bool shouldLeaveLoop(int lastMessage)
{
    if (updaterState.cancelRequested || lastMessage == QuitMessage) {
        switch (updaterState.step) {
        case PatchRunning:
            // The running patch cannot be abandoned.
            updaterState.cancelRequested = 0;
            return false;
        case Downloading:
            cancelRequest(updaterState.requestId);
            break;
        case FirstRunFetch:
            abandonFirstRunFetch();
            break;
        default:
            break;
        }
        updaterState.step = Finished;
        return true;
    }
    return updaterState.step == Finished;
}

void runMainLoop(WindowSystem& windows)
{
    int lastMessage = 0;
    for (;;) {
        int messageId = 0;
        if (windows.takeMessage(&messageId)) {
            lastMessage = messageId;
        } else {
            stepUpdater();
            windows.idle(IdlePauseMs);
        }
        if (shouldLeaveLoop(lastMessage))
            return;
    }
}

} // namespace

bool isForcedCheck(const char* commandLine)
{
    for (const char* dash = strchr(commandLine, '-'); dash; dash = strchr(dash + 1, '-')) {
        if (dash[1] == 'f')
            return true;
    }
    return false;
}

int onDialogCommand(int commandId)
{
    switch (commandId) {
    case YesButton:
    case NoButton:
        updaterState.userChoice = commandId;
        return 1;
    case CancelButton:
        updaterState.cancelRequested = 1;
        return 1;
    default:
        return 0;
    }
}

int runUpdater(WindowSystem& windows, ProcessSystem& processes, const char* commandLine, int hasPreviousInstance)
{
    if (hasPreviousInstance)
        return 0;
    resetUpdaterState(&windows, &processes);
    chooseLanguage();
    bool forcedCheck = isForcedCheck(commandLine ? commandLine : "");
    if (fileExists(FirstRunMarker))
        updaterState.firstRunDone = 1;
    if (!forcedCheck && fileExists(DontUpdateMarker)) {
        // The user declined before: play without asking anything.
        startGame();
        return 0;
    }

    windows.initCommonControls();
    if (!windows.createDialog()) {
        if (forcedCheck)
            showFinalMessage();
        else
            startGame();
        return 0;
    }
    updaterState.dialog = windows.nativeDialog();
    windows.hideDialog();
    updaterState.dialogShown = 0;
    updaterState.startTime = windows.currentTime();
    updaterState.cancelRequested = 0;
    startServices();
    updaterState.step = CheckAvailability;
    updaterState.mandatoryPending = 0;

    runMainLoop(windows);

    if (!updaterState.mandatoryPending && !forcedCheck)
        startGame();
    if (forcedCheck && !updaterState.cancelRequested)
        showFinalMessage();
    // A query the loop left behind would never be answered.
    cancelPatchQueries();
    // A download cancelled while its signature was fetched leaves its hold.
    releaseFileHold(updaterState.patchHold);
    updaterState.patchHold = NoFileHold;
    httpCleanup();
    return 0;
}
