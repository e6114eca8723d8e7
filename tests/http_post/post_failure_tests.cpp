// Posts that fail, and the endings that must not leak the post, its states
// or its open files: a file that cannot be read or changes after it was
// measured, a server that refuses the body, a redirect after the body,
// cancel and clean-up, and exhausted memory at every allocation.
#include "http/post_body.h"
#include "tests/http_post/post_expectations.h"
#include "tests/http_post/post_support.h"
#include "tests/http_post/slow_sink.h"
#include "tests/support/allocation_faults.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

using namespace orvan;

namespace {

// Counts every allocation from the start; at the end nothing of the library
// may be held and no file may be left open.
class PostFailures : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(postServerAvailable()) << "run this through tests/fixtures/with_servers.sh";
        descriptors = openDescriptorCount();
        httpStartup();
    }
    void TearDown() override
    {
        httpCleanup();
        EXPECT_EQ(faults.outstanding(), 0);
        EXPECT_EQ(openDescriptorCount(), descriptors);
    }

    AllocationFaults faults;
    int descriptors = -1;
};

void appendToFile(const std::string& path, const std::string& bytes)
{
    std::ofstream file(path, std::ios::binary | std::ios::app);
    file << bytes;
}

} // namespace

TEST_F(PostFailures, FileThatCannotBeReadDoesNotStartTheRequest)
{
    std::string vanished = writeScratchFile("vanished.bin", "x");
    std::filesystem::create_directory(scratchFilePath("folder"));
    struct Case {
        const char* name;
        std::string path;
    } cases[] = {{"vanished file", vanished}, {"folder", scratchFilePath("folder")}};
    std::remove(vanished.c_str());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HttpPost* post = createPost();
        ASSERT_EQ(addPostField(post, "f", "1", 1), 1);
        ASSERT_EQ(addPostDiskFile(post, "file", c.path.c_str(), "x", "t/t"), 1);
        // Even a post to be freed with its request stays the caller's when
        // the request does not start.
        setPostFreeWithRequest(post, 1);
        PostRun run;
        EXPECT_EQ(startPost(postServerUrl("/echo"), post, run), RequestNotStarted);
        EXPECT_EQ(elementCount(post->parts), 2);
        freePost(post);
    }
    // No slot was kept: the next request takes slot 0.
    PostHandle post = newPost();
    addPostField(post.get(), "a", "1", 1);
    PostRun run = postAndWait(postServerUrl("/echo"), post.get());
    EXPECT_EQ(run.id, 0);
    EXPECT_EQ(run.result, Ok);
}

