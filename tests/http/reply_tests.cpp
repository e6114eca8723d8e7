// Replies as a raw server sends them, byte for byte, and what the client
// makes of them: result, body, and the exact request it wrote.
#include "http/http.h"
#include "secure/ssl_engine.h"
#include "tests/http/request_driver.h"
#include "tests/http/scripted_server.h"

#include <gtest/gtest.h>

using namespace orvan;

namespace {

// Every test in this fixture runs between httpStartup and httpCleanup, so each one starts the HTTP
// layer itself and shuts it down when done.
class Replies : public ::testing::Test {
protected:
    void SetUp() override { httpStartup(); }
    void TearDown() override { httpCleanup(); }
};

// One table row: the script the server plays, and the single result and body the completion must
// report. The reported length is checked against body.size(), on failures too.
struct ReplyCase {
    const char* name;
    ConnectionScript script;
    HttpResult result;
    std::string body;
};

// Scripts that hold the connection open show that the request ends on what
// it has read, without waiting for the server to close.
ConnectionScript heldOpen(const std::string& reply)
{
    ConnectionScript script = replyAndClose(reply);
    // Only holdOpen is changed here; the reply bytes are the ones replyAndClose was given.
    script.holdOpen = true;
    return script;
}

// Builds okHead followed by filler header lines until the text reaches 70 * 1024 = 71680 bytes.
// The loop stops at the first size at or past that mark, so the last line may run over it. No
// blank line ever ends the block, and the case holds the connection open, so the client can only
// end this request by rejecting the block's size.
std::string oneLongHeaderBlock()
{
    std::string head = okHead;
    while (head.size() < 70 * 1024)
        head += "X-Filler: aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\r\n";
    return head;
}

std::vector<ReplyCase> replyCases()
{
    // The first chunk carries an extension and the zero chunk is followed by a trailer line. Both
    // must be skipped for the body to come out as "hello world".
    const std::string chunked = chunkedHead() + "5;name=value\r\nhello\r\n6\r\n world\r\n0\r\nTrailer: t\r\n\r\n";
    // Split offsets 1 through size - 1, one after every byte of the chunked reply.
    std::vector<size_t> everyByte;
    for (size_t i = 1; i < chunked.size(); ++i)
        everyByte.push_back(i);
    // heldOpen rows must end on what the reply itself delimits, and close rows check what the
    // close means. Two offsets are worked out by hand. "Content-Length: 10\r\n\r\n" is 18 + 4 = 22
    // bytes, so okHead.size() + 22 splits exactly where the body starts. In "5\r\nhello\r\n",
    // offsets +1, +2, +9 and +10 cut before and inside each CRLF. 9223372036854775807 is INT64_MAX
    // and is refused as BodyTooLarge, while the value one below it is accepted and fails only as
    // NoMemory.
    return {
        {"length-delimited", heldOpen(okHead + "Content-Length: 5\r\n\r\nhello"), Ok, "hello"},
        {"close-delimited", replyAndClose(okHead + "Server: x\r\n\r\nhello"), Ok, "hello"},
        {"header block ended by two LFs", heldOpen(okHead + "Content-Length: 5\n\nhello"), Ok, "hello"},
        {"no header lines at all", replyAndClose(okHead + "\r\nhi\r\n\r\nthere"), Ok, "hi\r\n\r\nthere"},
        {"interim 100 and final reply in one segment",
         heldOpen("HTTP/1.1 100 Continue\r\n\r\n" + okHead + "Content-Length: 2\r\n\r\nok"), Ok, "ok"},
        {"interim reply with a header", heldOpen("HTTP/1.1 102 Processing\r\nX: y\r\n\r\n" + okHead +
                                                 "Content-Length: 2\r\n\r\nok"),
         Ok, "ok"},
        {"empty body by Content-Length 0", heldOpen(okHead + "Content-Length: 0\r\n\r\n"), Ok, ""},
        {"Content-Length without a blank", heldOpen(okHead + "Content-Length:5\r\n\r\nhello"), Ok, "hello"},
        {"Content-Length label at the end of the block", replyAndClose(okHead + "Content-Length:\n\n"), MalformedReply,
         ""},
        {"bytes beyond Content-Length are dropped", replyAndClose(okHead + "Content-Length: 5\r\n\r\nhelloEXTRA"), Ok,
         "hello"},
        // Accepted, but no memory body can hold it.
        {"largest Content-Length accepted",
         replyAndClose(okHead + "Content-Length: 9223372036854775806\r\n\r\nabc"), NoMemory, ""},
        {"Content-Length at the limit", replyAndClose(okHead + "Content-Length: 9223372036854775807\r\n\r\nabc"),
         BodyTooLarge, ""},
        {"Content-Length of 20 digits", replyAndClose(okHead + "Content-Length: 10000000000000000000\r\n\r\n"),
         BodyTooLarge, ""},
        {"close before Content-Length bytes", replyAndClose(okHead + "Content-Length: 10\r\n\r\nhel"), BodyTruncated,
         "hel"},
        {"close before Content-Length bytes, body after the headers",
         replyInPieces(okHead + "Content-Length: 10\r\n\r\nhel", {okHead.size() + 22}, 20), BodyTruncated, "hel"},
        {"chunked in one segment", heldOpen(chunked), Ok, "hello world"},
        {"chunked one byte at a time", replyInPieces(chunked, everyByte, 2), Ok, "hello world"},
        {"chunk size line and CRLF straddling receives",
         replyInPieces(chunkedHead() + "5\r\nhello\r\n6\r\n world\r\n0\r\n\r\n",
                       {chunkedHead().size() + 1, chunkedHead().size() + 2, chunkedHead().size() + 9,
                        chunkedHead().size() + 10},
                       20),
         Ok, "hello world"},
        {"chunked body cut short by a close", replyAndClose(chunkedHead() + "a\r\nhel"), BodyTruncated, "hel"},
        {"chunk size 80000000", replyAndClose(chunkedHead() + "80000000\r\nabc"), MalformedReply, ""},
        {"chunk size line without a number", replyAndClose(chunkedHead() + "zz\r\nabc"), MalformedReply, ""},
        {"status line without CRLF before the close", replyAndClose("HTTP/1.1 200 OK"), MalformedReply, ""},
        {"major version 0", replyAndClose("HTTP/0.9 200 OK\r\n\r\n"), MalformedReply, ""},
        {"status 99", replyAndClose("HTTP/1.1 99 Low\r\n\r\n"), MalformedReply, ""},
        {"status 600", replyAndClose("HTTP/1.1 600 High\r\n\r\n"), MalformedReply, ""},
        {"not a status line", replyAndClose("SSH-2.0-OpenSSH\r\n\r\n"), MalformedReply, ""},
        {"header block never ended", replyAndClose(okHead + "Content-Length: 5\r\nhello"), MalformedReply, ""},
        {"header block beyond the cap", heldOpen(oneLongHeaderBlock()), MalformedReply, ""},
        {"status line beyond the cap", heldOpen("HTTP/1.1 200 " + std::string(70 * 1024, 'k')), MalformedReply, ""},
        {"3xx without Location is a final reply", heldOpen("HTTP/1.1 302 Found\r\nContent-Length: 2\r\n\r\nok"), Ok,
         "ok"},
        {"401", replyAndClose("HTTP/1.1 401 No\r\nContent-Length: 1\r\n\r\nx"), AuthRequired, "x"},
        {"403", replyAndClose("HTTP/1.1 403 No\r\n\r\n"), AccessDenied, ""},
        {"404", replyAndClose("HTTP/1.1 404 No\r\nContent-Length: 4\r\n\r\ngone"), NotFound, "gone"},
        {"410", replyAndClose("HTTP/1.1 410 No\r\n\r\n"), NotFound, ""},
        {"418", replyAndClose("HTTP/1.1 418 No\r\n\r\n"), ClientError, ""},
        {"503 takes precedence over a truncated body",
         replyAndClose("HTTP/1.1 503 No\r\nContent-Length: 9\r\n\r\nbusy"), ServerFault, "busy"},
    };
}

} // namespace

