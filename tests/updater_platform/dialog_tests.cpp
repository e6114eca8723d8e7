// The real dialog under the window system: what the template makes, what the
// dialog procedure does with commands, and the views' effects on controls.
#include "updater/updater_state.h"
#include "updater/win32_window_system.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <string>

namespace {

// Each test gets a new dialog built from the template, still hidden, with the updater state reset
// to use this window system. TearDown destroys the dialog so that no window carries over into the
// next test.
class DialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The state is reset before the dialog exists, so the values the dialog procedure writes
        // (userChoice, cancelRequested) start from their reset values in each test.
        resetUpdaterState(&windows, nullptr);
        // This comes before createDialog because the template holds a msctls_progress32 control,
        // and that class must be registered for the dialog to be built.
        windows.initCommonControls();
        ASSERT_EQ(1, windows.createDialog());
        dialog = static_cast<HWND>(windows.nativeDialog());
        ASSERT_NE(nullptr, dialog);
    }

    void TearDown() override
    {
        // The dialog can still be null if SetUp stopped at one of its ASSERTs.
        if (dialog)
            DestroyWindow(dialog);
    }

    // Hands every pending message to the dialog manager.
    void pumpMessages()
    {
        int messageId = 0;
        while (windows.takeMessage(&messageId)) {
        }
    }

    // Captions longer than 511 characters would come back cut short, which is more than any text
    // checked here.
    std::string text(HWND window)
    {
        char buffer[512] = "";
        GetWindowTextA(window, buffer, sizeof buffer);
        return buffer;
    }

    // A rectangle in dialog units, in the dialog's client pixels. The dialog
    // manager converts the position and the size apart, so this does too.
    RECT pixels(int x, int y, int width, int height)
    {
        // The RECT's four fields carry x, y, width and height here, not two corners; MapDialogRect
        // scales each field on its own.
        RECT units = {x, y, width, height};
        MapDialogRect(dialog, &units);
        // After mapping, right and bottom still hold the width and height, so they are added to
        // the mapped position to give the pixel corners.
        return RECT{units.left, units.top, units.left + units.right, units.top + units.bottom};
    }

    Win32WindowSystem windows{GetModuleHandleA(nullptr)};
    HWND dialog = nullptr;
};

// RECT has no equality operator, so the four fields are compared one by one.
bool sameRect(const RECT& a, const RECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

TEST_F(DialogTest, TemplateMakesTheHiddenDialogWithItsControls)
{
    EXPECT_EQ("Orvan Updater", text(dialog));
    LONG style = GetWindowLongA(dialog, GWL_STYLE);
    // Only these bits must be set; any other style bits the system adds are not checked.
    LONG required = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
    EXPECT_EQ(required, style & required);
    EXPECT_FALSE(IsWindowVisible(dialog));

    RECT client;
    GetClientRect(dialog, &client);
    EXPECT_TRUE(sameRect(pixels(0, 0, 352, 88), client));

    // styleMask picks the bits compared with style. For the static control it covers the whole
    // type field, so SS_CENTER must be its type and not only a set bit.
    struct Control {
        int id;
        const char* className;
        const char* caption;
        LONG styleMask;
        LONG style;
        RECT units; // x, y, width, height
    } controls[] = {
        {1000, "Static", "Static", SS_TYPEMASK | WS_GROUP, SS_CENTER | WS_GROUP, {8, 6, 336, 30}},
        {1001, "Button", "Yes", WS_TABSTOP, WS_TABSTOP, {278, 66, 65, 15}},
        {1002, "Button", "No", WS_TABSTOP, WS_TABSTOP, {7, 66, 65, 15}},
        {1006, "msctls_progress32", "Progress1", PBS_SMOOTH, PBS_SMOOTH, {6, 42, 340, 10}},
        {1010, "Button", "Cancel", BS_TYPEMASK | WS_TABSTOP, BS_PUSHBUTTON | WS_TABSTOP, {116, 66, 120, 15}},
    };
    for (const Control& c : controls) {
        SCOPED_TRACE(c.id);
        HWND item = GetDlgItem(dialog, c.id);
        ASSERT_NE(nullptr, item);
        char className[64] = "";
        GetClassNameA(item, className, sizeof className);
        // The class name is compared without regard to case, so the spelling the system reports
        // back does not matter.
        EXPECT_EQ(0, lstrcmpiA(c.className, className)) << className;
        EXPECT_EQ(c.caption, text(item));
        LONG itemStyle = GetWindowLongA(item, GWL_STYLE);
        EXPECT_EQ(c.style, itemStyle & c.styleMask);
        EXPECT_TRUE(itemStyle & WS_VISIBLE);

        RECT placed;
        GetWindowRect(item, &placed);
        // The window rectangle is in screen coordinates; its two corners are mapped as two POINTs
        // into the dialog's client coordinates so they can be compared with pixels().
        MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&placed), 2);
        EXPECT_TRUE(sameRect(pixels(c.units.left, c.units.top, c.units.right, c.units.bottom), placed));
    }
}

TEST_F(DialogTest, ProcedureCentresTheDialogAndSetsTheBarRange)
{
    RECT desktop;
    RECT window;
    GetWindowRect(GetDesktopWindow(), &desktop);
    GetWindowRect(dialog, &window);
    // Centred means half the spare width on each side, with integer division. For a 1024-pixel
    // desktop and a 500-pixel window, left is 262.
    EXPECT_EQ(((desktop.right - desktop.left) - (window.right - window.left)) / 2, window.left);
    EXPECT_EQ(((desktop.bottom - desktop.top) - (window.bottom - window.top)) / 2, window.top);

    HWND bar = GetDlgItem(dialog, 1006);
    // TRUE asks PBM_GETRANGE for the low limit and FALSE for the high one, so the bar runs from 0
    // to 1000.
    EXPECT_EQ(0, SendMessageA(bar, PBM_GETRANGE, TRUE, 0));
    EXPECT_EQ(1000, SendMessageA(bar, PBM_GETRANGE, FALSE, 0));
}

