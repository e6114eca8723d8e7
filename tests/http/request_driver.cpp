#include "tests/http/request_driver.h"

#include "core/config.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

int recordCompletion(HttpRequestId id, HttpResult result, char* body, int64_t length, void* param)
{
    Outcome* outcome = static_cast<Outcome*>(param);
    ++outcome->completions;
    outcome->id = id;
    outcome->result = result;
    outcome->length = length;
    outcome->bodyPointerNull = body == nullptr;
    if (body)
        outcome->body.assign(body, size_t(length));
    if (!outcome->keepBody)
        outcome->keptBody = body;
    return outcome->keepBody;
}

void recordProgress(HttpRequestId, HttpState state, const char* data, int64_t length, int64_t, int64_t totalSize,
                    void* param)
{
    Outcome* outcome = static_cast<Outcome*>(param);
    if (data) {
        outcome->pieces.emplace_back(data, size_t(length));
        outcome->totalSizes.push_back(totalSize);
    } else {
        outcome->states.push_back(state);
    }
}

HttpRequestId startRecordedGet(const std::string& url, Outcome& outcome, const char* headers)
{
    outcome.id = startRequest(url.c_str(), headers, nullptr, 0, nullptr, 0, 0, &recordProgress, &recordCompletion,
                              &outcome);
    return outcome.id;
}

Outcome fetch(const std::string& url, const char* headers)
{
    Outcome outcome;
    EXPECT_NE(startRecordedGet(url, outcome, headers), RequestNotStarted);
    EXPECT_TRUE(pollUntil([&] { return outcome.completions > 0; })) << "no completion for " << url;
    return outcome;
}

Outcome fetchToFile(const std::string& url, const std::string& fileName)
{
    Outcome outcome;
    outcome.id = saveRequestToFile(url.c_str(), fileName.c_str(), nullptr, nullptr, 0, 0, &recordProgress,
                                   &recordCompletion, &outcome);
    EXPECT_NE(outcome.id, RequestNotStarted);
    EXPECT_TRUE(pollUntil([&] { return outcome.completions > 0; })) << "no completion for " << url;
    return outcome;
}

std::string readWholeFile(const std::string& name)
{
    FILE* file = fopen(name.c_str(), "rb");
    if (!file)
        return "<missing>";
    std::string bytes;
    char block[4096];
    size_t count;
    while ((count = fread(block, 1, sizeof block, file)) > 0)
        bytes.append(block, count);
    fclose(file);
    return bytes;
}

std::string scratchPath(const std::string& name)
{
    const char* folder = getenv(ORVAN_WINDOWS ? "TEMP" : "TMPDIR");
    if (!folder)
        folder = ORVAN_WINDOWS ? "." : "/tmp";
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string prefix = test ? std::string(test->test_suite_name()) + "_" + test->name() + "_" : "";
    return std::string(folder) + ORVAN_PATH_SEPARATOR_TEXT + "orvan_http_" + prefix + name;
}