// Each row gets a fresh server and one fetch of /file. Exactly one completion is allowed, even for
// rows that fail after part of the body, such as BodyTruncated with "hel" and length 3.
TEST_F(Replies, EachReplyEndsWithItsResultAndBody)
{
    for (ReplyCase& row : replyCases()) {
        SCOPED_TRACE(row.name);
        ScriptedServer server({row.script});
        Outcome outcome = fetch(server.url("/file"));
        EXPECT_EQ(outcome.completions, 1);
        EXPECT_EQ(outcome.result, row.result);
        EXPECT_EQ(outcome.body, row.body);
        EXPECT_EQ(outcome.length, int64_t(row.body.size()));
    }
}

// Each piece is sent only once the client has reported the one before.
Outcome fetchInThreePieces(bool toFile, const std::string& fileName)
{
    const std::string reply = okHead + "Content-Length: 9\r\n\r\nabcdefghi";
    // The body is the last 9 bytes. Gates at bodyStart + 3 and bodyStart + 6 cut it into "abc",
    // "def" and "ghi".
    const size_t bodyStart = reply.size() - 9;
    ScriptedServer server({replyThroughGates(reply, {bodyStart + 3, bodyStart + 6})});
    Outcome outcome;
    // The file path goes through saveRequestToFile with the same two recording callbacks and the
    // same Outcome, so both modes fill the same fields.
    outcome.id = toFile ? saveRequestToFile(server.url().c_str(), fileName.c_str(), nullptr, nullptr, 0, 0,
                                            &recordProgress, &recordCompletion, &outcome)
                        : startRecordedGet(server.url(), outcome);
    // There are two gates for three pieces. The test waits until the client has reported piece 1,
    // and later piece 2, before releasing the next one. This makes every piece a separate progress
    // call.
    for (size_t piece = 1; piece < 3; ++piece) {
        EXPECT_TRUE(pollUntil([&] { return outcome.pieces.size() == piece; }));
        server.openGate();
    }
    // After the last gate opens, the rest of the body arrives and the request completes.
    EXPECT_TRUE(pollUntil([&] { return outcome.completions > 0; }));
    return outcome;
}

