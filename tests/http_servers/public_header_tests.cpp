// What a program reaches through http/http.h alone: the final status code,
// the texts, why a request did not start, freeing a kept body, and the
// per-pass time budget.
#include "core/config.h"
#include "tests/http_servers/http_servers.h"

#include "tests/support/allocation_faults.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

using namespace orvan;

namespace {

struct Ending {
    int completions = 0;
    HttpResult result = Ok;
    int statusCode = -2; // httpStatusCode inside the CompletedCallback
    char* keptBody = nullptr;
    int64_t length = -1;
};

int noteEnding(HttpRequestId id, HttpResult result, char* body, int64_t length, void* param)
{
    Ending& ending = *static_cast<Ending*>(param);
    ++ending.completions;
    ending.result = result;
    ending.statusCode = httpStatusCode(id);
    ending.keptBody = body;
    ending.length = length;
    return 0; // kept: the test frees it with httpFreeBody
}

bool driveOne(Ending& ending)
{
    for (int pass = 0; pass < 20000 && ending.completions == 0; ++pass) {
        waitRequests(5);
        thinkRequests();
    }
    return ending.completions == 1;
}

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

} // namespace

// The status code read in the CompletedCallback is the final reply's (a
// redirect's target's), the result and its text agree with it, and every
// kept body is freed through the public header: nothing stays held.
TEST(HttpServersPublicHeader, FinalStatusCodesTextsAndKeptBodies)
{
    ASSERT_TRUE(serversAvailable()) << "run this through tests/fixtures/with_servers.sh";
    struct StatusCase {
        std::string path;
        HttpResult result;
        int statusCode;
        const char* text;
    };
    const StatusCase cases[] = {
        {"/files/1b", Ok, 200, "Ok"},
        {"/moved/relative", Ok, 200, "Ok"},
        {"/status/404", NotFound, 404, "Not found (404 or 410)"},
        {"/status/418", ClientError, 418, "Client error (4xx)"},
        {"/status/503", ServerFault, 503, "Server error (5xx)"},
    };
    AllocationFaults counted;
    httpStartup();
    for (const StatusCase& row : cases) {
        SCOPED_TRACE(row.path);
        Ending ending;
        HttpRequestId id = startRequest(nginxUrl(row.path).c_str(), nullptr, nullptr, 0, nullptr, 0, 0, nullptr,
                                        &noteEnding, &ending);
        ASSERT_GE(id, 0);
        EXPECT_EQ(httpStatusCode(id), 0) << "no status line yet";
        ASSERT_TRUE(driveOne(ending));
        EXPECT_EQ(ending.result, row.result);
        EXPECT_EQ(ending.statusCode, row.statusCode);
        EXPECT_STREQ(httpResultText(ending.result), row.text);
        EXPECT_EQ(httpStatusCode(id), -1) << "the request has ended";
        ASSERT_NE(ending.keptBody, nullptr);
        httpFreeBody(ending.keptBody);
    }
    // A request that fails before any reply has no status code.
    Ending refused;
    startRequest("http://127.0.0.1:1/", nullptr, nullptr, 0, nullptr, 0, 0, nullptr, &noteEnding, &refused);
    ASSERT_TRUE(driveOne(refused));
    EXPECT_EQ(refused.result, ConnectError);
    EXPECT_EQ(refused.statusCode, 0);
    httpFreeBody(refused.keptBody);
    httpCleanup();
    EXPECT_EQ(counted.outstanding(), 0);

    EXPECT_STREQ(httpStateText(ReadBody), "Reading the body");
    EXPECT_STREQ(httpResultText(static_cast<HttpResult>(99)), "Unknown result");
    EXPECT_STREQ(httpStateText(static_cast<HttpState>(-1)), "Unknown state");
}

