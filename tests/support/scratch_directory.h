// Scratch folders for tests, each new and empty and of this run alone.
#pragma once

#include <filesystem>
#include <string>

// Creates a folder of its own under the system's temporary folder, named
// <prefix> and a unique suffix, the way mkdtemp does (it fails rather than
// reuse a folder that is there). Empty on failure.
std::string makeScratchFolder(const std::string& prefix);

// A fresh, empty working directory for one test: the updater reads and writes
// its files relative to the current directory. The previous directory is
// restored and the scratch one removed afterwards.
class ScratchDirectory {
public:
    ScratchDirectory();
    ~ScratchDirectory();
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path previous_;
    std::filesystem::path path_;
};
