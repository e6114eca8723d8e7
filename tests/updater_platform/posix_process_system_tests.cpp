// What the POSIX process system adds of its own: where the data folder is,
// how paths are joined, and how a command line finds its program.
#include "tests/support/scratch_directory.h"
#include "tests/support/wait.h"
#include "updater/posix_process_system.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A scratch folder, made the current directory, with HOME, XDG_DATA_HOME and
// PATH saved and restored.
class PosixProcessTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = makeScratchFolder("orvan-posix-");
        ASSERT_FALSE(folder.empty());
        previousDirectory = fs::current_path();
        fs::current_path(folder);
        for (const char* name : {"HOME", "XDG_DATA_HOME", "PATH"}) {
            const char* value = getenv(name);
            saved.push_back({name, value ? value : "", value != nullptr});
        }
    }

    void TearDown() override
    {
        for (const Saved& variable : saved) {
            if (variable.present)
                setenv(variable.name, variable.value.c_str(), 1);
            else
                unsetenv(variable.name);
        }
        fs::current_path(previousDirectory);
        fs::remove_all(folder);
    }

    // A shell script that exits with `code`, written with the given mode.
    void writeScript(const fs::path& path, int code, fs::perms mode)
    {
        fs::create_directories(path.parent_path());
        std::ofstream(path) << "#!/bin/sh\nexit " << code << "\n";
        fs::permissions(path, mode);
    }

    // Runs a command line to its end; its exit code, or -1 when it did not start.
    long run(const std::string& commandLine)
    {
        ProcessHandle process = NoProcess;
        if (!processes.createProcess(commandLine.c_str(), &process))
            return -1;
        unsigned long code = StillActive;
        bool ended = waitUntil([&] { return processes.exitCode(process, &code) && code != StillActive; }, 10000, 5);
        return ended ? long(code) : -2;
    }

    struct Saved {
        const char* name;
        std::string value;
        bool present;
    };
    std::vector<Saved> saved;
    fs::path folder;
    fs::path previousDirectory;
    PosixProcessSystem processes;
};

TEST_F(PosixProcessTest, DataFolderIsTheUsersOwnAndIsMadeWhenMissing)
{
    std::string home = (folder / "home").string();
    fs::create_directories(home);
    setenv("HOME", home.c_str(), 1);
    struct Case {
        const char* name;
        const char* dataHome; // null: unset
        std::string expected;
    } cases[] = {
        {"absolute XDG_DATA_HOME", "/TMP/xdg/deeper/", (folder / "xdg" / "deeper").string()},
        {"unset", nullptr, home + "/.local/share"},
        {"empty", "", home + "/.local/share"},
        {"relative ones are ignored", "relative/data", home + "/.local/share"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string dataHome = c.dataHome ? c.dataHome : "";
        if (dataHome.rfind("/TMP", 0) == 0)
            dataHome = folder.string() + dataHome.substr(4);
        if (c.dataHome)
            setenv("XDG_DATA_HOME", dataHome.c_str(), 1);
        else
            unsetenv("XDG_DATA_HOME");
        char path[MaxPathLength] = "";
        ASSERT_EQ(0, processes.localAppDataFolder(path));
        EXPECT_EQ(c.expected, path);
        EXPECT_TRUE(fs::is_directory(path));
    }
}

TEST_F(PosixProcessTest, DataFolderTooLongForAPathFails)
{
    std::string deep = folder.string() + "/" + std::string(MaxPathLength, 'd');
    setenv("XDG_DATA_HOME", deep.c_str(), 1);
    char path[MaxPathLength] = "";
    EXPECT_GT(0, processes.localAppDataFolder(path));
}

TEST_F(PosixProcessTest, AppendJoinsWithOneSeparatorWithinThePathLimit)
{
    // "/data/" and the longest part that still leaves room for the NUL.
    std::string fits(MaxPathLength - 7, 'x');
    std::string tooLong = fits + "x";
    struct Case {
        const char* base;
        std::string more;
        int expected;
        std::string result;
    } cases[] = {
        {"/data", "temp", 1, "/data/temp"},
        {"/data/", "temp", 1, "/data/temp"},
        {"/data", "/temp", 1, "/data/temp"},
        {"/", "temp", 1, "/temp"},
        {"/data", fits, 1, "/data/" + fits},
        {"/data", tooLong, 0, "/data"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.base) + " + " + c.more.substr(0, 8));
        char path[MaxPathLength];
        strcpy(path, c.base);
        EXPECT_EQ(c.expected, processes.appendPath(path, c.more.c_str()));
        EXPECT_EQ(c.result, path);
    }
}

TEST_F(PosixProcessTest, BareWordIsFoundInTheCurrentDirectoryBeforePath)
{
    writeScript(folder / "bin" / "orvan-test-game", 6, fs::perms::owner_all);
    setenv("PATH", (folder / "bin").c_str(), 1);
    EXPECT_EQ(6, run("orvan-test-game"));
    EXPECT_EQ(6, run("orvan-test-game with arguments"));

    // A file in the current directory wins, and runs even without its
    // execute bit, as any program found by name does on Windows.
    writeScript(folder / "orvan-test-game", 5, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(5, run("orvan-test-game"));
    EXPECT_EQ(5, run("orvan-test-game with arguments"));

    // PATH holds programs only: a file there without the bit is passed over.
    writeScript(folder / "bin" / "orvan-test-other", 4, fs::perms::owner_read);
    EXPECT_EQ(-1, run("orvan-test-other"));
}

TEST_F(PosixProcessTest, PathWithBlanksRunsWhenQuotedOrWhenItIsTheWholeLine)
{
    fs::path script = folder / "with blank" / "OrvanPatch.exe";
    writeScript(script, 9, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(9, run(script.string()));
    EXPECT_EQ(9, run("\"" + script.string() + "\""));
    EXPECT_EQ(9, run("\"" + script.string() + "\" -quiet"));
    EXPECT_EQ(-1, run((folder / "with blank").string()));
}

} // namespace