TEST(HttpServersPublicHeader, ARequestThatDoesNotStartSaysWhy)
{
    ASSERT_TRUE(serversAvailable()) << "run this through tests/fixtures/with_servers.sh";
    httpStartup();
    char buffer[16];
    std::string url = nginxUrl("/files/1b");
    EXPECT_EQ(startRequest("", nullptr, nullptr, 0, nullptr, 0, 0, nullptr, nullptr, nullptr), RequestNotStarted);
    EXPECT_EQ(httpLastStartError(), StartBadArguments);
    EXPECT_EQ(startRequest(url.c_str(), nullptr, buffer, 0, nullptr, 0, 0, nullptr, nullptr, nullptr),
              RequestNotStarted);
    EXPECT_EQ(httpLastStartError(), StartBadArguments);
    EXPECT_EQ(saveRequestToFile(url.c_str(), "no-such-folder/body.bin", nullptr, nullptr, 0, 0, nullptr, nullptr,
                                nullptr),
              RequestNotStarted);
    EXPECT_EQ(httpLastStartError(), StartFileNotOpened);
    EXPECT_STREQ(httpStartErrorText(StartFileNotOpened), "Could not create the file");
    {
        AllocationFaults faults;
        faults.failFrom(1);
        EXPECT_EQ(startRequest(url.c_str(), nullptr, nullptr, 0, nullptr, 0, 0, nullptr, nullptr, nullptr),
                  RequestNotStarted);
        EXPECT_EQ(httpLastStartError(), StartNoMemory);
    }
    HttpRequestId started = startRequest(url.c_str(), nullptr, nullptr, 0, nullptr, 0, 0, nullptr, nullptr, nullptr);
    EXPECT_GE(started, 0);
    EXPECT_EQ(httpLastStartError(), NoStartError);
    httpCleanup();
}

// A large body arriving as fast as loopback carries it, and a progress
// callback that takes a little time per receive: without a budget a pass
// would read on for its default half second. With a budget of 20 ms no pass
// lasts longer than the budget plus the longest single receive (with its
// callback), give or take a scheduling slip.
TEST(HttpServersPublicHeader, NoPassOutlastsItsBudgetByMoreThanOneReceive)
{
    ASSERT_TRUE(serversAvailable()) << "run this through tests/fixtures/with_servers.sh";
    const int budgetMs = 20;
    // The library times its passes with the millisecond tick, which under
    // Wine lags the real clock by up to about 100 ms.
    const double slipMs = ORVAN_WINDOWS ? 150 : 30;
    struct Receives {
        Clock::time_point last;
        double longestMs = 0; // the longest receive, callback included
        int count = 0;
        Ending ending;
    } receives;
    auto onData = [](HttpRequestId, HttpState, const char* data, int64_t, int64_t, int64_t, void* param) {
        if (!data)
            return;
        Receives& seen = *static_cast<Receives*>(param);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        if (seen.count++ > 0) {
            double gap = msSince(seen.last);
            seen.longestMs = gap > seen.longestMs ? gap : seen.longestMs;
        }
        seen.last = Clock::now();
    };
    auto onEnd = [](HttpRequestId id, HttpResult result, char* body, int64_t length, void* param) {
        return noteEnding(id, result, body, length, &static_cast<Receives*>(param)->ending);
    };
    Ending& ending = receives.ending;
    httpStartup();
    setPassBudget(budgetMs);
    std::string name = "budget.bin";
    ASSERT_GE(saveRequestToFile(nginxUrl("/files/16m").c_str(), name.c_str(), nullptr, nullptr, 0, 0, onData, onEnd,
                                &receives),
              0);
    double longestPassMs = 0;
    int passes = 0;
    while (ending.completions == 0 && passes < 100000) {
        waitRequests(5);
        receives.count = 0; // gaps are measured within a pass
        Clock::time_point start = Clock::now();
        thinkRequests();
        double passMs = msSince(start);
        longestPassMs = passMs > longestPassMs ? passMs : longestPassMs;
        ++passes;
    }
    setPassBudget(500);
    httpCleanup();
    ASSERT_EQ(ending.completions, 1);
    EXPECT_EQ(ending.result, Ok);
    EXPECT_EQ(ending.length, 16 * 1024 * 1024);
    EXPECT_LE(longestPassMs, budgetMs + receives.longestMs + slipMs);
    EXPECT_LT(longestPassMs, 250) << "the budget did not end the passes";
    remove(name.c_str());
}
