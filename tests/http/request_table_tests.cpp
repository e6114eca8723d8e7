// The request table and the public operations around it: ids, start-up and
// clean-up, cancelling, blocking mode, and callbacks that call back into the
// library.
#include "core/allocator.h"
#include "http/testing.h"
#include "tests/http/request_driver.h"
#include "tests/http/scripted_server.h"
#include "tests/support/allocation_faults.h"
#include "tests/support/wait.h"

#include <gtest/gtest.h>

using namespace orvan;

namespace {

// Content-Length 2 matches the two body bytes "ok", so the client can finish on the length alone
// without waiting for the close.
const std::string okReply = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";

// With no pieces and holdOpen set, the server reads the request head, sends nothing and keeps the
// connection open until it is destroyed.
ConnectionScript silentServer()
{
    return ConnectionScript{{}, true};
}

// A request that never completes unless the test lets it: it connects to a
// server that reads the request and says nothing.
HttpRequestId startSilent(ScriptedServer& server, Outcome& outcome)
{
    return startRecordedGet(server.url(), outcome);
}

// True if any progress call without data reported `state`, regardless of order or repeats.
bool reached(const Outcome& outcome, HttpState state)
{
    for (HttpState seen : outcome.states)
        if (seen == state)
            return true;
    return false;
}

} // namespace

// Five starts take ids 0 to 4 and leave 8 slots, so the table grew twice by four. Cancelling 1
// frees that slot, and the next start reuses it instead of taking 5.
TEST(RequestTable, IdsAreLowestFreeSlotsAndTheTableGrowsByFour)
{
    // No httpStartup: the first starting call starts the library.
    ASSERT_EQ(testingStartupCount(), 0);
    // Five outcomes for the first starts and one for the start that reuses slot 1.
    Outcome outcomes[6];
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(startRecordedGet("http://127.0.0.1:1/", outcomes[i]), i);
    EXPECT_EQ(testingStartupCount(), 1);
    EXPECT_EQ(testingRequestSlots(), 8);
    EXPECT_EQ(testingActiveRequests(), 5);

    cancelRequest(1);
    // Cancels of a free slot, an id past the table and a negative id change nothing, so the active
    // count drops only from 5 to 4.
    cancelRequest(6);   // a free slot
    cancelRequest(100); // outside the table
    cancelRequest(-1);
    EXPECT_EQ(testingActiveRequests(), 4);
    EXPECT_EQ(startRecordedGet("http://127.0.0.1:1/", outcomes[5]), 1);

    // A second start-up keeps the library (and its requests) through one cleanup.
    httpStartup();
    httpCleanup();
    EXPECT_EQ(testingActiveRequests(), 5);
    httpCleanup();
    EXPECT_EQ(testingStartupCount(), 0);
    EXPECT_EQ(testingRequestSlots(), 0);
    for (const Outcome& outcome : outcomes)
        EXPECT_EQ(outcome.completions, 0);
}

// Each start breaks one rule: null url, empty url, negative buffer size, a buffer of size zero, a
// post whose file is missing, an empty file name and a file in a folder that does not exist. None
// may take a slot.
TEST(RequestTable, BadArgumentsStartNothing)
{
    httpStartup();
    char buffer[16];
    // A post whose file cannot be opened cannot start.
    HttpPost* post = createPost();
    // Adding the file succeeds although it does not exist; the failure comes only when
    // startRequest uses the post.
    ASSERT_EQ(addPostDiskFile(post, "f", scratchPath("no-such-file").c_str(), "f", "t/t"), 1);
    EXPECT_EQ(startRequest(nullptr, nullptr, nullptr, 0, nullptr, 0, 0, nullptr, nullptr, nullptr), RequestNotStarted);
    EXPECT_EQ(startRequest("", nullptr, nullptr, 0, nullptr, 0, 0, nullptr, nullptr, nullptr), RequestNotStarted);
    EXPECT_EQ(startRequest("http://a/", nullptr, nullptr, -1, nullptr, 0, 0, nullptr, nullptr, nullptr),
              RequestNotStarted);
    EXPECT_EQ(startRequest("http://a/", nullptr, buffer, 0, nullptr, 0, 0, nullptr, nullptr, nullptr),
              RequestNotStarted);
    EXPECT_EQ(startRequest("http://a/", nullptr, nullptr, 0, post, 0, 0, nullptr, nullptr, nullptr),
              RequestNotStarted);
    freePost(post);
    EXPECT_EQ(saveRequestToFile("http://a/", "", nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr),
              RequestNotStarted);
    std::string unreachable = scratchPath("no-such-folder") + "/file";
    EXPECT_EQ(saveRequestToFile("http://a/", unreachable.c_str(), nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr),
              RequestNotStarted);
    EXPECT_EQ(testingActiveRequests(), 0);
    httpCleanup();
}

