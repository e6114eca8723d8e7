// What the updater's logic needs from a window system. Three implementations:
// the Win32 dialog, a terminal front end for Linux, and a recording fake for
// tests. Texts are Windows-1252 bytes; "\n" is a line break.
#pragma once

#include "updater/resources/resource.h"

#include <cstdint>

// Control ids of the updater dialog (resource 101).
enum DialogControl : int {
    StatusTextControl = 1000,
    YesButton = 1001,
    NoButton = 1002,
    ProgressBarControl = 1006,
    CancelButton = 1010,
};
// The logic's names and the resource script's must not drift apart.
static_assert(StatusTextControl == IDC_STATUS_TEXT);
static_assert(YesButton == IDC_YES);
static_assert(NoButton == IDC_NO);
static_assert(ProgressBarControl == IDC_PROGRESS);
static_assert(CancelButton == IDC_CANCEL_DOWNLOAD);

// The bar's range is 0..ProgressBarEnd: tenths of a percent.
constexpr int ProgressBarEnd = 1000;

constexpr int QuitMessage = 18; // WM_QUIT

class WindowSystem {
public:
    virtual ~WindowSystem() = default;

    // InitCommonControls, then InitCommonControlsEx for the bar classes.
    virtual void initCommonControls() = 0;
    // Creates the dialog hidden (its procedure centres it and sets the bar's
    // range to 0..ProgressBarEnd). Returns 1 on success, 0 when it could not be made.
    virtual int createDialog() = 0;
    virtual void hideDialog() = 0;
    // Shows the dialog without activating it.
    virtual void showDialog() = 0;
    virtual void setStatusText(const char* text) = 0;
    virtual void showControl(int controlId, bool shown) = 0;
    // Bar position in 0..ProgressBarEnd.
    virtual void setProgress(int position) = 0;
    // A modal message box with an empty caption and an OK button, owned by the
    // dialog when there is one. Returns when dismissed.
    virtual void messageBox(const char* text) = 0;

    // Takes one pending message without waiting and hands it to the dialog
    // manager (which may press buttons: see onDialogCommand). Returns 1 and
    // the message id when there was one, else 0.
    virtual int takeMessage(int* messageId) = 0;
    // The millisecond clock of the dialog delay (timeGetTime).
    virtual uint32_t currentTime() = 0;
    // The main loop's idle pause.
    virtual void idle(unsigned milliseconds) = 0;
    // The dialog's native window (owner of the elevation prompt); null when
    // there is none or the system has no such thing.
    virtual void* nativeDialog() { return nullptr; }
};
