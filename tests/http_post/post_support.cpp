/*
 * Drives a POST request through the library's callbacks and collects everything they report into
 * one PostRun, and adds helpers for reading the test server's line-based replies and for per-test
 * scratch files. startPost gives the post-progress, progress and completion callbacks the same
 * PostRun address, so all three write into one record; waitForEnd then polls thinkRequests until
 * onCompleted has counted a completion or the timeout cancels the request. The callbacks check
 * each report against the run and keep only the first inconsistency in fault, which postAndWait
 * expects to be empty. The PostRun has to stay in place until the request ends, since the
 * callbacks hold its address.
 */
#include "tests/http_post/post_support.h"

#include "core/clock.h"
#include "core/config.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace orvan;

namespace {

void noteFault(PostRun& run, const std::string& fault)
{
    // Only the first fault is kept, so the message names where the reports first went wrong.
    if (run.fault.empty())
        run.fault = fault;
}

void onPostProgress(HttpRequestId id, int64_t bytesSent, int64_t totalSize, int partIndex, int partCount,
                    void* param)
{
    PostRun& run = *static_cast<PostRun*>(param);
    if (id != run.id)
        noteFault(run, "post progress for id " + std::to_string(id));
    // Called only in passes that sent something: the count always grows.
    if (bytesSent <= run.lastBytesSent())
        noteFault(run, "post progress without growth: " + std::to_string(bytesSent));
    if (bytesSent > totalSize)
        noteFault(run, "more sent than the body's size: " + std::to_string(bytesSent));
    // The part index may repeat across calls but never drop: 1, 1, 2 passes, while 2 then 1 is a
    // fault.
    if (!run.progress.empty() && partIndex < run.progress.back().partIndex)
        noteFault(run, "part index went back");
    run.progress.push_back({bytesSent, totalSize, partIndex, partCount});
}

void onProgress(HttpRequestId, HttpState state, const char* data, int64_t, int64_t, int64_t, void* param)
{
    // Calls with data carry body bytes; only calls without data are recorded, so states lists the
    // reported state changes alone.
    if (!data)
        static_cast<PostRun*>(param)->states.push_back(state);
}

int onCompleted(HttpRequestId id, HttpResult result, char* body, int64_t length, void* param)
{
    PostRun& run = *static_cast<PostRun*>(param);
    if (id != run.id)
        noteFault(run, "completion for id " + std::to_string(id));
    ++run.completions;
    run.result = result;
    if (body && length > 0)
        run.reply.assign(body, size_t(length));
    // Returns 1, not the 0 a caller uses to keep the body, because the body has already been
    // copied into reply.
    return 1;
}

std::string portOf(const char* variable)
{
    const char* port = std::getenv(variable);
    // An unset variable gives an empty port, which postServerAvailable reads as no server running.
    return port ? port : "";
}

} // namespace

std::string postServerUrl(const std::string& path)
{
    return "http://127.0.0.1:" + portOf("ORVAN_TEST_POST_PORT") + path;
}

bool postServerAvailable()
{
    return !portOf("ORVAN_TEST_POST_PORT").empty();
}

PostHandle newPost()
{
    return PostHandle(createPost());
}

HttpRequestId startPost(const std::string& url, HttpPost* post, PostRun& run)
{
    setPostProgress(post, &onPostProgress, &run);
    run.id = startRequest(url.c_str(), nullptr, nullptr, 0, post, 0, 0, &onProgress, &onCompleted, &run);
    return run.id;
}

bool waitForEnd(PostRun& run, unsigned timeoutMs)
{
    uint32_t start = millisecondTicks();
    while (run.completions == 0) {
        if (millisecondTicks() - start > timeoutMs) {
            cancelRequest(run.id);
            return false;
        }
        // Only post-progress reports count as activity here; passes that only change state or read
        // the reply still sleep 1 ms.
        size_t before = run.progress.size();
        thinkRequests();
        // While the body flows the next pass follows at once.
        if (run.progress.size() == before)
            sleepMs(1);
    }
    return true;
}

PostRun postAndWait(const std::string& url, HttpPost* post, unsigned timeoutMs)
{
    PostRun run;
    EXPECT_NE(startPost(url, post, run), RequestNotStarted) << url;
    if (run.id != RequestNotStarted) {
        EXPECT_TRUE(waitForEnd(run, timeoutMs)) << "no completion for " << url;
    }
    // A started request must end exactly once; one that never started must not complete at all.
    EXPECT_EQ(run.completions, run.id == RequestNotStarted ? 0 : 1);
    EXPECT_EQ(run.fault, "");
    return run;
}

std::vector<std::string> replyLines(const std::string& reply)
{
    std::vector<std::string> lines;
    std::istringstream stream(reply);
    for (std::string line; std::getline(stream, line);)
        lines.push_back(line);
    return lines;
}

std::string lineValue(const std::string& reply, const std::string& key)
{
    for (const std::string& line : replyLines(reply)) {
        // Matches key plus a space as a prefix: key "body" matches "body 4142" and yields "4142",
        // but not "bodysize 3".
        if (line.compare(0, key.size() + 1, key + " ") == 0)
            return line.substr(key.size() + 1);
    }
    return "<none>";
}

std::string echoedBody(const std::string& reply)
{
    std::string hex = lineValue(reply, "body"), bytes;
    // Each pair of hex digits becomes one byte, so "4142" gives "AB"; a trailing odd digit is
    // dropped.
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(char(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

std::string quoted(const std::string& text)
{
    return "\"" + text + "\"";
}

std::string scratchFilePath(const std::string& name)
{
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    // With suite "PostStreaming", test "SlowReader" and name "slow.bin" the path is
    // "PostStreaming_SlowReader_slow.bin"; outside a test there is no prefix. A '/' in either name
    // would otherwise add a directory level.
    std::string prefix = test ? std::string(test->test_suite_name()) + "_" + test->name() + "_" : "";
    for (char& c : prefix) {
        if (c == '/')
            c = '_';
    }
    return prefix + name;
}

std::string writeScratchFile(const std::string& name, const std::string& bytes)
{
    std::string path = scratchFilePath(name);
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), std::streamsize(bytes.size()));
    return path;
}

int openDescriptorCount()
{
    // Windows has no /proc/self/fd, so the count is unavailable there.
    if (ORVAN_WINDOWS)
        return -1;
    std::error_code error;
    int count = 0;
    for (auto it = std::filesystem::directory_iterator("/proc/self/fd", error);
         !error && it != std::filesystem::directory_iterator(); it.increment(error))
        ++count;
    // A failure to open or advance the directory yields -1 rather than a partial count.
    return error ? -1 : count;
}