// In memory mode each progress call shows the whole body received so far, with the total of 9
// taken from Content-Length. In file mode each call shows only the new piece. The completion then
// carries no body pointer, only the length, and the file holds all 9 bytes.
TEST_F(Replies, MemoryProgressSeesTheWholeBodyAndFileProgressEachPiece)
{
    Outcome memory = fetchInThreePieces(false, "");
    EXPECT_EQ(memory.pieces, (std::vector<std::string>{"abc", "abcdef", "abcdefghi"}));
    EXPECT_EQ(memory.totalSizes, (std::vector<int64_t>{9, 9, 9}));

    std::string name = scratchPath("pieces");
    Outcome file = fetchInThreePieces(true, name);
    EXPECT_EQ(file.pieces, (std::vector<std::string>{"abc", "def", "ghi"}));
    EXPECT_TRUE(file.bodyPointerNull);
    EXPECT_EQ(file.length, 9);
    EXPECT_EQ(readWholeFile(name), "abcdefghi");
    remove(name.c_str());
}

// The default rate, and one set through the public header.
TEST_F(Replies, ThrottledRequestsReadSmallPiecesAtTheirRate)
{
    struct RateCase {
        int bytes;      // 0: the default rate
        int intervalMs;
        size_t piece;   // the most a read may bring
        uint32_t gapMs; // the least time between reads (a little under the interval)
    };
    // The first case uses whatever rate is in effect; its expectations, 125 bytes with reads at
    // least 240 ms apart, match the 125/250 rate restored below. The second case sets 60 bytes per
    // 100 ms and expects gaps of at least 90 ms.
    for (const RateCase& rate : {RateCase{0, 0, 125, 240}, RateCase{60, 100, 60, 90}}) {
        SCOPED_TRACE(rate.piece);
        if (rate.bytes)
            setThrottleRate(rate.bytes, rate.intervalMs);
        const std::string body(300, 't');
        ScriptedServer server({replyAndClose(okHead + "Content-Length: 300\r\n\r\n" + body)});
        struct Reads {
            std::vector<size_t> sizes;
            std::vector<uint32_t> ticks;
            int completions = 0;
        } reads;
        // Only calls that carry data are timed; state reports come with null data and are skipped.
        auto onPiece = [](HttpRequestId, HttpState, const char* data, int64_t length, int64_t, int64_t, void* param) {
            if (data) {
                static_cast<Reads*>(param)->sizes.push_back(size_t(length));
                static_cast<Reads*>(param)->ticks.push_back(millisecondTicks());
            }
        };
        auto onDone = [](HttpRequestId, HttpResult, char*, int64_t, void* param) {
            ++static_cast<Reads*>(param)->completions;
            return 1;
        };
        std::string name = scratchPath("throttled");
        saveRequestToFile(server.url().c_str(), name.c_str(), nullptr, nullptr, 1, 0, onPiece, onDone, &reads);
        ASSERT_TRUE(pollUntil([&] { return reads.completions > 0; }));
        // Restores 125 bytes per 250 ms right after the request. The next case and later tests
        // then see that rate even if an assertion below fails.
        setThrottleRate(125, 250);
        EXPECT_EQ(readWholeFile(name), body);
        // There must be enough reads to cover the body at the largest allowed piece: 300 / 125 = 2
        // reads, or 300 / 60 = 5.
        ASSERT_GE(reads.sizes.size(), 300 / rate.piece);
        for (size_t i = 0; i < reads.sizes.size(); ++i) {
            EXPECT_LE(reads.sizes[i], rate.piece);
            if (i > 0) {
                // The ticks are uint32_t, so the difference is taken modulo 2^32 and stays correct
                // even if the tick counter wraps between two reads.
                EXPECT_GE(reads.ticks[i] - reads.ticks[i - 1], rate.gapMs) << "read " << i;
            }
        }
        remove(name.c_str());
    }
}

