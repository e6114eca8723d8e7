// Exhausted memory at every allocation of a request, one at a time: the 1st
// allocation fails, then the 2nd, and so on until a run needs no failure.
// Each run must end in a defined way, leave nothing allocated, and leave the
// library able to run the next request.
#include "http/request_table.h"
#include "tests/http/request_driver.h"
#include "tests/http/scripted_server.h"
#include "tests/support/allocation_faults.h"

#include <gtest/gtest.h>

#include <cstdio>

using namespace orvan;

namespace {

constexpr long MostAllocationsExpected = 500;

class AllocationSweep : public ::testing::Test {
protected:
    // The request is redirected once, so that the copy of the new URL is
    // among the allocations, and its body needs the memory buffer to grow.
    AllocationSweep()
        : body(5000, 'x'),
          target({replyAndClose("HTTP/1.1 200 OK\r\nContent-Length: 5000\r\n\r\n" + body)}, true),
          redirect({replyAndClose("HTTP/1.1 302 Found\r\nLocation: " + target.url("/body") + "\r\n\r\n")}, true)
    {
    }

    // Starts the request with the Nth allocation failing. RequestNotStarted,
    // or the id of a running request whose outcome lands in `outcome`.
    typedef HttpRequestId (*Starter)(const std::string& url, Outcome& outcome, const std::string& file);

    void sweep(Starter start, const std::string& file)
    {
        bool clean = false;
        for (long n = 1; !clean && n <= MostAllocationsExpected; ++n) {
            SCOPED_TRACE("failing allocation " + std::to_string(n));
            AllocationFaults faults;
            faults.failNth(n);
            httpStartup();
            Outcome outcome;
            if (start(redirect.url(), outcome, file) != RequestNotStarted) {
                ASSERT_TRUE(pollUntil([&] { return outcome.completions > 0; }));
                EXPECT_EQ(outcome.completions, 1);
                EXPECT_TRUE(outcome.result == Ok || outcome.result == NoMemory) << outcome.result;
                if (outcome.result == Ok && file.empty()) {
                    EXPECT_EQ(outcome.body, body);
                }
            }
            clean = faults.failures() == 0;
            httpCleanup();
            EXPECT_EQ(faults.outstanding(), 0);

            faults.failNth(0);
            Outcome again;
            ASSERT_NE(start(redirect.url(), again, file), RequestNotStarted);
            ASSERT_TRUE(pollUntil([&] { return again.completions > 0; }));
            EXPECT_EQ(again.result, Ok);
            httpCleanup();
            EXPECT_EQ(faults.outstanding(), 0);
            if (!file.empty())
                remove(file.c_str());
        }
        EXPECT_TRUE(clean) << "no run completed without a failure";
    }

    std::string body;
    ScriptedServer target;
    ScriptedServer redirect;
};

HttpRequestId startToMemory(const std::string& url, Outcome& outcome, const std::string&)
{
    return startRecordedGet(url, outcome);
}

HttpRequestId startToFile(const std::string& url, Outcome& outcome, const std::string& file)
{
    return saveRequestToFile(url.c_str(), file.c_str(), nullptr, nullptr, 0, 0, &recordProgress, &recordCompletion,
                             &outcome);
}

} // namespace

TEST_F(AllocationSweep, GetToMemory)
{
    sweep(&startToMemory, "");
}

TEST_F(AllocationSweep, GetToFile)
{
    sweep(&startToFile, scratchPath("sweep"));
}
