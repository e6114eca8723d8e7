/*
 * Makes a new scratch folder the working directory for the object's lifetime, then restores the
 * previous directory and deletes the folder.
 */
#include "tests/support/scratch_directory.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;

ScratchDirectory::ScratchDirectory() : previous_(fs::current_path())
{
    std::string folder = makeScratchFolder("orvan-test-");
    EXPECT_FALSE(folder.empty()) << "no scratch folder";
    path_ = folder;
    // When creation fails, the test is marked failed and the working directory stays where it was.
    if (!folder.empty())
        fs::current_path(path_);
}

ScratchDirectory::~ScratchDirectory()
{
    std::error_code ignored;
    fs::current_path(previous_, ignored);
    if (!path_.empty())
        fs::remove_all(path_, ignored);
}