TEST_F(DialogTest, ButtonsReachTheUpdaterAndTheDialogCannotBeClosed)
{
    // Commands posted to the queue go through takeMessage's dialog manager.
    PostMessageA(dialog, WM_COMMAND, 1002, 0);
    // The posted command reaches the dialog procedure only once takeMessage pulls it from the
    // queue.
    pumpMessages();
    EXPECT_EQ(1002, updaterState.userChoice);

    windows.showDialog();
    windows.showControl(1001, true);
    windows.showControl(1010, true);
    // BM_CLICK is sent, not posted, so the choice is recorded before SendMessageA returns and no
    // pump is needed.
    SendMessageA(GetDlgItem(dialog, 1001), BM_CLICK, 0, 0);
    EXPECT_EQ(1001, updaterState.userChoice);
    SendMessageA(GetDlgItem(dialog, 1010), BM_CLICK, 0, 0);
    // Cancel sets its own flag and leaves userChoice at 1001, which the later check relies on.
    EXPECT_EQ(1, updaterState.cancelRequested);

    // The close box and Esc become command 2, which changes nothing.
    updaterState.cancelRequested = 0;
    SendMessageA(dialog, WM_CLOSE, 0, 0);
    SendMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
    PostMessageA(dialog, WM_KEYDOWN, VK_ESCAPE, 0);
    pumpMessages();
    EXPECT_TRUE(IsWindow(dialog));
    EXPECT_TRUE(IsWindowVisible(dialog));
    // userChoice still holding 1001 shows that command 2 is not recorded as a choice.
    EXPECT_EQ(1001, updaterState.userChoice);
    EXPECT_EQ(0, updaterState.cancelRequested);
}

TEST_F(DialogTest, ViewOperationsChangeTheControls)
{
    const char* progress = "Loading\x85\n\nreceived bytes:1000 /2000";
    // The status text goes through unchanged, blank lines and all.
    windows.setStatusText(progress);
    EXPECT_EQ(progress, text(GetDlgItem(dialog, 1000)));

    windows.showDialog();
    EXPECT_TRUE(IsWindowVisible(dialog));
    windows.showControl(1001, false);
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(dialog, 1001)));
    windows.showControl(1001, true);
    EXPECT_TRUE(IsWindowVisible(GetDlgItem(dialog, 1001)));

    // 500 lies inside the 0 to 1000 range, so it reads back as it was set.
    windows.setProgress(500);
    EXPECT_EQ(500, SendDlgItemMessageA(dialog, 1006, PBM_GETPOS, 0, 0));

    windows.hideDialog();
    EXPECT_FALSE(IsWindowVisible(dialog));
}

TEST_F(DialogTest, QuitIsReportedByItsMessageId)
{
    PostQuitMessage(0);
    int messageId = 0;
    int taken = 0;
    // Other messages may come before the quit. The loop counts each message taken and stops once
    // takeMessage hands back the quit; the count of at least 1 shows that the quit itself is
    // returned as a message taken.
    while (messageId != QuitMessage && windows.takeMessage(&messageId))
        ++taken;
    EXPECT_EQ(QuitMessage, messageId);
    EXPECT_LE(1, taken);
}

TEST(UpdaterResources, IconIsOne48By48TrueColourImageAndTheManifestAsksNothing)
{
    HMODULE module = GetModuleHandleA(nullptr);
    // Type 14 is a group icon directory; 101 is the icon's resource id, which LoadIconA uses
    // below.
    HRSRC group = FindResourceA(module, MAKEINTRESOURCEA(101), MAKEINTRESOURCEA(14)); // RT_GROUP_ICON
    ASSERT_NE(nullptr, group);
    const BYTE* directory = static_cast<const BYTE*>(LockResource(LoadResource(module, group)));
    // A group icon directory is a 6-byte header followed by one 14-byte entry for each image, so
    // this size allows exactly one image.
    ASSERT_EQ(6u + 14u, SizeofResource(module, group));
    EXPECT_EQ(1, directory[4] | directory[5] << 8); // one image
    EXPECT_EQ(48, directory[6]);
    EXPECT_EQ(48, directory[7]);
    // Bytes 12 and 13 hold the entry's bits per pixel, little-endian; 24 is true colour.
    EXPECT_EQ(24, directory[12] | directory[13] << 8);
    EXPECT_NE(nullptr, LoadIconA(module, MAKEINTRESOURCEA(101)));

    HRSRC manifest = FindResourceA(module, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(24)); // RT_MANIFEST
    ASSERT_NE(nullptr, manifest);
    std::string text(static_cast<const char*>(LockResource(LoadResource(module, manifest))),
                     SizeofResource(module, manifest));
    EXPECT_NE(std::string::npos, text.find("<assembly"));
    // With no requestedExecutionLevel the manifest asks for no elevation, and with no dependency
    // it names no side-by-side assemblies.
    EXPECT_EQ(std::string::npos, text.find("requestedExecutionLevel"));
    EXPECT_EQ(std::string::npos, text.find("dependency"));
}

} // namespace
