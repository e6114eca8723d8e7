// Bodies saved to files: when the file is created, what a cancel leaves, and
// what a full disk does.
#include "core/config.h"
#include "tests/http/request_driver.h"
#include "tests/http/scripted_server.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

using namespace orvan;

namespace {

class SaveFiles : public ::testing::Test {
protected:
    void SetUp() override { httpStartup(); }
    void TearDown() override { httpCleanup(); }
};

// Names in the working folder through which every write fails for want of
// space, made by this suite's CTest fixture (links to /dev/full natively,
// device nodes of their own for the Windows build). Deleting one, as the
// client does after a failed write, removes only that name.
const char* const fullDiskNames[] = {"full_disk_1", "full_disk_2"};

} // namespace

TEST_F(SaveFiles, FileIsTruncatedAtOnceAndACancelLeavesWhatWasWritten)
{
    std::string reply = "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc";
    ConnectionScript script = replyAndClose(reply);
    script.holdOpen = true;
    ScriptedServer server({script});
    std::string name = scratchPath("partial");
    writeFile(name, "old content that must go");

    Outcome outcome;
    HttpRequestId id = saveRequestToFile(server.url().c_str(), name.c_str(), nullptr, nullptr, 0, 0, &recordProgress,
                                         &recordCompletion, &outcome);
    ASSERT_NE(id, RequestNotStarted);
    EXPECT_EQ(readWholeFile(name), "");
    ASSERT_TRUE(pollUntil([&] { return !outcome.pieces.empty(); }));
    cancelRequest(id);
    EXPECT_EQ(outcome.completions, 0);
    EXPECT_EQ(readWholeFile(name), "abc");
    remove(name.c_str());
}

TEST_F(SaveFiles, FullDiskEndsWithFileWriteErrorAndRemovesTheFile)
{
    for (const char* name : fullDiskNames)
        if (!fileIsThere(name))
            GTEST_SKIP() << name << " is missing: it is made by this suite's ctest fixture (for the Windows "
                         << "build as a device node, which needs root)";
    // A body within one receive block and one spread over many: both fail
    // while they are written, the file being unbuffered.
    const size_t sizes[] = {10, 100000};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(sizes[i]);
        std::string body(sizes[i], 'b');
        ScriptedServer server(
            {replyAndClose("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(sizes[i]) + "\r\n\r\n" + body)});
        Outcome outcome = fetchToFile(server.url(), fullDiskNames[i]);
        EXPECT_EQ(outcome.result, FileWriteError);
        // Wine refuses to delete a device node, so only the native builds
        // can see the name go.
        if (!ORVAN_WINDOWS) {
            EXPECT_FALSE(fileIsThere(fullDiskNames[i]));
        }
    }
}
