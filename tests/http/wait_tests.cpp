// waitRequests: it sleeps while nothing can make progress and wakes as soon
// as something can (a socket, a finished host lookup, a throttle interval).
// Each wait is given far more time than the event it should wake for, so a
// wait that sleeps through its event shows as a slow test, and one that
// returns without cause as too many waits.
#include "http/http.h"
#include "tests/http/request_driver.h"
#include "tests/http/scripted_server.h"

#include <gtest/gtest.h>

using namespace orvan;

namespace {

constexpr int LongWaitMs = 5000;

class Waiting : public ::testing::Test {
protected:
    void SetUp() override { httpStartup(); }
    void TearDown() override { httpCleanup(); }
};

struct Drive {
    int waits = 0;
    uint32_t elapsedMs = 0;
};

// thinkRequests and waitRequests(LongWaitMs) in turn until the request has
// completed (or `limitMs` passed).
Drive driveWithWaits(const Outcome& outcome, uint32_t limitMs = 3 * LongWaitMs)
{
    Drive drive;
    uint32_t start = millisecondTicks();
    for (;;) {
        thinkRequests();
        drive.elapsedMs = millisecondTicks() - start;
        if (outcome.completions > 0 || drive.elapsedMs > limitMs)
            return drive;
        waitRequests(LongWaitMs);
        ++drive.waits;
    }
}

bool reached(const Outcome& outcome, HttpState state)
{
    for (HttpState seen : outcome.states) {
        if (seen == state)
            return true;
    }
    return false;
}

TEST_F(Waiting, ARequestCompletesPromptlyAfterAWait)
{
    // The server answers late, so the client certainly sleeps in a wait first.
    ConnectionScript script;
    script.pieces = {{"", 300}, {"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello"}};
    ScriptedServer server({script});
    Outcome outcome;
    ASSERT_NE(startRecordedGet(server.url("/late"), outcome), RequestNotStarted);
    Drive drive = driveWithWaits(outcome);
    ASSERT_EQ(outcome.completions, 1);
    EXPECT_EQ(outcome.result, Ok);
    EXPECT_EQ(outcome.body, "hello");
    EXPECT_LT(drive.elapsedMs, uint32_t(LongWaitMs));
    // Connect, send, reply: a handful of wake-ups, not a busy loop.
    EXPECT_LE(drive.waits, 10);
}

TEST_F(Waiting, AWaitWithNothingReadyReturnsAtItsTimeout)
{
    ConnectionScript silent;
    silent.holdOpen = true;
    ScriptedServer server({silent});
    Outcome outcome;
    ASSERT_NE(startRecordedGet(server.url("/silent"), outcome), RequestNotStarted);
    ASSERT_TRUE(pollUntil([&] { return reached(outcome, AwaitReply); }));
    thinkRequests();

    for (int timeoutMs : {0, 300}) {
        uint32_t start = millisecondTicks();
        EXPECT_EQ(waitRequests(timeoutMs), 0) << timeoutMs;
        uint32_t elapsed = millisecondTicks() - start;
        // The clock may tick a little coarser than the wait.
        EXPECT_GE(elapsed + 20, uint32_t(timeoutMs)) << timeoutMs;
        EXPECT_LT(elapsed, uint32_t(timeoutMs + 2000)) << timeoutMs;
    }
    EXPECT_EQ(outcome.completions, 0);
}

TEST_F(Waiting, WithNoRequestAWaitSleepsItsTimeout)
{
    uint32_t start = millisecondTicks();
    EXPECT_EQ(waitRequests(100), 0);
    EXPECT_GE(millisecondTicks() - start + 20, 100u);
}

TEST_F(Waiting, AFinishedHostLookupWakesIt)
{
    ConnectionScript silent;
    silent.holdOpen = true;
    ScriptedServer server({silent});
    Outcome outcome;
    // A name, not an address: the lookup runs on a thread of its own.
    std::string url = "http://localhost:" + std::to_string(server.port()) + "/";
    ASSERT_NE(startRecordedGet(url, outcome), RequestNotStarted);
    thinkRequests();
    ASSERT_TRUE(reached(outcome, AwaitHost));

    uint32_t start = millisecondTicks();
    EXPECT_EQ(waitRequests(LongWaitMs), 1);
    EXPECT_LT(millisecondTicks() - start, uint32_t(LongWaitMs / 2));
    thinkRequests();
    EXPECT_TRUE(reached(outcome, OpenSocket)) << "the wait returned before the lookup ended";
}

TEST_F(Waiting, AThrottleIntervalEndsAWaitWithoutReturningBeforeIt)
{
    // 500 body bytes arrive at once; a throttled request takes 125 of them
    // per 250 ms, so it needs about four intervals, one wait each.
    std::string body(500, 'x');
    ScriptedServer server({replyAndClose("HTTP/1.1 200 OK\r\nContent-Length: 500\r\n\r\n" + body)});
    Outcome outcome;
    ASSERT_NE(startRequest(server.url("/slow").c_str(), nullptr, nullptr, 0, nullptr, 1, 0, &recordProgress,
                           &recordCompletion, &outcome),
              RequestNotStarted);
    Drive drive = driveWithWaits(outcome);
    ASSERT_EQ(outcome.completions, 1);
    EXPECT_EQ(outcome.result, Ok);
    EXPECT_EQ(outcome.body, body);
    EXPECT_LT(drive.elapsedMs, uint32_t(LongWaitMs));
    // A wait that ignored the throttle would return at once, thousands of
    // times; the bound leaves room for coarse clocks (Wine's tick lags).
    EXPECT_LE(drive.waits, 50) << "waits returned while the throttle held the request back";
}

} // namespace
