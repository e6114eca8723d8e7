// The version-check query against nginx serving canned replies (the service
// kit): what the server is asked, how the reply keys are read, and that every
// started query calls back exactly once.
#include "availability/availability.h"
#include "core/clock.h"
#include "core/text.h"
#include "http/http.h"
#include "patch_query/patch_query.h"
#include "patch_query/patch_query_internal.h"
#include "tests/support/allocation_faults.h"
#include "tests/support/wait.h"
#include "tests/updater/support/service_kit_env.h"
#include "updater/service_endpoints.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace orvan;

namespace {

struct Answer {
    int available;
    int mandatory;
    std::string versionName;
    int fileId;
    std::string downloadUrl;
};

struct Answers {
    std::vector<Answer> received;
    void* paramSeen = nullptr;
};

void collectAnswer(int available, int mandatory, const char* versionName, int fileId, const char* downloadUrl,
                   void* param)
{
    auto* answers = static_cast<Answers*>(param);
    answers->received.push_back({available, mandatory, versionName, fileId, downloadUrl});
    answers->paramSeen = param;
}

std::string patchUrl()
{
    return serviceKit::httpUrl("/patches/OrvanPatch.exe");
}

std::string versionCheckUrl()
{
    return serviceKit::httpUrl(VersionCheckPath);
}

class PatchQuery : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(serviceKit::running()) << "run through tests/fixtures/with_service_kit.sh";
        copyBounded(registeredGameName, "didizov", sizeof registeredGameName);
        availabilityResult = Available;
        httpStartup();
    }

    void TearDown() override
    {
        httpCleanup();
        availabilityResult = Waiting;
    }

    // Runs the client for a while: long enough for a loopback reply, and so
    // for a callback that should not come.
    void settle()
    {
        for (int pass = 0; pass < 50; ++pass) {
            thinkRequests();
            sleepMs(1);
        }
    }

    // Runs the client until an answer came (or a few seconds passed), then a
    // little longer, so that a second callback would be seen.
    void runUntilAnswered()
    {
        waitUntil([&] { thinkRequests(); return !answers.received.empty(); }, 5000, 1);
        settle();
    }

    Answer ask(const char* versionUniqueId)
    {
        EXPECT_EQ(startPatchQuery(versionCheckUrl().c_str(), 12123, versionUniqueId, 2, collectAnswer, 0, &answers), 1);
        runUntilAnswered();
        EXPECT_EQ(answers.received.size(), 1u) << versionUniqueId;
        return answers.received.empty() ? Answer{-1, -1, "", -1, ""} : answers.received.back();
    }

    Answers answers;
};

TEST_F(PatchQuery, ReadsTheReplyKeys)
{
    const std::string longUrl = "http://127.0.0.1/" + [] {
        std::string tail;
        for (int i = 0; int(tail.size()) < 2047 - 17; ++i)
            tail += char('a' + i % 26);
        return tail;
    }();
    struct Case {
        const char* reply; // the version unique id names the reply file
        Answer expected;
    };
    const Case cases[] = {
        {"full", {1, 0, "1.06", 7, patchUrl()}},
        {"urlonly", {1, 0, "", 0, patchUrl()}},
        {"nopatch", {0, 0, "", 0, ""}},
        {"lockout", {1, 1, "", 0, ""}},
        // atoi throughout: "2a" is 2, "abc" 0, " 7x" 7.
        {"atoi", {1, 1, "", 0, ""}},
        // Numbers beyond an int read as the nearer limit, never as 0 or
        // whatever the system's atoi makes of them.
        {"overflow", {1, 1, "", 2147483647, ""}},
        {"nonnumeric", {0, 0, "", 0, ""}},
        {"nokeys", {0, 0, "", 0, ""}},
        // A value at the very end keeps the reply's line break.
        {"trailing", {1, 0, "1.07\n", 0, ""}},
        // A 3000-character URL arrives cut to 2047 characters.
        {"longurl", {1, 0, "", 9, longUrl}},
        // No reply file: nginx answers 404.
        {"absent", {0, 0, "", 0, ""}},
    };
    for (const Case& c : cases) {
        answers = {};
        Answer got = ask(c.reply);
        EXPECT_EQ(got.available, c.expected.available) << c.reply;
        EXPECT_EQ(got.mandatory, c.expected.mandatory) << c.reply;
        EXPECT_EQ(got.versionName, c.expected.versionName) << c.reply;
        EXPECT_EQ(got.fileId, c.expected.fileId) << c.reply;
        EXPECT_EQ(got.downloadUrl, c.expected.downloadUrl) << c.reply;
        EXPECT_EQ(answers.paramSeen, &answers) << c.reply;
    }
}

