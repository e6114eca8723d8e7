// A file held against writers: on Windows nobody may write, rename or delete
// it until the hold ends; POSIX has no such lock, so there the hold only
// keeps the file open.
#include "core/config.h"
#include "core/file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

using namespace orvan;

namespace {

std::string scratchName()
{
    return "orvan_file_hold_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + ".bin";
}

bool canWrite(const std::string& name)
{
    FILE* file = openFile(name.c_str(), "r+b");
    if (!file)
        return false;
    bool written = fputc('x', file) != EOF && fflush(file) == 0;
    fclose(file);
    return written;
}

TEST(FileHold, WritersAndDeletersAreRefusedWhileHeldOnWindows)
{
    const std::string name = scratchName();
    FILE* file = openFile(name.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    fputs("patch", file);
    fclose(file);

    FileHold hold = holdFileAgainstWriters(name.c_str());
    ASSERT_NE(hold, NoFileHold);
    // Readers are welcome: the started program opens its own file.
    FILE* reader = openFile(name.c_str(), "rb");
    EXPECT_NE(reader, nullptr);
    if (reader)
        fclose(reader);
    EXPECT_EQ(canWrite(name), !ORVAN_WINDOWS);
    if (ORVAN_WINDOWS) {
        EXPECT_EQ(removeFile(name.c_str()), 0);
    }
    releaseFileHold(hold);

    EXPECT_TRUE(canWrite(name));
    EXPECT_EQ(removeFile(name.c_str()), 1);
    EXPECT_EQ(holdFileAgainstWriters(name.c_str()), NoFileHold);
    releaseFileHold(NoFileHold);
}

// A file already open for writing elsewhere cannot be held on Windows: what
// would be checked could still change.
TEST(FileHold, FileOpenForWritingCannotBeHeldOnWindows)
{
    const std::string name = scratchName();
    FILE* writer = openFile(name.c_str(), "wb");
    ASSERT_NE(writer, nullptr);
    FileHold hold = holdFileAgainstWriters(name.c_str());
    EXPECT_EQ(hold == NoFileHold, bool(ORVAN_WINDOWS));
    releaseFileHold(hold);
    fclose(writer);
    removeFile(name.c_str());
}

} // namespace