TEST(RequestTable, NamedHostsAreLookedUpAndACancelledLookupLeavesNothing)
{
    // outstanding() counts allocations not yet released; every check below expects it to fall back
    // to zero.
    AllocationFaults faults;
    httpStartup();
    ScriptedServer server({replyAndClose(okReply)});
    Outcome named = fetch("http://localhost:" + std::to_string(server.port()) + "/");
    EXPECT_EQ(named.result, Ok);
    EXPECT_TRUE(reached(named, AwaitHost));

    // Cancelled at once or a little later, the lookup may be running or done:
    // either way no callback runs and its job is freed by one side. (A lookup
    // done within the first pass lets the request connect to a server that
    // never answers.)
    ScriptedServer silent({silentServer()});
    std::string silentUrl = "http://localhost:" + std::to_string(silent.port()) + "/";
    // Odd attempts sleep 1 ms before cancelling, so some cancels land while the lookup runs and
    // some after it is done.
    for (int attempt = 0; attempt < 20; ++attempt) {
        Outcome outcome;
        HttpRequestId id = startRecordedGet(silentUrl, outcome);
        // A single pass must already report AwaitHost, which the next assertion depends on.
        thinkRequests();
        ASSERT_TRUE(reached(outcome, AwaitHost));
        if (attempt % 2)
            sleepMs(1);
        cancelRequest(id);
        EXPECT_EQ(outcome.completions, 0);
    }
    httpCleanup();
    // Polled rather than checked once, since a lookup still running when cancelled may free its
    // job on its own side after httpCleanup returns.
    EXPECT_TRUE(waitUntil([&] { return faults.outstanding() == 0; }, 5000)) << faults.outstanding();
}

TEST(RequestTable, CallbacksMayStartAndCancelOtherRequests)
{
    httpStartup();
    // repeatLast lets the same okReply script answer both /first and /second.
    ScriptedServer server({replyAndClose(okReply)}, true);
    ScriptedServer silent({silentServer()});
    // Passed as the callback parameter, because the lambdas have no captures and so convert to
    // plain function pointers.
    struct Chain {
        Outcome first, second, silent;
        std::string secondUrl;
    } chain;
    chain.secondUrl = server.url("/second");
    startSilent(silent, chain.silent);
    auto onFirstDone = [](HttpRequestId id, HttpResult result, char* body, int64_t length, void* param) {
        Chain* links = static_cast<Chain*>(param);
        recordCompletion(id, result, body, length, &links->first);
        startRecordedGet(links->secondUrl, links->second);
        // Uses the id startRecordedGet left in the silent request's Outcome, cancelling it from
        // inside another request's completion.
        cancelRequest(links->silent.id);
        return 1;
    };
    startRequest(server.url("/first").c_str(), nullptr, nullptr, 0, nullptr, 0, 0, nullptr, onFirstDone, &chain);
    ASSERT_TRUE(pollUntil([&] { return chain.second.completions > 0; }));
    EXPECT_EQ(chain.first.result, Ok);
    EXPECT_EQ(chain.second.result, Ok);
    EXPECT_EQ(chain.second.body, "ok");
    EXPECT_EQ(chain.silent.completions, 0);
    // Zero active means the first and second requests both finished and the silent one was removed
    // by the cancel.
    EXPECT_EQ(testingActiveRequests(), 0);
    httpCleanup();
}