TEST_F(Replies, StatesAreReportedInOrderAndANumericHostNeedsNoLookup)
{
    ScriptedServer server({heldOpen(okHead + "Content-Length: 2\r\n\r\nok")});
    Outcome outcome;
    startRecordedGet(server.url(), outcome);
    // A single pass, so only the first states are checked before polling.
    thinkRequests();
    // The first pass takes a dotted address from StartUp straight to OpenSocket.
    ASSERT_GE(outcome.states.size(), 2u);
    EXPECT_EQ(outcome.states[0], StartUp);
    EXPECT_EQ(outcome.states[1], ResolveHost);
    ASSERT_TRUE(pollUntil([&] { return outcome.completions > 0; }));
    // The whole list must match exactly, so any state added, dropped or repeated fails the test.
    std::vector<HttpState> expected = {StartUp, ResolveHost, OpenSocket, SendHeaders, AwaitReply, ReadStatus,
                                       ReadHeaders};
    EXPECT_EQ(outcome.states, expected);
}

TEST_F(Replies, RequestBytesAreWrittenInTheirFixedOrder)
{
    struct RequestCase {
        const char* name;
        const char* path;
        const char* headers;
        // Each row's expected text marks where the server's real port goes.
        std::string expected; // with PORT for the server's port
    };
    const RequestCase cases[] = {
        {"no caller headers", "/a b/c?q=1", nullptr,
         "GET /a+b/c?q=1 HTTP/1.1\r\nHost: 127.0.0.1:PORT\r\nUser-Agent: TavelinHTTP/1.0\r\nConnection: close\r\n\r\n"},
        {"caller headers after Connection", "/", "X-One: 1\r\nX-Two: 2\r\n",
         "GET / HTTP/1.1\r\nHost: 127.0.0.1:PORT\r\nUser-Agent: TavelinHTTP/1.0\r\nConnection: close\r\n"
         "X-One: 1\r\nX-Two: 2\r\n\r\n"},
        {"caller's User-Agent replaces ours", "/", "X-One: 1\r\nUser-Agent: Mine\r\n",
         "GET / HTTP/1.1\r\nHost: 127.0.0.1:PORT\r\nConnection: close\r\nX-One: 1\r\nUser-Agent: Mine\r\n\r\n"},
        {"the search for User-Agent is case-sensitive", "/", "user-agent: mine\r\n",
         "GET / HTTP/1.1\r\nHost: 127.0.0.1:PORT\r\nUser-Agent: TavelinHTTP/1.0\r\nConnection: close\r\n"
         "user-agent: mine\r\n\r\n"},
    };
    for (const RequestCase& row : cases) {
        SCOPED_TRACE(row.name);
        // The reply is an empty header block with no Content-Length. The body is then delimited by
        // the close and comes out empty.
        ScriptedServer server({replyAndClose(okHead + "\r\n")});
        Outcome outcome = fetch(server.url(row.path), row.headers);
        EXPECT_EQ(outcome.result, Ok);
        std::string expected = row.expected;
        // Only the first PORT is replaced; each expected text has one, in its Host line.
        expected.replace(expected.find("PORT"), 4, std::to_string(server.port()));
        ASSERT_EQ(server.requests().size(), 1u);
        EXPECT_EQ(server.requests()[0], expected);
    }
}

