/*
 * Runs requests for the tests through the public HTTP calls and records what their callbacks
 * report in an Outcome, which is passed as the callback parameter. recordProgress keeps data
 * pieces apart from state changes, and recordCompletion stores the result and a copy of the body.
 * fetch and fetchToFile poll until the completion arrives, so the Outcome must outlive the
 * request. scratchPath names files inside one folder created on first use and removed at program
 * exit.
 */
#include "tests/http/request_driver.h"

#include "core/config.h"
#include "tests/support/scratch_directory.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace orvan;

int recordCompletion(HttpRequestId id, HttpResult result, char* body, int64_t length, void* param)
{
    Outcome* outcome = static_cast<Outcome*>(param);
    ++outcome->completions;
    outcome->id = id;
    outcome->result = result;
    outcome->length = length;
    outcome->bodyPointerNull = body == nullptr;
    // The body is copied by its length, so embedded zero bytes are kept. The return value is
    // keepBody, chosen by the caller.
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
    // Data calls add a piece with its total size, and calls without data add a state.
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

namespace {

// The program's scratch folder, removed with what is left in it at exit.
class ProgramScratch {
public:
    ProgramScratch() : path_(makeScratchFolder("orvan-http-")) {}
    ~ProgramScratch()
    {
        std::error_code ignored;
        if (!path_.empty())
            std::filesystem::remove_all(path_, ignored);
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

} // namespace

std::string scratchPath(const std::string& name)
{
    // This is a function-local static: the folder is made on the first call and removed, with
    // whatever is left in it, when the program exits.
    static ProgramScratch scratch;
    EXPECT_FALSE(scratch.path().empty()) << "no scratch folder";
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    // Prefixing the suite and test name keeps files from different tests apart. Outside a running
    // test the prefix is empty.
    std::string prefix = test ? std::string(test->test_suite_name()) + "_" + test->name() + "_" : "";
    return scratch.path() + ORVAN_PATH_SEPARATOR_TEXT + prefix + name;
}