TEST(RequestTable, CleanupWithRequestsRunningCallsNoCallbackAndFreesAll)
{
    AllocationFaults faults;
    httpStartup();
    // Two silent scripts, one per connection, so both requests reach AwaitReply and are still
    // waiting when cleanup runs.
    ScriptedServer silent({silentServer(), silentServer()});
    Outcome first, second;
    startSilent(silent, first);
    startSilent(silent, second);
    ASSERT_TRUE(pollUntil([&] { return reached(first, AwaitReply) && reached(second, AwaitReply); }));
    httpCleanup();
    EXPECT_EQ(first.completions + second.completions, 0);
    EXPECT_EQ(faults.outstanding(), 0);
}

TEST(RequestTable, BlockingRequestReturnsZeroOnceItsCallbackHasRun)
{
    httpStartup();
    ScriptedServer server({replyAndClose(okReply)});
    Outcome outcome;
    // The seventh argument, 1, makes startRequest block until the request has ended and its
    // completion has run.
    HttpRequestId id = startRequest(server.url().c_str(), nullptr, nullptr, 0, nullptr, 0, 1, &recordProgress,
                                    &recordCompletion, &outcome);
    EXPECT_EQ(id, 0);
    EXPECT_EQ(outcome.completions, 1);
    EXPECT_EQ(outcome.body, "ok");
    EXPECT_EQ(testingActiveRequests(), 0);
    httpCleanup();
}

TEST(RequestTable, BodyKeptByTheCallerOutlivesItsRequest)
{
    AllocationFaults faults;
    httpStartup();
    ScriptedServer server({replyAndClose(okReply)});
    Outcome outcome;
    // recordCompletion then returns 0, keeping the body; it outlives httpCleanup as the one
    // outstanding allocation until release.
    outcome.keepBody = 0;
    startRecordedGet(server.url(), outcome);
    ASSERT_TRUE(pollUntil([&] { return outcome.completions > 0; }));
    httpCleanup();
    ASSERT_NE(outcome.keptBody, nullptr);
    EXPECT_STREQ(outcome.keptBody, "ok");
    EXPECT_EQ(faults.outstanding(), 1);
    release(outcome.keptBody);
    EXPECT_EQ(faults.outstanding(), 0);
}

TEST(RequestTable, CallersBufferTakesWhatFitsAndReportsTheRest)
{
    httpStartup();
    std::string reply = "HTTP/1.1 200 OK\r\nContent-Length: 16\r\n\r\nabcdefghijklmnop";
    // The head is 39 bytes, so cutting at 55 - 12 = 43 sends the head and "abcd", then holds the
    // other 12 bytes behind a gate.
    ScriptedServer server({replyThroughGates(reply, {reply.size() - 12})});
    char buffer[8];
    Outcome outcome;
    startRequest(server.url().c_str(), nullptr, buffer, sizeof buffer, nullptr, 0, 0, &recordProgress,
                 &recordCompletion, &outcome);
    // Waiting for the first data piece makes sure "abcd" is in the buffer before the rest is
    // released.
    ASSERT_TRUE(pollUntil([&] { return outcome.pieces.size() == 1; }));
    server.openGate();
    ASSERT_TRUE(pollUntil([&] { return outcome.completions > 0; }));
    EXPECT_EQ(outcome.result, UserBufferFull);
    EXPECT_STREQ(buffer, "abcd");
    // The 12 further bytes would need 16 bytes plus a NUL in an 8-byte buffer, so the buffer keeps
    // only "abcd", the result is UserBufferFull and the length stays 4.
    EXPECT_EQ(outcome.length, 4); // only what the buffer holds
    httpCleanup();
}

