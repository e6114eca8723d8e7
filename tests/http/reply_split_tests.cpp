// Where a reply is cut, and how it is split, must not make a request end Ok
// with anything but its whole body: a server that closes after every possible
// number of bytes, and header blocks whose end depends on what has arrived.
#include "core/config.h"
#include "tests/http/request_driver.h"
#include "tests/http/scripted_server.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using namespace orvan;

namespace {

const std::string Body = "0123456789";

struct SweepCase {
    const char* name;
    std::string reply; // the final reply (after the redirect, when there is one)
    // Offset in the final reply from which its body is complete.
    size_t completeAt;
    bool redirectFirst;
};

std::string contentLengthReply()
{
    return "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n" + Body;
}

std::string chunkedReply()
{
    return "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4\r\n0123\r\n6;x=y\r\n456789\r\n0\r\n\r\n";
}

// A relative redirect: the next connection goes to the same server, which
// serves its scripts in order.
const std::string RedirectReply = "HTTP/1.1 302 Found\r\nLocation: /final\r\nContent-Length: 0\r\n\r\n";

// The offsets at which to close. Every one natively; under Wine, where each
// connection costs far more, the edges and a few inside.
std::set<size_t> closingPoints(size_t length)
{
    std::set<size_t> points;
    if (!ORVAN_WINDOWS) {
        for (size_t n = 0; n <= length; ++n)
            points.insert(n);
        return points;
    }
    for (size_t n : {size_t(0), size_t(1), length / 3, length / 2, length - 2, length - 1, length})
        points.insert(n);
    return points;
}

// The whole stream: the redirect, when there is one, and the final reply.
std::string streamOf(const SweepCase& sweep)
{
    return sweep.redirectFirst ? RedirectReply + sweep.reply : sweep.reply;
}

// Fetches the reply chain with the server closing after `cut` bytes of it.
Outcome fetchCut(const SweepCase& sweep, size_t cut)
{
    std::string stream = streamOf(sweep);
    std::vector<ConnectionScript> scripts;
    if (sweep.redirectFirst) {
        size_t redirectCut = cut < RedirectReply.size() ? cut : RedirectReply.size();
        scripts.push_back(replyAndClose(RedirectReply.substr(0, redirectCut)));
        scripts.push_back(replyAndClose(sweep.reply.substr(0, cut - redirectCut)));
    } else {
        scripts.push_back(replyAndClose(stream.substr(0, cut)));
    }
    ScriptedServer server(scripts);
    return fetch(server.url("/start"));
}

TEST(ReplyCutShort, NeverOkUnlessTheBodyIsComplete)
{
    const std::string interim = "HTTP/1.1 100 Continue\r\n\r\n";
    const SweepCase cases[] = {
        {"content length", contentLengthReply(), contentLengthReply().size(), false},
        // The zero-size chunk ends the body; the final line break may be cut.
        {"chunked", chunkedReply(), chunkedReply().find("\r\n0\r\n") + 5, false},
        {"interim then final", interim + contentLengthReply(), interim.size() + contentLengthReply().size(), false},
        {"redirect then final", contentLengthReply(), contentLengthReply().size(), true},
    };
    httpStartup();
    for (const SweepCase& sweep : cases) {
        size_t streamLength = streamOf(sweep).size();
        size_t finalStart = streamLength - sweep.reply.size();
        for (size_t cut : closingPoints(streamLength)) {
            SCOPED_TRACE(std::string(sweep.name) + ", closed after " + std::to_string(cut) + " of " +
                         std::to_string(streamLength) + " bytes");
            Outcome outcome = fetchCut(sweep, cut);
            ASSERT_EQ(outcome.completions, 1);
            if (cut == streamLength) {
                EXPECT_EQ(outcome.result, Ok);
            }
            if (outcome.result == Ok) {
                EXPECT_GE(cut, finalStart + sweep.completeAt);
                EXPECT_EQ(outcome.body, Body);
                EXPECT_EQ(outcome.length, int64_t(Body.size()));
            }
        }
    }
    httpCleanup();
}

// The header block ends at its first blank line, "\n\n" or "\r\n\r\n"; what
// comes after is the body, however the reply arrives.
TEST(ReplySplit, HeaderBlockEndsAtTheFirstBlankLine)
{
    const std::string head = "HTTP/1.1 200 OK\r\nServer: s\n\n";
    const std::string body = "body\r\n\r\nmore";
    const std::string reply = head + body;
    ScriptedServer server({replyAndClose(reply), replyInPieces(reply, {head.size() + 2}, 100),
                           replyInPieces(reply, {head.size() - 1}, 100)});
    for (int run = 0; run < 3; ++run) {
        Outcome outcome = fetch(server.url());
        EXPECT_EQ(outcome.result, Ok) << "run " << run;
        EXPECT_EQ(outcome.body, body) << "run " << run;
    }
}

} // namespace