TEST_F(PatchQuery, SendsTheValuesAsTheyAre)
{
    serviceKit::AccessLog log;
    ask("full");
    std::vector<std::string> requests = log.awaitLines(VersionCheckPath, 1);
    ASSERT_EQ(requests.size(), 1u);
    std::string expected = "GET " + std::string(VersionCheckPath) +
                           "?productid=12123&versionuniqueid=full&distid=2&gamename=didizov HTTP/1.1 200";
    EXPECT_EQ(requests[0].rfind(expected, 0), 0u)
        << requests[0];
}

TEST_F(PatchQuery, BlockingQueryHasAnsweredWhenItReturns)
{
    serviceKit::AccessLog log;
    EXPECT_EQ(startPatchQuery(versionCheckUrl().c_str(), 12123, "lockout", 0, collectAnswer, 1, &answers), 1);
    ASSERT_EQ(answers.received.size(), 1u);
    EXPECT_EQ(answers.received[0].mandatory, 1);
    // nginx logs the request just after the reply has been read; waiting for
    // its line keeps it out of the next test's log.
    EXPECT_EQ(log.awaitLines(VersionCheckPath, 1).size(), 1u);
}

TEST_F(PatchQuery, RefusedQueriesNeverCallBack)
{
    serviceKit::AccessLog log;
    for (AvailabilityResult notAvailable : {Waiting, Unavailable, TemporarilyUnavailable}) {
        availabilityResult = notAvailable;
        EXPECT_EQ(startPatchQuery(versionCheckUrl().c_str(), 12123, "refused", 0, collectAnswer, 0, &answers), 0) << notAvailable;
    }
    availabilityResult = Available;
    EXPECT_EQ(startPatchQuery(nullptr, 12123, "refused", 0, collectAnswer, 0, &answers), 0);
    EXPECT_EQ(startPatchQuery(versionCheckUrl().c_str(), 12123, nullptr, 0, collectAnswer, 0, &answers), 0);
    EXPECT_EQ(startPatchQuery(versionCheckUrl().c_str(), 12123, "refused", 0, nullptr, 0, &answers), 0);
    // The whole URL must stay below 2048 characters.
    EXPECT_EQ(startPatchQuery(versionCheckUrl().c_str(), 12123, std::string(2000, 'v').c_str(), 0, collectAnswer, 0, &answers), 0);

    settle();
    EXPECT_TRUE(answers.received.empty());
    // Only this test's own version ids: nginx may log an earlier test's
    // request just after that test has read its reply.
    EXPECT_TRUE(log.lines("versionuniqueid=refused").empty());
    EXPECT_TRUE(log.lines("versionuniqueid=vvvv").empty());
}

// Fails each allocation in turn, from the query's own record on into the
// HTTP request. A query that did not start must leave nothing allocated and
// never call back; one that started calls back exactly once, whatever failed.
TEST_F(PatchQuery, ExhaustedMemoryNeverLeaksOrCallsBackTwice)
{
    httpCleanup(); // the hooks must be in place before the client allocates
    {
        AllocationFaults faults;
        httpStartup();
        bool completedCleanly = false;
        for (long n = 1; n < 200 && !completedCleanly; ++n) {
            answers = {};
            faults.failNth(n);
            long failuresBefore = faults.failures();
            if (startPatchQuery(versionCheckUrl().c_str(), 12123, "full", 0, collectAnswer, 0, &answers) == 0) {
                settle();
                EXPECT_TRUE(answers.received.empty()) << "allocation " << n;
                continue;
            }
            runUntilAnswered();
            ASSERT_EQ(answers.received.size(), 1u) << "allocation " << n;
            completedCleanly = faults.failures() == failuresBefore;
            if (completedCleanly) {
                EXPECT_EQ(answers.received[0].available, 1);
            }
        }
        EXPECT_TRUE(completedCleanly);
        faults.failNth(0);
        httpCleanup();
        EXPECT_EQ(faults.outstanding(), 0);
    }
    httpStartup(); // matched by TearDown
}

TEST_F(PatchQuery, CancelledQueriesNeverCallBack)
{
    httpCleanup();
    {
        AllocationFaults faults;
        httpStartup();
        EXPECT_EQ(startPatchQuery(versionCheckUrl().c_str(), 12123, "full", 0, collectAnswer, 0, &answers), 1);
        EXPECT_EQ(startPatchQuery(versionCheckUrl().c_str(), 12123, "lockout", 0, collectAnswer, 0, &answers), 1);
        cancelPatchQueries();
        settle();
        EXPECT_TRUE(answers.received.empty());
        httpCleanup();
        EXPECT_EQ(faults.outstanding(), 0);
    }
    httpStartup();
    EXPECT_EQ(startPatchQuery(versionCheckUrl().c_str(), 12123, "full", 0, collectAnswer, 0, &answers), 1);
    runUntilAnswered();
    EXPECT_EQ(answers.received.size(), 1u);
}

} // namespace
