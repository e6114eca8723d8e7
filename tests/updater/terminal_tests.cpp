// The terminal front end: the text conversion, and the dialog driven through
// a pipe the way a script drives orvan_updater, as a transcript on a file.
#include "tests/updater/support/recording_process_system.h"
#include "tests/support/files.h"
#include "tests/support/scratch_directory.h"
#include "tests/updater/support/kit_endpoints.h"
#include "tests/updater/support/service_kit_env.h"
#include "updater/dialog_views.h"
#include "updater/messages.h"
#include "updater/service_endpoints.h"
#include "updater/terminal_window_system.h"
#include "updater/updater.h"
#include "updater/updater_state.h"
#include "updater/windows1252.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

using namespace orvan;

namespace {

TEST(Windows1252, BecomesUtf8)
{
    // Each pair is Windows-1252 input and its expected UTF-8. Bytes 0x80 to 0x9F become characters
    // such as the ellipsis or the euro sign, not the same code points, and the unassigned 0x81
    // becomes U+FFFD.
    const std::pair<const char*, const char*> cases[] = {
        {"Loading\x85", "Loading\u2026"},
        {"e\x92 disponibile", "e\u2019 disponibile"},
        {"maintenant\xA0?", "maintenant\u00A0?"},
        {"t\xE9l\xE9" "chargement", "t\u00E9l\u00E9chargement"},
        {"\xBFQuieres", "\u00BFQuieres"},
        {"\x80 \xFF", "\u20AC \u00FF"},
        {"\x81", "\uFFFD"}, // undefined in the code page
        {"plain\ntext", "plain\ntext"},
    };
    for (const auto& [from, to] : cases)
        EXPECT_EQ(utf8FromWindows1252(from), to) << from;
}

// A transcript file for the output and a pipe for the input.
class Terminal : public ::testing::Test {
protected:
    // tmpfile gives an anonymous file that the terminal writes and transcript reads back. The
    // pipe's read end is the terminal's input, and type writes to its write end.
    void SetUp() override
    {
        output = tmpfile();
        ASSERT_NE(output, nullptr);
        ASSERT_EQ(pipe(input), 0);
    }

    void TearDown() override
    {
        // closeInput marks the write end as -1 once it is closed, so a test that already closed it
        // does not close it twice here.
        closeInput();
        close(input[0]);
        fclose(output);
    }

    // The keys sit in the pipe until the terminal reads them, so they can be typed before the view
    // that takes them.
    void type(const std::string& keys) { ASSERT_EQ(write(input[1], keys.data(), keys.size()), ssize_t(keys.size())); }

    void closeInput()
    {
        if (input[1] >= 0)
            close(input[1]);
        input[1] = -1;
    }

    std::vector<std::string> transcript()
    {
        // Flushing makes everything the terminal wrote visible. Rewinding means each call reads
        // from the start and returns the whole transcript.
        fflush(output);
        rewind(output);
        std::vector<std::string> lines;
        char line[4096];
        while (fgets(line, sizeof line, output)) {
            std::string text(line);
            // fgets reads at most 4095 characters, so a longer line would come back as several
            // entries.
            if (!text.empty() && text.back() == '\n')
                text.pop_back();
            lines.push_back(text);
        }
        return lines;
    }

