// What the user reads and sees, without any service: the texts byte for byte,
// the language choice, the progress text and bar, the delayed dialog, the
// final message of a forced check, and the dialog's button rules.
#include "tests/updater/support/recording_process_system.h"
#include "tests/updater/support/recording_window_system.h"
#include "tests/support/files.h"
#include "tests/support/scratch_directory.h"
#include "updater/dialog_views.h"
#include "updater/messages.h"
#include "updater/update_steps.h"
#include "updater/updater.h"
#include "updater/updater_state.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace orvan;

namespace {

using Log = std::vector<std::string>;

// Fixture that binds the updater state to a recording window system and a recording process system
// before each test, so views and callbacks log to windows.
class Views : public ::testing::Test {
protected:
    void SetUp() override { resetUpdaterState(&windows, &processes); }

    RecordingWindowSystem windows;
    RecordingProcessSystem processes;
};

TEST(MessageTables, KeepTheirWindows1252Bytes)
{
    // The tables are compared as raw bytes: 0x85, the code page's ellipsis, stays unconverted.
    EXPECT_STREQ(englishMessages[MsgLoading], "Loading\x85");
    EXPECT_STREQ(englishMessages[MsgPatching], "\nPatching\x85");
    EXPECT_STREQ(englishMessages[MsgNewPatch], "A new patch is available for Orvan,\nWould you like to install it now ?");
    EXPECT_STREQ(frenchMessages[MsgReceivedBytes], "Bytes en cours de r\xE9" "ception\xA0:");
    EXPECT_STREQ(frenchMessages[MsgNewPatch],
                 "Un nouveau patch est disponible pour Orvan.\nVeux-tu l'installer maintenant\xA0?");
    EXPECT_STREQ(frenchMessages[MsgDownloadError],
                 "Une erreur est survenue pendant la tentative de t\xE9l\xE9" "chargement du patch");
    EXPECT_STREQ(germanMessages[MsgNewPatch],
                 "Ein neuer Patch f\xFCr Orvan ist verf\xFC" "gbar.\nM\xF6" "chtest du ihn jetzt installieren?");
    EXPECT_STREQ(italianMessages[MsgDeclined],
                 "Attiva la ricerca degli aggiornamenti quando desideri aggiornare Orvan. ");
    EXPECT_STREQ(italianMessages[MsgMandatoryPatch],
                 "E\x92 necessario un aggiornamento per Orvan.\nSe non installli questo aggiornamento\n"
                 "non sarai piu\x92 in grado di giocare.\nDesideri installarlo ora ?");
    EXPECT_STREQ(spanishMessages[MsgMandatoryPatch], "Est\xE1 disponible un parche obligatorio para Orvan.\n"
                                                     "Si no lo instalas, no podr\xE1s jugar.\n\xBFQuieres instalarlo ahora?");
    // In the Italian and Spanish tables, the download error and the download failure have the same
    // text.
    EXPECT_STREQ(italianMessages[MsgDownloadError], italianMessages[MsgDownloadFailed]);
    EXPECT_STREQ(spanishMessages[MsgDownloadError], spanishMessages[MsgDownloadFailed]);
}

TEST(LanguageChoice, FollowsTheFirstByteOfTheLanguageFile)
{
    struct Case {
        const char* contents; // null: no file
        const MessageTable* expected;
    };
    // The first byte picks the table, and the cases mix upper and lowercase letters. "Deutsch" and
    // "E" start with letters that pick no other table, so they give English, as do an empty file
    // and no file.
    const Case cases[] = {
        {nullptr, &englishMessages},  {"", &englishMessages},       {"F", &frenchMessages},
        {"german", &germanMessages},  {"Italiano", &italianMessages}, {"s", &spanishMessages},
        {"Deutsch", &englishMessages}, {"E", &englishMessages},
    };
    for (const Case& c : cases) {
        // A fresh scratch folder for each case keeps one case's Language file from reaching the
        // next.
        ScratchDirectory scratch;
        if (c.contents)
            writeFile("Language", c.contents);
        // Each case starts from French, so an English result shows that chooseLanguage replaced
        // the table.
        updaterState.messages = &frenchMessages;
        chooseLanguage();
        EXPECT_EQ(updaterState.messages, c.expected) << (c.contents ? c.contents : "(no file)");
    }
}

TEST_F(Views, DownloadProgressShowsWholeCountsAndABoundedBar)
{
    struct Case {
        int64_t received;
        int64_t total;
        const char* lastLine;
        Log expected; // what reaches the dialog, in order
    };
    // Every update rewrites the status text as the loading header, a blank line, then the counts.
    const char* head = "Loading\x85\n\n";
    // Progress is in tenths of a percent, capped at 1000: 1000/2000 gives 500, 2001/2000 gives
    // 1000, and 3e9/4e9 gives 750 with no 32-bit overflow. A total of -1 shows only the received
    // count and no bar, and a total of 0 shows a full bar.
    const Case cases[] = {
        {1000, 2000, "received bytes:1000 /2000", {"progress:500"}},
        {2001, 2000, "received bytes:2001 /2000", {"progress:1000"}},
        {3000000000LL, 4000000000LL, "received bytes:3000000000 /4000000000", {"progress:750"}},
        {5, -1, "received bytes:5", {}},
        {0, 0, "received bytes:0 /0", {"progress:1000"}},
    };
    for (const Case& c : cases) {
        windows.log.clear();
        onDownloadProgress(0, ReadBody, "x", 1, c.received, c.total, nullptr);
        Log expected = c.expected;
        expected.push_back(std::string("text:") + head + c.lastLine);
        EXPECT_EQ(windows.log, expected) << c.lastLine;
    }

    windows.log.clear();
    // Progress reported in any state other than reading the body draws nothing.
    for (HttpState other : {StartUp, AwaitHost, ReadHeaders})
        onDownloadProgress(0, other, nullptr, 0, 10, 20, nullptr);
    EXPECT_TRUE(windows.log.empty());
}

TEST_F(Views, DialogAppearsOnlyAfterOneSecond)
{
    // The first showing draws the checking view: the dialog, its status text, then which controls
    // are visible.
    const Log checkingView = {"dialog:show", "text:\nChecking for updates...", "hide:1001", "hide:1002",
                              "show:1010",   "hide:1006"};
    struct Case {
        uint32_t start;
        uint32_t now;
        bool shown;
    };
    // The dialog appears only when more than 1000 ms have passed: 1000 is too early and 1001 is
    // enough. From 0xFFFFFF00, 0x2E8 is 256 + 744 = 1000 ms later across the wrap, and 0x2E9 is
    // 1001.
    const Case cases[] = {
        {0, 1000, false},
        {0, 1001, true},
        // The clock wraps after 49 days; the difference still counts.
        {0xFFFFFF00u, 0x2E8u, false},
        {0xFFFFFF00u, 0x2E9u, true},
    };
    for (const Case& c : cases) {
        windows.log.clear();
        // dialogShown is cleared so that each case starts with the dialog not yet shown.
        updaterState.dialogShown = 0;
        updaterState.startTime = c.start;
        windows.now = c.now;
        showDialogAfterDelay();
        EXPECT_EQ(windows.log, c.shown ? checkingView : Log{}) << c.now;
        EXPECT_EQ(updaterState.dialogShown, c.shown ? 1 : 0) << c.now;
    }
}

TEST_F(Views, FinalMessageReportsTheOutcome)
{
    // Only NoAnswer and NoPatch end in a message box; PatchOffered shows nothing.
    const std::pair<int32_t, Log> cases[] = {
        {NoAnswer, {"box:Error While Trying to detect\nPatch availability."}},
        {NoPatch, {"box:No Patch Found."}},
        {PatchOffered, {}},
    };
    for (const auto& [outcome, expected] : cases) {
        windows.log.clear();
        updaterState.queryOutcome = outcome;
        showFinalMessage();
        EXPECT_EQ(windows.log, expected) << outcome;
    }
}

TEST_F(Views, OnlyTheThreeButtonsChangeAnything)
{
    EXPECT_EQ(onDialogCommand(YesButton), 1);
    EXPECT_EQ(updaterState.userChoice, YesButton);
    EXPECT_EQ(onDialogCommand(NoButton), 1);
    EXPECT_EQ(updaterState.userChoice, NoButton);
    EXPECT_EQ(onDialogCommand(CancelButton), 1);
    EXPECT_EQ(updaterState.cancelRequested, 1);

    // The reset clears the choice and cancel flag set above, so the loop below shows that other
    // ids leave both at 0.
    resetUpdaterState(&windows, &processes);
    // IDCANCEL (the close box and Esc) and other controls close nothing.
    for (int other : {2, 1000, 1006})
        EXPECT_EQ(onDialogCommand(other), 0) << other;
    EXPECT_EQ(updaterState.userChoice, 0);
    EXPECT_EQ(updaterState.cancelRequested, 0);
}

TEST(CommandLine, ForcedCheckIsADashAndALowercaseF)
{
    // A dash followed directly by a lowercase f anywhere in the text forces the check, whatever
    // comes after the f; an uppercase F, a space in between, or an f before the dash do not.
    for (const char* forced : {"-f", "-force", "x-fy", "--f", "abc-fgh", "a - -f"})
        EXPECT_TRUE(isForcedCheck(forced)) << forced;
    for (const char* plain : {"", "-F", "- f", "f-", "-", "-x f"})
        EXPECT_FALSE(isForcedCheck(plain)) << plain;
}

TEST_F(Views, PatchAnswerKeepsOnlyAWholeDownloadUrl)
{
    const std::string fits = "http://127.0.0.1/" + std::string(199 - 17, 'a');
    const std::string tooLong = fits + "b";
    onPatchQueryAnswer(1, 1, "1.06", 7, fits.c_str(), nullptr);
    EXPECT_EQ(updaterState.queryAnswered, 1);
    EXPECT_EQ(updaterState.patchAvailable, 1);
    EXPECT_EQ(updaterState.mandatoryPending, 1);
    EXPECT_EQ(std::string(updaterState.downloadUrl), fits);

    // Cut to 199 characters it would name another file, to be run as the patch.
    onPatchQueryAnswer(1, 0, "", 0, tooLong.c_str(), nullptr);
    // The 200-character URL leaves downloadUrl empty rather than cut short, and mandatoryPending
    // goes back to 0.
    EXPECT_EQ(updaterState.mandatoryPending, 0);
    EXPECT_EQ(std::string(updaterState.downloadUrl), "");
}

} // namespace
