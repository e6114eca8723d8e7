/*
 * Tests the updater's patch and game starting against a RecordingProcessSystem, which logs each
 * call it gets as one string and returns scripted results. The tests cover the patch path built
 * under the data folder, the choice between a direct start and an elevated one by major system
 * version, the quoting of paths with blanks, and the game's start. SetUp resets the updater state
 * with no window system and this process system. It points the dialog at a local int, so the tests
 * can check that an elevated start is given that window as its owner.
 */
#include "core/config.h"
#include "tests/updater/support/recording_process_system.h"
#include "updater/patch_process.h"
#include "updater/updater_state.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Pasted between string literals, so each expected path uses the separator of the platform the
// tests are built for.
#define SEP ORVAN_PATH_SEPARATOR_TEXT

class PatchProcessTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetUpdaterState(nullptr, &processes);
        // The int stands only for a window's identity: its address is what an elevated start must
        // hand on as the owner window.
        updaterState.dialog = &dialog;
        // The recording system reports this as the local data folder, so every built path starts
        // with "data".
        processes.folder = "data";
    }

    RecordingProcessSystem processes;
    int dialog = 0;
};

TEST_F(PatchProcessTest, PatchPathIsBuiltUnderTheDataFolderMakingEachLevel)
{
    // Each level's directory is made right after it is appended and before the next append, so
    // missing levels are created from the outside in.
    ASSERT_EQ(1, preparePatchPath());
    EXPECT_STREQ("data" SEP "temp" SEP "PLX" SEP "OrvanPatch.exe", updaterState.patchPath);
    std::vector<std::string> expected = {
        "localAppDataFolder",
        "appendPath temp",
        "makeDirectory data" SEP "temp",
        "appendPath PLX",
        "makeDirectory data" SEP "temp" SEP "PLX",
        "appendPath OrvanPatch.exe",
    };
    EXPECT_EQ(expected, processes.calls);
}

TEST_F(PatchProcessTest, PatchPathFailsWhenTheFolderIsUnknownOrAnyAppendFails)
{
    struct Case {
        const char* name;
        // A nonzero folderResult makes the data folder lookup fail; failingAppend gives which
        // appendPath call fails, counting from 1 ("temp" is the first), and 0 lets all of them
        // succeed.
        long folderResult;
        int failingAppend;
    } cases[] = {
        {"no data folder", -2147467259L, 0},
        {"temp does not fit", 0, 1},
        {"PLX does not fit", 0, 2},
        {"file name does not fit", 0, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh recorder, so its call log and append counter do not carry over
        // from the case before.
        RecordingProcessSystem failing;
        failing.folderResult = c.folderResult;
        failing.failingAppend = c.failingAppend;
        updaterState.processes = &failing;
        EXPECT_EQ(0, preparePatchPath());
    }
}

TEST_F(PatchProcessTest, PatchStartsElevatedFromVersion6AndDirectlyBefore)
{
    const char* path = "C:" SEP "p" SEP "OrvanPatch.exe";
    struct Case {
        const char* name;
        int major;
        int createResult;
        int shellResult;
        int expected;
        ProcessHandle expectedProcess;
        const char* expectedCall;
    } cases[] = {
        {"version 5 creates", 5, 1, 1, 0, 100, "createProcess C:" SEP "p" SEP "OrvanPatch.exe"},
        {"unreadable version creates", 0, 1, 1, 0, 100, "createProcess C:" SEP "p" SEP "OrvanPatch.exe"},
        {"creation refused", 5, 0, 1, -1, NoProcess, "createProcess C:" SEP "p" SEP "OrvanPatch.exe"},
        {"version 6 elevates", 6, 1, 1, 1, 200, "shellExecuteElevated C:" SEP "p" SEP "OrvanPatch.exe"},
        {"version 10 elevates", 10, 1, 1, 1, 200, "shellExecuteElevated C:" SEP "p" SEP "OrvanPatch.exe"},
        {"elevation refused", 6, 1, 0, -1, NoProcess, "shellExecuteElevated C:" SEP "p" SEP "OrvanPatch.exe"},
        {"shell answer other than TRUE", 6, 1, 42, -1, NoProcess, "shellExecuteElevated C:" SEP "p" SEP "OrvanPatch.exe"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingProcessSystem scripted;
        scripted.major = c.major;
        scripted.createResult = c.createResult;
        scripted.shellResult = c.shellResult;
        updaterState.processes = &scripted;
        // Cleared before each run, so a failed start shows up as the handle staying NoProcess
        // rather than keeping a value from an earlier case.
        updaterState.patchProcess = NoProcess;
        EXPECT_EQ(c.expected, runPatch(path));
        EXPECT_EQ(c.expectedProcess, updaterState.patchProcess);
        // The version is read first, and exactly one start call follows it.
        std::vector<std::string> expectedCalls = {"majorVersion", c.expectedCall};
        EXPECT_EQ(expectedCalls, scripted.calls);
        // Only the elevated start takes an owner window, so the owner is checked only from version
        // 6 on.
        if (c.major >= 6) {
            EXPECT_EQ(&dialog, scripted.lastOwnerWindow);
        }
    }
}

TEST_F(PatchProcessTest, PatchPathWithBlanksIsQuotedForADirectStart)
{
    const char* path = "C:" SEP "Documents and Settings" SEP "OrvanPatch.exe";
    ASSERT_EQ(0, runPatch(path));
    // For a direct start the whole command line is the path, so blanks in it would split it into
    // arguments unless it is quoted.
    EXPECT_EQ("createProcess \"C:" SEP "Documents and Settings" SEP "OrvanPatch.exe\"", processes.calls.back());

    // The shell takes the file as one argument: no quotes there.
    processes.major = 6;
    ASSERT_EQ(1, runPatch(path));
    EXPECT_EQ(std::string("shellExecuteElevated ") + path, processes.calls.back());
}

TEST_F(PatchProcessTest, GameStartsAsOrvanAndItsHandleIsKept)
{
    // The game's command line is the bare name "Orvan", with no folder and no arguments.
    startGame();
    EXPECT_EQ(std::vector<std::string>{"createProcess Orvan"}, processes.calls);
    EXPECT_EQ(ProcessHandle(100), updaterState.patchProcess);

    // With creation refused, startGame leaves the handle at NoProcess. It returns nothing, so the
    // handle is the only way to see the failure.
    processes.createResult = 0;
    updaterState.patchProcess = NoProcess;
    startGame();
    EXPECT_EQ(NoProcess, updaterState.patchProcess);
}

} // namespace