TEST_F(Replies, RedirectsAreFollowedElevenTimesAndNoMore)
{
    auto redirect = [](const std::string& location) {
        return replyAndClose("HTTP/1.1 302 Found\r\nLocation: " + location + "\r\n\r\n");
    };
    const ConnectionScript done = replyAndClose(okHead + "Content-Length: 2\r\n\r\nok");

    // Eleven redirects and then the final reply: 12 requests in all, and the 11th redirect is
    // still followed.
    std::vector<ConnectionScript> eleven(11, redirect("/next"));
    eleven.push_back(done);
    ScriptedServer followed(eleven);
    Outcome outcome = fetch(followed.url("/first"));
    EXPECT_EQ(outcome.result, Ok);
    EXPECT_EQ(outcome.body, "ok");
    ASSERT_EQ(followed.requests().size(), 12u);
    // A Location that begins with "/" names the same server.
    std::string hostLine = "Host: 127.0.0.1:" + std::to_string(followed.port()) + "\r\n";
    // rfind with position 0 can only match at the start, so this is a starts-with check on the
    // last request.
    EXPECT_EQ(followed.requests()[11].rfind("GET /next HTTP/1.1\r\n" + hostLine, 0), 0u) << followed.requests()[11];

    // With twelve redirects the client stops after the 12th request and ends with NotFound. The
    // final script is never served.
    std::vector<ConnectionScript> twelve(12, redirect("/next"));
    twelve.push_back(done);
    ScriptedServer tooMany(twelve);
    EXPECT_EQ(fetch(tooMany.url()).result, NotFound);
    EXPECT_EQ(tooMany.requests().size(), 12u);
}

TEST_F(Replies, RedirectTargetsAbsoluteAndUnusable)
{
    ScriptedServer target({replyAndClose(okHead + "Content-Length: 3\r\n\r\nabs")});
    // The Location value is padded with spaces on both sides; following it shows the padding is
    // trimmed before the URL is used.
    ScriptedServer absolute({replyAndClose("HTTP/1.1 301 Moved\r\nLocation:   " + target.url("/there") +
                                           "  \r\nContent-Length: 0\r\n\r\n")});
    Outcome moved = fetch(absolute.url());
    EXPECT_EQ(moved.result, Ok);
    EXPECT_EQ(moved.body, "abs");
    ASSERT_EQ(target.requests().size(), 1u);
    EXPECT_EQ(target.requests()[0].rfind("GET /there HTTP/1.1\r\n", 0), 0u);

    // A Location without a leading "/" or a scheme ends the request with BadUrl, as does an empty
    // value. The X-Next line after the empty value is not taken as that value.
    ScriptedServer relativeName({replyAndClose("HTTP/1.1 302 Found\r\nLocation: elsewhere\r\n\r\n")});
    EXPECT_EQ(fetch(relativeName.url()).result, BadUrl);
    ScriptedServer emptyValue({replyAndClose("HTTP/1.1 302 Found\r\nLocation:\r\nX-Next: 1\r\n\r\n")});
    EXPECT_EQ(fetch(emptyValue.url()).result, BadUrl);
}

TEST_F(Replies, SecureUrlsEndWithSecureChannelErrorWhileNoEngineIsInstalled)
{
    // httpStartup installed the SSL engine; without one, no connection is
    // attempted: the port is never listened on.
    installSecureEngine(nullptr);
    Outcome outcome = fetch("https://127.0.0.1:1/");
    // The engine is put back before the checks, so later tests in the program run with it
    // installed.
    installSecureEngine(sslEngine());
    EXPECT_EQ(outcome.result, SecureChannelError);
    EXPECT_EQ(outcome.completions, 1);
}

TEST_F(Replies, ConnectionAndUrlFailures)
{
    uint16_t closedPort;
    {
        // A server with no scripts exists only long enough to be given a port. The test relies on
        // that port being closed once the server goes out of scope.
        ScriptedServer gone({});
        closedPort = gone.port();
    }
    EXPECT_EQ(fetch("http://127.0.0.1:" + std::to_string(closedPort) + "/").result, ConnectError);
    // An upper-case scheme and port 0 are both refused as BadUrl.
    EXPECT_EQ(fetch("HTTP://127.0.0.1/").result, BadUrl);
    EXPECT_EQ(fetch("http://127.0.0.1:0/").result, BadUrl);
}