    FILE* output = nullptr;
    int input[2] = {-1, -1};
    RecordingProcessSystem processes;
};

TEST_F(Terminal, ScriptedKeysWaitForTheirButtons)
{
    TerminalWindowSystem terminal(output, input[0]);
    // Binds the shared updaterState to this terminal and process system before any view is shown.
    resetUpdaterState(&terminal, &processes);
    terminal.createDialog();
    terminal.hideDialog();
    showCheckingView();
    // The keys are typed while only the checking view is up, so y has to wait for the question
    // view.
    type("yz");
    int message = 0;
    // Hidden dialog: nothing is drawn and the answer waits.
    EXPECT_EQ(terminal.takeMessage(&message), 0);
    EXPECT_TRUE(transcript().empty());

    showQuestionView();
    // Once the question shows, y is taken as a Yes press: a 0x0111 command message, with
    // userChoice already set.
    EXPECT_EQ(terminal.takeMessage(&message), 1);
    EXPECT_EQ(message, 0x0111);
    EXPECT_EQ(updaterState.userChoice, YesButton);
    EXPECT_EQ(transcript(), std::vector<std::string>{"A new patch is available for Orvan, Would you like to install "
                                                     "it now ?   [y] Yes   [n] No"});

    // Input that ends while a question waits is a closed session.
    showDownloadView();
    showQuestionView();
    closeInput();
    // Because the input has ended while the question waits, the terminal answers with a quit
    // message.
    EXPECT_EQ(terminal.takeMessage(&message), 1);
    EXPECT_EQ(message, QuitMessage);
    // After the quit, the closed input yields no further message.
    EXPECT_EQ(terminal.takeMessage(&message), 0);
}

TEST_F(Terminal, DownloadLineShowsTheBar)
{
    TerminalWindowSystem terminal(output, input[0]);
    resetUpdaterState(&terminal, &processes);
    terminal.showDialog();
    showDownloadView();
    // 1000 of 2000 bytes in the body-reading state fills 10 of the bar's 20 cells and shows 50%.
    onDownloadProgress(0, ReadBody, nullptr, 0, 1000, 2000, nullptr);
    terminal.idle(0);
    EXPECT_EQ(transcript().back(),
              "Loading\u2026 received bytes:1000 /2000  [##########..........] 50%   [c] Cancel");
}

// orvan_updater's front end through a whole run: Yes to the first offer, the
// patch raises the version, No to the second offer, Enter for the message.
TEST_F(Terminal, ScriptAnswersAheadThroughAWholeRun)
{
    // The test needs the local service kit; without its variables it stops here rather than reach
    // the product's real services.
    ASSERT_TRUE(serviceKit::running()) << "run through tests/fixtures/with_service_kit.sh";
    ScratchDirectory scratch;
    ASSERT_TRUE(pointAtServiceKit());
    serviceKit::setAvailabilityFlags(0);
    std::filesystem::create_directories("mix");
    writeFile("mix/ff", "");
    writeFile("mix/version", "V105A");
    std::filesystem::create_directories("data/temp/PLX");
    // The version file is rewritten at the first poll that reports the scripted process ended.
    processes.onProcessEnd = [] { writeFile("mix/version", "V107A"); };
    // All answers are typed and the input closed before the run starts; each key waits for the
    // view that takes it, and the newline answers the final message.
    type("yn\n");
    closeInput();
    {
        // The terminal is scoped so it is destroyed before the endpoints are restored and the
        // transcript is read.
        TerminalWindowSystem terminal(output, input[0]);
        EXPECT_EQ(runUpdater(terminal, processes, "", 0), 0);
    }
    restoreServiceEndpoints();

    std::vector<std::string> lines = transcript();
    const std::vector<std::string> expectedInOrder = {
        "A new patch is available for Orvan, Would you like to install it now ?   [y] Yes   [n] No",
        "Loading\u2026  [....................] 0%   [c] Cancel",
        "Patching\u2026",
        "Checking for updates...   [c] Cancel",
        "A new patch is available for Orvan, Would you like to install it now ?   [y] Yes   [n] No",
        "Please run the patch search program from the menu when you are wanting to update Orvan.   [Enter]",
    };
    // Each search starts from the last match, so the expected lines must appear in this order,
    // with any other lines between them.
    auto at = lines.begin();
    for (const std::string& expected : expectedInOrder) {
        at = std::find(at, lines.end(), expected);
        // On a miss, the failure message lists the whole transcript.
        ASSERT_NE(at, lines.end()) << "missing in order: " << expected << "\n" << [&] {
            std::string all;
            for (const std::string& line : lines)
                all += line + "\n";
            return all;
        }();
    }
    // Declining the second offer leaves mix/dontupdate in the scratch folder.
    EXPECT_TRUE(fileIsThere("mix/dontupdate"));
}

} // namespace
