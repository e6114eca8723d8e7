// A fresh, empty working directory for one test: the updater reads and writes
// its files relative to the current directory. The previous directory is
// restored and the scratch one removed afterwards.
#pragma once

#include <filesystem>
#include <string>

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

// Whole files, by name relative to the current directory.
void writeFile(const std::string& name, const std::string& bytes);
bool fileIsThere(const std::string& name);
std::string readWholeFile(const std::string& name);
