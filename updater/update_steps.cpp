#include "updater/update_steps.h"

#include "availability/availability.h"
#include "core/file.h"
#include "patch_query/patch_query.h"
#include "updater/dialog_views.h"
#include "updater/game_files.h"
#include "updater/messages.h"
#include "updater/patch_process.h"
#include "updater/patch_signature.h"
#include "updater/service_endpoints.h"
#include "updater/time_limits.h"
#include "updater/updater_state.h"
#include "updater/window_system.h"

#include <cstdio>

using namespace orvan;

namespace {

void onFirstRunProgress(HttpRequestId, HttpState state, const char*, int64_t, int64_t bytesReceived, int64_t,
                        void*)
{
    noteProgress(state, bytesReceived);
}

void onPatchDownloadProgress(HttpRequestId request, HttpState state, const char* data, int64_t length,
                             int64_t bytesReceived, int64_t totalSize, void* param)
{
    onDownloadProgress(request, state, data, length, bytesReceived, totalSize, param);
    if (state != ReadBody)
        return;
    noteBodyBytes(bytesReceived);
    // For a file, `data` is the piece just written: hashed now, the patch
    // never has to be read back.
    addPatchBytes(data, length);
}

void onSignatureProgress(HttpRequestId, HttpState state, const char*, int64_t, int64_t bytesReceived, int64_t,
                         void*)
{
    if (state == ReadBody)
        noteBodyBytes(bytesReceived);
}

void checkAvailability()
{
    if (!updaterState.dialogShown)
        showDialogAfterDelay();
    AvailabilityResult availability = pollAvailabilityCheck();
    if (availability == Waiting)
        return;
    if (availability != Available) {
        // The services are down: no message, and without "-f" the game starts.
        updaterState.step = Finished;
        return;
    }
    if (updaterState.firstRunDone) {
        readVersionAndQuery();
        return;
    }
    updaterState.requestDone = 0;
    startProgressWatch();
    updaterState.requestId = saveRequestToFile(serviceEndpoints().firstRunUrl, FirstRunMarker, nullptr, nullptr, 0,
                                               0, onFirstRunProgress, onRequestCompleted, nullptr);
    if (updaterState.requestId < 0)
        readVersionAndQuery();
    else
        updaterState.step = FirstRunFetch;
}

void awaitFirstRunFetch()
{
    thinkRequests();
    if (!updaterState.requestDone) {
        if (!quietFor(updaterTimeLimits().quietServiceMs))
            return;
        // A web server that has gone quiet counts as one that failed: the
        // fetch is made again at the next start and the version check goes on.
        cancelRequest(updaterState.requestId);
        updaterState.requestResult = ConnectError;
    }
    if (updaterState.requestResult != Ok) {
        // Whatever was written goes, so that the fetch is made again next time.
        removeFile(FirstRunMarker);
    } else if (createEmptyFile(FirstRunMarker)) {
        // The body is of no use; the empty marker is what counts.
        updaterState.firstRunDone = 1;
    }
    readVersionAndQuery();
}

void awaitPatchQuery()
{
    thinkRequests();
    if (!updaterState.queryAnswered) {
        if (quietFor(updaterTimeLimits().quietServiceMs)) {
            // As a service that is down: no answer, and the game starts unless
            // a patch is known to be mandatory.
            cancelPatchQueries();
            updaterState.step = Finished;
            return;
        }
        if (!updaterState.dialogShown)
            showDialogAfterDelay();
        return;
    }
    if (!updaterState.patchAvailable) {
        if (updaterState.queryOutcome == NoAnswer)
            updaterState.queryOutcome = NoPatch;
        updaterState.step = Finished;
        return;
    }
    if (updaterState.queryOutcome < PatchOffered)
        updaterState.queryOutcome = PatchOffered;
    updaterState.step = AwaitUserChoice;
    updaterState.userChoice = 0;
    showQuestionView();
}

void startDownload()
{
    removeFile(DontUpdateMarker);
    updaterState.requestDone = 0;
    if (!preparePatchPath()) {
        updaterState.patchPath[0] = '\0';
        showMessage(MsgDownloadError);
        updaterState.step = Finished;
        return;
    }
    startProgressWatch();
    startPatchDigest();
    updaterState.checkingSignature = 0;
    updaterState.requestId = saveRequestToFile(updaterState.downloadUrl, updaterState.patchPath, nullptr, nullptr, 0,
                                               0, onPatchDownloadProgress, onRequestCompleted, nullptr);
    if (!updaterState.patchPath[0] || updaterState.requestId < 0) {
        showMessage(MsgDownloadError);
        updaterState.step = Finished;
        return;
    }
    showDownloadView();
    updaterState.step = Downloading;
}

void declinePatch()
{
    if (updaterState.mandatoryPending) {
        // The game cannot be played without this patch, so the question must
        // come again at the next start: a remembered No (from this run or an
        // earlier optional patch) would send every later start straight to
        // the unpatched game.
        removeFile(DontUpdateMarker);
    } else {
        // Remembered for later starts, which then go straight to the game.
        createEmptyFile(DontUpdateMarker);
    }
    showMessage(MsgDeclined);
    updaterState.step = Finished;
}

void awaitUserChoice()
{
    if (updaterState.userChoice == YesButton)
        startDownload();
    else if (updaterState.userChoice == NoButton)
        declinePatch();
}

// A patch that cannot be trusted (or was cut short) is deleted and never
// started. A mandatory one keeps the game closed, as any failed download does.
void refusePatch()
{
    releaseFileHold(updaterState.patchHold);
    updaterState.patchHold = NoFileHold;
    removeFile(updaterState.patchPath);
    showMessage(MsgDownloadFailed);
    updaterState.step = Finished;
}

void startDownloadedPatch()
{
    int started = runPatch(updaterState.patchPath);
    // The started program has the file open now; the check's hold has done
    // its work.
    releaseFileHold(updaterState.patchHold);
    updaterState.patchHold = NoFileHold;
    if (started == -1) {
        showMessage(MsgApplyError);
        updaterState.step = Finished;
        return;
    }
    showPatchingView();
    updaterState.step = PatchRunning;
}

// The patch is complete: fetch its signature. From here until the patch has
// started the file is held against writers, so that the bytes checked are
// the bytes run.
void startSignatureCheck()
{
    updaterState.patchHold = holdFileAgainstWriters(updaterState.patchPath);
    if (updaterState.patchHold == NoFileHold) {
        refusePatch();
        return;
    }
    updaterState.patchLength = updaterState.requestLength;
    char url[sizeof updaterState.downloadUrl + 4];
    snprintf(url, sizeof url, "%s.sig", updaterState.downloadUrl);
    updaterState.requestDone = 0;
    updaterState.checkingSignature = 1;
    startProgressWatch();
    updaterState.requestId = startRequest(url, nullptr, reinterpret_cast<char*>(updaterState.signature),
                                          int(sizeof updaterState.signature), nullptr, 0, 0, onSignatureProgress,
                                          onRequestCompleted, nullptr);
    if (updaterState.requestId < 0)
        refusePatch();
}

// No signature, one of the wrong length, one made with another key or over
// other bytes: all the same to the player, a download that failed.
void finishSignatureCheck()
{
    updaterState.checkingSignature = 0;
    if (updaterState.requestResult != Ok ||
        !patchSignatureValid(updaterState.signature, size_t(updaterState.requestLength), updaterState.patchLength)) {
        refusePatch();
        return;
    }
    startDownloadedPatch();
}

void awaitDownload()
{
    thinkRequests();
    if (!updaterState.requestDone) {
        if (!quietFor(updaterTimeLimits().stalledDownloadMs))
            return;
        // A cut patch is of no use to anyone, and one without its signature
        // cannot be run.
        cancelRequest(updaterState.requestId);
        refusePatch();
        return;
    }
    if (updaterState.checkingSignature) {
        finishSignatureCheck();
        return;
    }
    if (updaterState.requestResult != Ok) {
        showMessage(MsgDownloadFailed);
        updaterState.step = Finished;
        return;
    }
    if (patchSigningKey())
        startSignatureCheck();
    else
        startDownloadedPatch();
}

void awaitPatchEnd()
{
    unsigned long exitCode = 0;
    ProcessPoll poll = updaterState.processes->pollProcess(updaterState.patchProcess, &exitCode);
    if (poll == ProcessUnknown) {
        // Whether the patch did its work cannot be known: keep the game closed.
        updaterState.mandatoryPending = 1;
        updaterState.step = Finished;
        return;
    }
    if (poll == ProcessRunning)
        return;
    // The exit code is not looked at: patch programs are free to use it. What
    // tells that a patch was applied is the version it leaves behind.
    bool wasMandatory = updaterState.mandatoryPending;
    updaterState.mandatoryPending = 0;
    // The same version again means the patch changed nothing: stop rather
    // than offer it once more.
    if (readVersionAndQuery() == -1) {
        if (wasMandatory) {
            // A mandatory patch that left no new valid version has not been
            // applied: the game must stay closed.
            updaterState.mandatoryPending = 1;
            showMessage(MsgApplyError);
        }
        return;
    }
    showCheckingView();
}

} // namespace

void stepUpdater()
{
    switch (updaterState.step) {
    case CheckAvailability:
        checkAvailability();
        break;
    case FirstRunFetch:
        awaitFirstRunFetch();
        break;
    case AwaitPatchQuery:
        awaitPatchQuery();
        break;
    case AwaitUserChoice:
        awaitUserChoice();
        break;
    case Downloading:
        awaitDownload();
        break;
    case PatchRunning:
        awaitPatchEnd();
        break;
    case Finished:
        break;
    }
}

int onRequestCompleted(HttpRequestId, HttpResult result, char*, int64_t length, void*)
{
    updaterState.requestDone = 1;
    updaterState.requestResult = result;
    updaterState.requestLength = length;
    return 1;
}