TEST_F(PostFailures, PartsThatMakeNoSettledBodyDoNotStart)
{
    struct Case {
        const char* name;
        void (*build)(HttpPost* post);
    } cases[] = {
        {"field in a DIME body",
         [](HttpPost* p) { usePostDime(p), addPostField(p, "f", "1", 1), addPostXml(p, "<x/>", 4); }},
        {"XML document in a multipart body",
         [](HttpPost* p) { addPostMemoryFile(p, "f", "1", 1, "f", "t"), addPostXml(p, "<x/>", 4); }},
        {"two parts in an XML body", [](HttpPost* p) { addPostXml(p, "<x/>", 4), addPostXml(p, "<y/>", 4); }},
        {"field with an XML body", [](HttpPost* p) { addPostField(p, "f", "1", 1), addPostXml(p, "<x/>", 4); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PostHandle post = newPost();
        c.build(post.get());
        PostRun run;
        EXPECT_EQ(startPost(postServerUrl("/echo"), post.get(), run), RequestNotStarted);
    }
}

// A file that changes between the start of the request (where it is
// measured) and the sending ends with FileReadError, never with a body of
// another length than the Content-Length sent.
TEST_F(PostFailures, FileThatChangesAfterItWasMeasured)
{
    struct Case {
        size_t size;
        bool grows;
    } cases[] = {{0, true}, {100, true}, {4096, true}, {10000, true}, {8192, true}, {100, false}, {10000, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.size) + (c.grows ? " bytes, grows" : " bytes, shrinks"));
        std::string path = writeScratchFile("changing.bin", std::string(c.size, 'x'));
        PostHandle post = newPost();
        ASSERT_EQ(addPostDiskFile(post.get(), "f", path.c_str(), "f", "t/t"), 1);
        PostRun run;
        ASSERT_NE(startPost(postServerUrl("/sink"), post.get(), run), RequestNotStarted);
        if (c.grows)
            appendToFile(path, "y");
        else
            std::filesystem::resize_file(path, c.size / 2);
        ASSERT_TRUE(waitForEnd(run));
        EXPECT_EQ(run.result, FileReadError);
        int64_t total = 41 + 113 + 1 + 1 + 3 + int64_t(c.size);
        EXPECT_LT(run.lastBytesSent(), total);
    }
}

TEST_F(PostFailures, ServerThatRefusesTheBodyEndsItWithItsStatus)
{
    // More than the sockets hold: the server answers and drops the
    // connection long before the body could have gone.
    const std::string memory(32 * 1024 * 1024, 'm');
    struct Case {
        const char* path;
        HttpResult result;
    } cases[] = {{"/status/413", ClientError}, {"/status/500", ServerFault}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        PostHandle post = newPost();
        ASSERT_EQ(addPostMemoryFile(post.get(), "f", memory.data(), int(memory.size()), "f", "t/t"), 1);
        PostRun run = postAndWait(postServerUrl(c.path), post.get());
        EXPECT_EQ(run.result, c.result);
        EXPECT_LT(run.lastBytesSent(), int64_t(memory.size()));
    }
}

TEST_F(PostFailures, RedirectAfterTheBodyGoesOnAsGet)
{
    for (int freeWithRequest : {0, 1}) {
        SCOPED_TRACE(freeWithRequest ? "post freed with the request" : "post kept");
        HttpPost* post = createPost();
        ASSERT_EQ(addPostField(post, "a", "1", 1), 1);
        setPostFreeWithRequest(post, freeWithRequest);
        PostRun run = postAndWait(postServerUrl("/redirect"), post);
        EXPECT_EQ(run.result, Ok);
        EXPECT_EQ(run.lastBytesSent(), 3);
        EXPECT_EQ(lineValue(run.reply, "method"), quoted("GET"));
        EXPECT_EQ(lineValue(run.reply, "content-length"), quoted("none"));
        EXPECT_EQ(lineValue(run.reply, "content-type"), quoted("none"));
        if (!freeWithRequest)
            freePost(post);
    }
}

// A post marked to be freed with its request is freed however the request
// ends: sent, refused, cancelled in the middle, or ended by the last clean-up.
TEST_F(PostFailures, PostFreedWithItsRequestInEveryEnding)
{
    std::string path = writeScratchFile("file.bin", std::string(1024 * 1024, 'f'));
    auto build = [&] {
        HttpPost* post = createPost();
        addPostField(post, "a", "1", 1);
        addPostDiskFile(post, "f", path.c_str(), "f", "t/t");
        setPostFreeWithRequest(post, 1);
        return post;
    };
    postAndWait(postServerUrl("/echo"), build());
    postAndWait(postServerUrl("/status/500"), build());
    SlowSink sink(64, 5);
    PostRun cancelled;
    ASSERT_NE(startPost(sink.url(), build(), cancelled), RequestNotStarted);
    for (int pass = 0; pass < 20; ++pass)
        thinkRequests();
    cancelRequest(cancelled.id);
    PostRun cleanedUp;
    ASSERT_NE(startPost(sink.url(), build(), cleanedUp), RequestNotStarted);
    thinkRequests();
    // TearDown's httpCleanup ends it; then nothing may be held.
}

// Exhausted memory at each allocation of a multipart post in turn, the post
// built under the same faults: every run ends in a defined way, nothing stays
// allocated, and the next post goes through.
TEST_F(PostFailures, AllocationFailureSweepOverAMultipartPost)
{
    httpCleanup();
    SlowSink sink(1 << 16, 0);
    const std::string memory(10000, 'm');
    std::string path = writeScratchFile("sweep.bin", std::string(9000, 'd'));
    const std::string expected = multipartBody({{"field", "value"},
                                                {"memory", memory, true, "m", "t/m"},
                                                {"disk", std::string(9000, 'd'), true, "d", "t/d"}});
    auto run = [&](bool mayFail) {
        httpStartup();
        HttpPost* post = createPost();
        bool built = post && addPostField(post, "field", "value", 1) &&
                     addPostMemoryFile(post, "memory", memory.data(), int(memory.size()), "m", "t/m") &&
                     addPostDiskFile(post, "disk", path.c_str(), "d", "t/d");
        if (built) {
            PostRun outcome;
            if (startPost(sink.url(), post, outcome) != RequestNotStarted) {
                EXPECT_TRUE(waitForEnd(outcome));
                EXPECT_EQ(outcome.completions, 1);
                if (mayFail) {
                    EXPECT_TRUE(outcome.result == Ok || outcome.result == NoMemory) << outcome.result;
                } else {
                    EXPECT_EQ(outcome.result, Ok);
                }
                if (outcome.result == Ok) {
                    EXPECT_TRUE(sink.body() == expected);
                }
            } else {
                EXPECT_TRUE(mayFail);
            }
        } else {
            EXPECT_TRUE(mayFail);
        }
        freePost(post);
        httpCleanup();
        EXPECT_EQ(faults.outstanding(), 0);
    };
    bool clean = false;
    for (long n = 1; !clean && n <= 500; ++n) {
        SCOPED_TRACE("failing allocation " + std::to_string(n));
        long failuresBefore = faults.failures();
        faults.failNth(n);
        run(true);
        clean = faults.failures() == failuresBefore;
        faults.failNth(0);
        run(false);
    }
    EXPECT_TRUE(clean) << "no run completed without a failure";
    httpStartup();
}
