// Bodies that cannot go out in one pass: a reader that takes a few bytes at
// a time, and a disk file beyond 2 GiB.
#include "core/config.h"
#include "http/secure_block.h"
#include "tests/http/toy_secure_engine.h"
#include "tests/http_post/post_expectations.h"
#include "tests/http_post/post_support.h"
#include "tests/http_post/slow_sink.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

using namespace orvan;

namespace {

class PostStreaming : public ::testing::Test {
protected:
    void SetUp() override { httpStartup(); }
    void TearDown() override { httpCleanup(); }
};

std::string bytePattern(size_t length, unsigned seed)
{
    std::string bytes(length, '\0');
    for (size_t i = 0; i < length; ++i)
        bytes[i] = char((i * 131 + seed) ^ (i >> 9));
    return bytes;
}

} // namespace

// The socket is full most of the time: part headers and file blocks wait
// over many passes, and still every byte arrives once, in order.
TEST_F(PostStreaming, SlowReaderGetsTheBodyByteForByte)
{
    // More than the client's socket holds (up to 4 MiB on Linux), taken at
    // 16 KiB a millisecond at most.
    SlowSink sink(16384, 1);
    const std::string memory = bytePattern(3 * 1024 * 1024 + 3, 1);
    const std::string disk = bytePattern(5 * 1024 * 1024 + 11, 2);
    std::string path = writeScratchFile("slow.bin", disk);
    PostHandle post = newPost();
    ASSERT_EQ(addPostField(post.get(), "first", "1", 1), 1);
    ASSERT_EQ(addPostMemoryFile(post.get(), "memory", memory.data(), int(memory.size()), "m.bin", "a/b"), 1);
    ASSERT_EQ(addPostDiskFile(post.get(), "disk", path.c_str(), "d.bin", "c/d"), 1);
    ASSERT_EQ(addPostField(post.get(), "last", "2", 1), 1);
    PostRun run = postAndWait(sink.url("/slow"), post.get(), 120000);
    EXPECT_EQ(run.result, Ok);
    std::string expected = multipartBody({{"first", "1"},
                                          {"memory", memory, true, "m.bin", "a/b"},
                                          {"disk", disk, true, "d.bin", "c/d"},
                                          {"last", "2"}});
    std::string body = sink.body();
    EXPECT_EQ(body.size(), expected.size());
    EXPECT_TRUE(body == expected) << "the body differs from the expected multipart body";
    EXPECT_NE(sink.head().find("Content-Length: " + std::to_string(expected.size()) + "\r\n"), std::string::npos);
    // Many passes, each reported once with more bytes than the last. Wine's
    // sockets may take megabytes in one send, so there it may be only one.
    EXPECT_GE(run.progress.size(), ORVAN_WINDOWS ? 1u : 4u);
    EXPECT_EQ(run.lastBytesSent(), int64_t(expected.size()));
    EXPECT_EQ(run.progress.back().partIndex, 4);
    EXPECT_EQ(run.progress.back().partCount, 4);
    bool sawMiddleParts = false;
    for (const PostProgress& step : run.progress)
        sawMiddleParts = sawMiddleParts || step.partIndex == 1 || step.partIndex == 2;
    EXPECT_TRUE(sawMiddleParts);
}

// Sizes, Content-Length and progress counts are 64-bit: a sparse file past
// 2 GiB goes out whole to a sink that counts (and hashes) what arrives. 3 GiB
// natively; under Wine, where every send costs a round trip to its server,
// just past 2 GiB (past a 32-bit long, where the C library's own file
// positions stop).
TEST_F(PostStreaming, FilePastTwoGibibytes)
{
    ASSERT_TRUE(postServerAvailable()) << "run this through tests/fixtures/with_servers.sh";
    const int64_t fileSize = ORVAN_WINDOWS ? (2LL << 30) + 4097 : (3LL << 30) + 7;
    std::string path = scratchFilePath("big.bin");
    {
        std::FILE* file = std::fopen(path.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        std::fputs("start", file);
        std::fclose(file);
    }
    std::filesystem::resize_file(path, std::uintmax_t(fileSize));
    PostHandle post = newPost();
    ASSERT_EQ(addPostDiskFile(post.get(), "big", path.c_str(), "big.bin", "application/octet-stream"), 1);
    int64_t expected = 41 + 113 + 3 + 7 + 24 + fileSize;
    PostRun run = postAndWait(postServerUrl("/sink"), post.get(), 600000);
    std::filesystem::remove(path);
    EXPECT_EQ(run.result, Ok);
    EXPECT_EQ(lineValue(run.reply, "received"), std::to_string(expected) + " of " + std::to_string(expected));
    EXPECT_EQ(run.totalSize(), expected);
    EXPECT_EQ(run.lastBytesSent(), expected);
}

// Over the secure seam every byte of the body, part headers included, goes
// through the engine in order, a memory file in pieces of at most 16129
// bytes, and a slow reader still gets it whole.
TEST_F(PostStreaming, SecureRequestSealsEveryByteOfTheBody)
{
    installSecureEngine(toySecureEngine());
    resetToyLargestSealedPiece();
    SlowSink sink(16384, 1, true);
    const std::string memory = bytePattern(2 * 1024 * 1024 + 1, 3);
    const std::string disk = bytePattern(1024 * 1024 + 2, 4);
    std::string path = writeScratchFile("secure.bin", disk);
    PostHandle post = newPost();
    ASSERT_EQ(addPostField(post.get(), "a", "1", 1), 1);
    ASSERT_EQ(addPostMemoryFile(post.get(), "memory", memory.data(), int(memory.size()), "m", "t/m"), 1);
    ASSERT_EQ(addPostDiskFile(post.get(), "disk", path.c_str(), "d", "t/d"), 1);
    std::string url = sink.url("/secure");
    url.replace(0, 4, "https");
    PostRun run = postAndWait(url, post.get(), 120000);
    installSecureEngine(nullptr);
    EXPECT_EQ(run.result, Ok);
    std::string expected = multipartBody(
        {{"a", "1"}, {"memory", memory, true, "m", "t/m"}, {"disk", disk, true, "d", "t/d"}});
    EXPECT_TRUE(sink.body() == expected) << sink.body().size() << " bytes instead of " << expected.size();
    // Progress counts the body's own bytes, not the records around them.
    EXPECT_EQ(run.lastBytesSent(), int64_t(expected.size()));
    EXPECT_LE(toyLargestSealedPiece(), 16129);
    EXPECT_EQ(sink.largestRecord(), 16129);
}