TEST(RequestTable, CallbackReenteringThinkRequestsDoesNotRerunItsRequest)
{
    httpStartup();
    std::string reply = "HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\nabcdef";
    // "abc" arrives first and "def" follows after 20 ms, so the progress callback runs with data
    // more than once.
    ScriptedServer server({replyInPieces(reply, {reply.size() - 3}, 20)});
    struct Reentry {
        Outcome outcome;
        bool inside = false;
        int nested = 0;
    } reentry;
    auto onProgress = [](HttpRequestId id, HttpState state, const char* data, int64_t length, int64_t received,
                         int64_t total, void* param) {
        Reentry* record = static_cast<Reentry*>(param);
        // Any progress call made during the nested thinkRequests is counted as nested and not
        // recorded; the test needs it to stay zero.
        if (record->inside) {
            ++record->nested;
            return;
        }
        recordProgress(id, state, data, length, received, total, &record->outcome);
        record->inside = true;
        thinkRequests();
        record->inside = false;
    };
    auto onDone = [](HttpRequestId id, HttpResult result, char* body, int64_t length, void* param) {
        return recordCompletion(id, result, body, length, &static_cast<Reentry*>(param)->outcome);
    };
    startRequest(server.url().c_str(), nullptr, nullptr, 0, nullptr, 0, 0, onProgress, onDone, &reentry);
    ASSERT_TRUE(pollUntil([&] { return reentry.outcome.completions > 0; }));
    EXPECT_EQ(reentry.nested, 0);
    EXPECT_EQ(reentry.outcome.result, Ok);
    EXPECT_EQ(reentry.outcome.body, "abcdef");
    httpCleanup();
}

// A callback must not end its own request or the library; if one does
// anyway, nothing freed is used afterwards and nothing is left behind.
TEST(RequestTable, CallbacksThatEndTheirOwnRequestOrTheLibraryLeaveNothingBehind)
{
    AllocationFaults faults;
    ScriptedServer server({replyAndClose("HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nabcd")}, true);
    ScriptedServer silent({silentServer()});

    // On its first data piece the callback counts it and cancels its own request; the completion
    // must then never run.
    auto cancelOwn = [](HttpRequestId id, HttpState, const char* data, int64_t, int64_t, int64_t, void* param) {
        if (data) {
            ++*static_cast<int*>(param);
            cancelRequest(id);
        }
    };
    auto neverCalled = [](HttpRequestId, HttpResult, char*, int64_t, void*) {
        ADD_FAILURE() << "completion of an ended request";
        return 1;
    };
    int pieces = 0;
    httpStartup();
    startRequest(server.url().c_str(), nullptr, nullptr, 0, nullptr, 0, 0, cancelOwn, neverCalled, &pieces);
    ASSERT_TRUE(pollUntil([&] { return testingActiveRequests() == 0; }));
    // One piece only: after the cancel no further progress call reaches the callback.
    EXPECT_EQ(pieces, 1);
    httpCleanup();
    EXPECT_EQ(faults.outstanding(), 0);

    // Ends the whole library from inside a progress callback while a silent bystander request is
    // still open.
    auto cleanUpLibrary = [](HttpRequestId, HttpState, const char* data, int64_t, int64_t, int64_t, void*) {
        if (data)
            httpCleanup();
    };
    httpStartup();
    Outcome bystander;
    startSilent(silent, bystander);
    startRequest(server.url().c_str(), nullptr, nullptr, 0, nullptr, 0, 0, cleanUpLibrary, neverCalled, nullptr);
    // Polled because the library is gone only once the callback has run inside thinkRequests.
    ASSERT_TRUE(pollUntil([&] { return testingStartupCount() == 0 && testingRequestSlots() == 0; }));
    EXPECT_EQ(bystander.completions, 0);
    EXPECT_EQ(faults.outstanding(), 0);

    // The library starts again on the next request.
    EXPECT_EQ(fetch(server.url()).result, Ok);
    httpCleanup();
    EXPECT_EQ(faults.outstanding(), 0);
}
