// OrvanUpdater.exe as a whole, on the one path that needs no network: with
// updates declined ("mix\dontupdate") it starts the game from the current
// directory and ends.
#include "tests/support/scratch_directory.h"
#include "tests/support/wait.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// This is the path of a file in the same folder as the running test executable.
fs::path besideThisProgram(const char* name)
{
    char self[MAX_PATH];
    DWORD length = GetModuleFileNameA(nullptr, self, sizeof self);
    return fs::path(std::string(self, length)).parent_path() / name;
}

TEST(UpdaterProgram, WithUpdatesDeclinedItStartsTheGameAndEnds)
{
    fs::path gameFolder = makeScratchFolder("orvan-game-");
    ASSERT_FALSE(gameFolder.empty());
    fs::create_directories(gameFolder / "mix");
    std::ofstream(gameFolder / "mix" / "dontupdate").close();
    // The helper stands in for the game. Because UPDATER_PLATFORM_MARKER is set, it writes the
    // name it was called by into the marker file.
    fs::copy_file(besideThisProgram(UPDATER_PLATFORM_HELPER_NAME), gameFolder / "Orvan.exe");
    fs::path marker = gameFolder / "game-started.txt";
    // Set in this process, the variable is inherited by the updater, which gets no environment
    // block of its own, and so reaches the game it starts.
    SetEnvironmentVariableA("UPDATER_PLATFORM_MARKER", marker.string().c_str());

    std::string updater = besideThisProgram("OrvanUpdater.exe").string();
    // The path is quoted so that blanks in it survive; CreateProcessA also needs a writable
    // command line, which data() gives.
    std::string commandLine = "\"" + updater + "\"";
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION created = {};
    // The game folder is made the updater's current directory, where it looks for mix\dontupdate
    // and for the game.
    ASSERT_TRUE(CreateProcessA(updater.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                               gameFolder.string().c_str(), &startup, &created));
    CloseHandle(created.hThread);
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(created.hProcess, 20000));
    DWORD code = 1;
    GetExitCodeProcess(created.hProcess, &code);
    CloseHandle(created.hProcess);
    EXPECT_EQ(0u, code);

    // The game may write the marker after the updater has ended, so the test waits for the file to
    // have content.
    ASSERT_TRUE(waitUntil([&] { return fs::exists(marker) && fs::file_size(marker) > 0; }, 20000, 20));
    std::ifstream file(marker);
    std::stringstream calledAs;
    calledAs << file.rdbuf();
    // The bare "Orvan" shows that the game was started by name from the current directory.
    EXPECT_EQ("Orvan", calledAs.str());

    // The game may still be running for a moment.
    waitUntil([&] {
        std::error_code failed;
        // remove_all fails while the game's executable is still running, so it is retried until it
        // succeeds or the wait runs out; the result is not checked.
        fs::remove_all(gameFolder, failed);
        return !failed;
    }, 5000, 50);
}

} // namespace
