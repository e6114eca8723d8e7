/*
 * Each view sets the status text and shows or hides the Yes, No, Cancel buttons and the progress
 * bar through applyView. The dialog starts hidden and appears in one of two ways:
 * showDialogAfterDelay once the delay since updaterState.startTime has passed, or
 * showQuestionView. Each of them records this in updaterState.dialogShown. Every text comes from
 * message(), so chooseLanguage must already have set updaterState.messages.
 */
#include "updater/dialog_views.h"

#include "updater/messages.h"
#include "updater/updater_state.h"
#include "updater/window_system.h"

namespace {

constexpr uint32_t DialogDelayMs = 1000;

WindowSystem& windows()
{
    return *updaterState.windows;
}

// Yes and No are always shown or hidden together; statusMessage is an int and is cast back to
// MessageId for the lookup.
void applyView(int statusMessage, bool yesNo, bool cancel, bool bar)
{
    windows().setStatusText(message(MessageId(statusMessage)));
    windows().showControl(YesButton, yesNo);
    windows().showControl(NoButton, yesNo);
    windows().showControl(CancelButton, cancel);
    windows().showControl(ProgressBarControl, bar);
}

} // namespace

void showCheckingView()
{
    applyView(MsgChecking, false, true, false);
}

void showQuestionView()
{
    // The mandatory wording is chosen only from updaterState.mandatoryPending; Cancel stays
    // hidden, so the only answers are Yes or No.
    applyView(updaterState.mandatoryPending ? MsgMandatoryPatch : MsgNewPatch, true, false, false);
    if (!updaterState.dialogShown) {
        windows().showDialog();
        updaterState.dialogShown = 1;
    }
}

void showDownloadView()
{
    applyView(MsgLoading, false, true, true);
    // The bar is reset to 0 here; only onDownloadProgress moves it afterwards, and only when the
    // total size is known.
    windows().setProgress(0);
}

void showPatchingView()
{
    // Every button is hidden, so nothing in the dialog can stop a running patch.
    applyView(MsgPatching, false, false, false);
}

// With startTime 4294967000 and currentTime 704, the unsigned difference is 1000, so nothing is
// shown yet; at 705 it is 1001 and the dialog appears in the checking view.
void showDialogAfterDelay()
{
    // Unsigned difference: a wrap of the clock does no harm.
    if (uint32_t(windows().currentTime() - updaterState.startTime) <= DialogDelayMs)
        return;
    windows().showDialog();
    showCheckingView();
    updaterState.dialogShown = 1;
}

void showMessage(int messageId)
{
    windows().messageBox(message(MessageId(messageId)));
}

void showFinalMessage()
{
    if (updaterState.queryOutcome == NoAnswer)
        showMessage(MsgDetectError);
    else if (updaterState.queryOutcome == NoPatch)
        showMessage(MsgNoPatch);
}
