// Shows the real dialog in one view for a while, to look at it (under Wine,
// with a screenshot of the display). Not a test.
// Usage: updater_platform_dialog_preview VIEW [SECONDS] [LANGUAGE-TABLE]
// VIEW: checking, question, mandatory, download, patching, message.
// LANGUAGE-TABLE: e, f, g, i or s.
#include "updater/dialog_views.h"
#include "updater/messages.h"
#include "updater/updater_state.h"
#include "updater/win32_window_system.h"

#include <windows.h>

#include <cstdlib>
#include <cstring>

using namespace orvan;

int main(int argc, char** argv)
{
    const char* view = argc > 1 ? argv[1] : "checking";
    int seconds = argc > 2 ? atoi(argv[2]) : 5;
    char language = argc > 3 ? argv[3][0] : 'e';

    static Win32WindowSystem windows(GetModuleHandleA(nullptr));
    resetUpdaterState(&windows, nullptr);
    switch (language) {
    case 'f': updaterState.messages = &frenchMessages; break;
    case 'g': updaterState.messages = &germanMessages; break;
    case 'i': updaterState.messages = &italianMessages; break;
    case 's': updaterState.messages = &spanishMessages; break;
    default: break;
    }
    windows.initCommonControls();
    if (!windows.createDialog())
        return 1;
    updaterState.dialog = windows.nativeDialog();

    if (!strcmp(view, "question") || !strcmp(view, "mandatory")) {
        updaterState.mandatoryPending = !strcmp(view, "mandatory");
        showQuestionView();
    } else {
        windows.showDialog();
        updaterState.dialogShown = 1;
        if (!strcmp(view, "download")) {
            showDownloadView();
            onDownloadProgress(0, ReadBody, nullptr, 0, 1234567, 2469134, nullptr);
        } else if (!strcmp(view, "patching")) {
            showPatchingView();
        } else {
            showCheckingView();
        }
    }
    if (!strcmp(view, "message")) {
        showMessage(MsgDeclined);
        return 0;
    }

    DWORD end = GetTickCount() + DWORD(seconds) * 1000;
    while (GetTickCount() < end) {
        int messageId = 0;
        if (!windows.takeMessage(&messageId))
            windows.idle(30);
    }
    return 0;
}
