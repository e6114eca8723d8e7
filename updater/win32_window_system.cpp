/*
 * Implements the WindowSystem interface on Win32. createDialog builds the modeless dialog from the
 * module's resource and stores its handle in dialog_, and the show, text, control, progress and
 * message-box methods all reach the dialog or its controls through that handle, so createDialog
 * must run before them. The dialog procedure centres the window and sets the bar's range when the
 * dialog is created, and hands WM_COMMAND to onDialogCommand. takeMessage drains the thread's
 * queue one message per call without blocking, while currentTime and idle give the main loop its
 * clock and pause.
 */
#include "updater/win32_window_system.h"

#include "updater/resources/resource.h"
#include "updater/updater.h"

#include <windows.h>
#include <commctrl.h>
#include <mmsystem.h>

namespace {

void centreOnDesktop(HWND dialog)
{
    RECT desktop;
    RECT window;
    GetWindowRect(GetDesktopWindow(), &desktop);
    GetWindowRect(dialog, &window);
    // Half the difference between desktop and window sizes: a 1920-wide desktop and a 400-wide
    // window give x = (1920 - 400) / 2 = 760.
    int x = ((desktop.right - desktop.left) - (window.right - window.left)) / 2;
    int y = ((desktop.bottom - desktop.top) - (window.bottom - window.top)) / 2;
    SetWindowPos(dialog, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
}

// Handles only what the updater needs: the close box and Esc (command 2)
// fall through to "not handled", so the dialog cannot be closed that way.
INT_PTR CALLBACK updaterDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG:
        centreOnDesktop(dialog);
        // MAKELPARAM puts the minimum in the low word and the maximum in the high word. Returning
        // 1 lets the dialog manager set the default focus.
        SendDlgItemMessageA(dialog, IDC_PROGRESS, PBM_SETRANGE, 0, MAKELPARAM(0, ProgressBarEnd));
        return 1;
    case WM_COMMAND:
        // The whole wParam is passed on, and for a button click the notification code is 0, so the
        // value equals the control id. The callee's result becomes this procedure's handled flag.
        return onDialogCommand(int(wParam));
    default:
        return 0;
    }
}

} // namespace

void Win32WindowSystem::initCommonControls()
{
    InitCommonControls();
    INITCOMMONCONTROLSEX classes;
    classes.dwSize = sizeof classes;
    classes.dwICC = ICC_BAR_CLASSES | ICC_PROGRESS_CLASS | ICC_COOL_CLASSES;
    static_assert(sizeof(INITCOMMONCONTROLSEX) == 8);
    static_assert((ICC_BAR_CLASSES | ICC_PROGRESS_CLASS | ICC_COOL_CLASSES) == 0x424);
    InitCommonControlsEx(&classes);
}

int Win32WindowSystem::createDialog()
{
    HWND dialog = CreateDialogParamA(static_cast<HINSTANCE>(instance_), MAKEINTRESOURCEA(IDD_UPDATER), nullptr,
                                     updaterDialogProc, 0);
    dialog_ = dialog;
    // The handle is kept even when null, and the result is reduced to the interface's 1 or 0.
    return dialog ? 1 : 0;
}

void Win32WindowSystem::hideDialog()
{
    ShowWindow(static_cast<HWND>(dialog_), SW_HIDE);
}

void Win32WindowSystem::showDialog()
{
    ShowWindow(static_cast<HWND>(dialog_), SW_SHOWNA);
}

void Win32WindowSystem::setStatusText(const char* text)
{
    SendDlgItemMessageA(static_cast<HWND>(dialog_), IDC_STATUS_TEXT, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text));
}

void Win32WindowSystem::showControl(int controlId, bool shown)
{
    ShowWindow(GetDlgItem(static_cast<HWND>(dialog_), controlId), shown ? SW_SHOWNA : SW_HIDE);
}

void Win32WindowSystem::setProgress(int position)
{
    SendDlgItemMessageA(static_cast<HWND>(dialog_), IDC_PROGRESS, PBM_SETPOS, WPARAM(position), 0);
}

void Win32WindowSystem::messageBox(const char* text)
{
    MessageBoxA(static_cast<HWND>(dialog_), text, "", MB_OK);
}

int Win32WindowSystem::takeMessage(int* messageId)
{
    MSG message;
    // PM_REMOVE with no filter takes whatever message is next and returns 0 at once when the queue
    // is empty.
    if (!PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
        return 0;
    // The dialog manager is the only handling a message gets: the updater has
    // no window of its own to dispatch to.
    IsDialogMessageA(static_cast<HWND>(dialog_), &message);
    *messageId = int(message.message);
    return 1;
}

uint32_t Win32WindowSystem::currentTime()
{
    // The count wraps after 2^32 milliseconds, and unsigned subtraction of two readings stays
    // correct across the wrap.
    return timeGetTime();
}

void Win32WindowSystem::idle(unsigned milliseconds)
{
    Sleep(milliseconds);
}
