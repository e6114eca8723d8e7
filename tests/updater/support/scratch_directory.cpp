/*
 * Makes a uniquely named folder under the system temporary folder the working directory of one
 * test, and adds whole-file helpers relative to it. The destructor restores the old directory and
 * removes the folder, ignoring errors.
 */
#include "tests/updater/support/scratch_directory.h"

#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

ScratchDirectory::ScratchDirectory() : previous_(fs::current_path())
{
    static std::atomic<unsigned> counter{0};
    auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    // The steady-clock stamp and the process-wide counter together keep two folders made in the
    // same tick apart.
    path_ = fs::temp_directory_path() /
            ("orvan-updater-test-" + std::to_string(stamp) + "-" + std::to_string(counter++));
    fs::create_directories(path_);
    fs::current_path(path_);
}

ScratchDirectory::~ScratchDirectory()
{
    std::error_code ignored;
    fs::current_path(previous_, ignored);
    fs::remove_all(path_, ignored);
}

void writeFile(const std::string& name, const std::string& bytes)
{
    std::ofstream(name, std::ios::binary) << bytes;
}

bool fileIsThere(const std::string& name)
{
    // This overload throws filesystem_error on an error instead of answering false.
    return fs::exists(name);
}

std::string readWholeFile(const std::string& name)
{
    std::ifstream file(name, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    // A file that cannot be opened reads as an empty string.
    return bytes.str();
}
