// The real process system of the platform: processes started, polled and
// ended; the download folder made under the user's data folder.
#include "core/config.h"
#include "tests/support/scratch_directory.h"
#include "tests/support/wait.h"
#include "tests/updater_platform/platform_processes.h"
#include "updater/patch_process.h"
#include "updater/updater_state.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

class PlatformProcessTest : public ::testing::Test {
protected:
    void SetUp() override { resetUpdaterState(nullptr, &platformProcessSystem()); }

    // Starts a command line and returns its handle (NoProcess when it failed).
    ProcessHandle start(const std::string& commandLine)
    {
        updaterState.patchProcess = NoProcess;
        if (startProcess(commandLine.c_str()) != 0)
            return NoProcess;
        return updaterState.patchProcess;
    }

    // Polls until the process has ended; its exit code, or -1 on a failed
    // read or a timeout.
    long exitCodeOnceEnded(ProcessHandle process)
    {
        unsigned long code = StillActive;
        bool ended = waitUntil([&] {
            if (!platformProcessSystem().exitCode(process, &code))
                code = 0xFFFFFFFF;
            return code != StillActive;
        }, 20000, 10);
        return ended && code != 0xFFFFFFFF ? long(code) : -1;
    }
};

std::string helperCommandLine(int code, int delayMs)
{
    return helperProgramPath() + " " + std::to_string(code) + " " + std::to_string(delayMs);
}

TEST_F(PlatformProcessTest, ProcessIsStillActiveUntilItEndsThenKeepsReportingItsCode)
{
    ProcessHandle slow = start(helperCommandLine(7, 1500));
    ProcessHandle quick = start(helperCommandLine(0, 100));
    ASSERT_NE(NoProcess, slow);
    ASSERT_NE(NoProcess, quick);
    EXPECT_EQ(quick, updaterState.patchProcess);

    unsigned long code = 0;
    ASSERT_EQ(1, platformProcessSystem().exitCode(slow, &code));
    EXPECT_EQ(StillActive, code);

    EXPECT_EQ(0, exitCodeOnceEnded(quick));
    EXPECT_EQ(7, exitCodeOnceEnded(slow));
    // Later polls give the same answer.
    for (ProcessHandle process : {quick, slow}) {
        ASSERT_EQ(1, platformProcessSystem().exitCode(process, &code));
        EXPECT_EQ(process == slow ? 7u : 0u, code);
    }
}

TEST_F(PlatformProcessTest, MissingProgramDoesNotStart)
{
    updaterState.patchProcess = NoProcess;
    EXPECT_EQ(-1, startProcess("orvan-test-no-such-program"));
    fs::path scratch = makeScratchFolder("orvan-missing-");
    ASSERT_FALSE(scratch.empty());
    std::string missingPath = (scratch / "missing" / "OrvanPatch.exe").string();
    EXPECT_EQ(-1, startProcess(missingPath.c_str()));
    fs::remove_all(scratch);
    EXPECT_EQ(NoProcess, updaterState.patchProcess);
}

TEST_F(PlatformProcessTest, ExitCodeOfAnUnknownHandleFails)
{
    unsigned long code = 0;
    EXPECT_EQ(0, platformProcessSystem().exitCode(NoProcess, &code));
    // Neither a handle value in use nor a possible process id.
    EXPECT_EQ(0, platformProcessSystem().exitCode(ProcessHandle(0x7FFF0000), &code));
}

TEST_F(PlatformProcessTest, DownloadFolderIsMadeAndReusedAndThePatchRunsFromIt)
{
    fs::path dataFolder = makeScratchFolder("orvan-data-");
    ASSERT_FALSE(dataFolder.empty());
    bool chosen = useDataFolder((dataFolder / "nested").string());

    ASSERT_EQ(1, preparePatchPath());
    fs::path patch = updaterState.patchPath;
    EXPECT_EQ("OrvanPatch.exe", patch.filename().string());
    EXPECT_EQ("PLX", patch.parent_path().filename().string());
    EXPECT_EQ("temp", patch.parent_path().parent_path().filename().string());
    EXPECT_TRUE(fs::is_directory(patch.parent_path()));
    if (chosen) {
        EXPECT_EQ((dataFolder / "nested" / "temp" / "PLX" / "OrvanPatch.exe").string(), patch.string());
    }

    // A second run finds the folder in place and builds the same path.
    std::string first = updaterState.patchPath;
    ASSERT_EQ(1, preparePatchPath());
    EXPECT_EQ(first, updaterState.patchPath);

    // The download writes the patch as a plain file; it must start as it is.
    fs::remove(patch);
    {
        std::ifstream helper(helperProgramPath(), std::ios::binary);
        std::ofstream target(patch, std::ios::binary);
        target << helper.rdbuf();
    }
    updaterState.patchProcess = NoProcess;
    ASSERT_NE(-1, runPatch(updaterState.patchPath));
    ASSERT_NE(NoProcess, updaterState.patchProcess);
    EXPECT_EQ(3, exitCodeOnceEnded(updaterState.patchProcess));

    std::error_code ignored;
    fs::remove(patch, ignored);
    fs::remove_all(dataFolder, ignored);
}

} // namespace
