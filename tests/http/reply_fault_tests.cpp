// Replies that must not end Ok, and replies that must: bodies cut short or
// framed wrongly, failures that arrive in the same receive as the close,
// both body-length headers at once, interim replies without end, memory
// bodies too large to hold. A request ends Ok only when its body is complete,
// and its outcome is the same however the reply is split into receives.
#include "core/allocator.h"
#include "http/http.h"
#include "tests/http/file_size_limit.h"
#include "tests/http/request_driver.h"
#include "tests/http/scripted_server.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

using namespace orvan;

namespace {

class ReplyFaults : public ::testing::Test {
protected:
    void SetUp() override { httpStartup(); }
    void TearDown() override { httpCleanup(); }
};

std::string chunk(const std::string& data)
{
    char size[16];
    snprintf(size, sizeof size, "%zx", data.size());
    return size + std::string("\r\n") + data + "\r\n";
}

// Where the body goes: memory that grows, the caller's buffer of
// `bufferSize` bytes, or a file while writes beyond `fileSizeLimit` fail.
struct Target {
    int bufferSize = 0;
    long fileSizeLimit = 0;
};
const Target toMemory{};

// How the reply reaches the client.
enum class Delivery {
    // Everything, and the close, before the client reads a byte: the whole
    // reply lands in one receive and the next one sees the close.
    WholeWithClose,
    // A few bytes at a time, then the close.
    InPieces,
};

const char* deliveryName(Delivery delivery)
{
    return delivery == Delivery::WholeWithClose ? "whole, with the close" : "in pieces";
}

ConnectionScript scriptFor(const std::string& reply, Delivery delivery)
{
    if (delivery == Delivery::InPieces) {
        std::vector<size_t> cuts;
        for (size_t at = 3; at < reply.size(); at += 3)
            cuts.push_back(at);
        return replyInPieces(reply, cuts, 1);
    }
    // The server waits at the gate until the test lets it send.
    ConnectionScript script;
    script.pieces = {ReplyPiece{"", 0, true}, ReplyPiece{reply, 0}};
    return script;
}

struct Fetched {
    Outcome outcome;
    std::string saved; // the save file's bytes, or "<missing>"
};

Fetched fetchDelivered(const std::string& reply, Delivery delivery, const Target& target)
{
    ScriptedServer server({scriptFor(reply, delivery)});
    Fetched fetched;
    Outcome& outcome = fetched.outcome;
    std::vector<char> buffer(size_t(target.bufferSize) + 1);
    std::string file = scratchPath("body");
    if (target.fileSizeLimit) {
        outcome.id = saveRequestToFile(server.url().c_str(), file.c_str(), nullptr, nullptr, 0, 0, &recordProgress,
                                       &recordCompletion, &outcome);
    } else {
        outcome.id = startRequest(server.url().c_str(), nullptr, target.bufferSize ? buffer.data() : nullptr,
                                  target.bufferSize, nullptr, 0, 0, &recordProgress, &recordCompletion, &outcome);
    }
    EXPECT_NE(outcome.id, RequestNotStarted);
    if (delivery == Delivery::WholeWithClose) {
        EXPECT_TRUE(pollUntil([&] { return server.requests().size() == 1; }));
        server.openGate();
        // Not polled meanwhile: the client reads nothing before the close.
        uint32_t start = millisecondTicks();
        while (server.connectionsClosed() == 0 && millisecondTicks() - start < 5000)
            sleepMs(1);
    }
    EXPECT_TRUE(pollUntil([&] { return outcome.completions > 0; }));
    if (target.fileSizeLimit) {
        fetched.saved = readWholeFile(file);
        remove(file.c_str());
    }
    return fetched;
}

struct BodyCase {
    const char* name;
    std::string reply;
    Target target;
    HttpResult result;
    std::string body; // in memory or in the caller's buffer; the saved file's bytes for a file
};

std::vector<BodyCase> bodyCases()
{
    const std::string a64(64, 'a'), b64(64, 'b'), a200(200, 'a'), b200(200, 'b');
    return {
        {"complete chunked body", chunkedHead() + chunk("hello") + chunk(" world") + "0\r\n\r\n", toMemory, Ok,
         "hello world"},
        {"close-delimited body", okHead + "Server: x\r\n\r\nhello", toMemory, Ok, "hello"},
        {"bad chunk-size line after a good chunk", chunkedHead() + chunk("hello") + "ZZ\r\n", toMemory,
         MalformedReply, "hello"},
        {"chunked body without its last chunk", chunkedHead() + chunk("hello"), toMemory, BodyTruncated, "hello"},
        {"Content-Length body cut short", okHead + "Content-Length: 10\r\n\r\nhel", toMemory, BodyTruncated, "hel"},
        {"second chunk beyond the caller's buffer", chunkedHead() + chunk(a64) + chunk(b64) + "0\r\n\r\n",
         Target{97, 0}, UserBufferFull, a64},
        {"second chunk beyond the file-size limit", chunkedHead() + chunk(a200) + chunk(b200) + "0\r\n\r\n",
         Target{0, 300}, FileWriteError, "<missing>"},
        {"chunked body to a file", chunkedHead() + chunk(a200) + chunk(b200) + "0\r\n\r\n", Target{0, 1000}, Ok,
         a200 + b200},
    };
}

// Rows of framing, each also run through both deliveries.
struct FramingCase {
    const char* name;
    std::string reply;
    HttpResult result;
    std::string body;
};

std::vector<FramingCase> framingCases()
{
    const std::string helloWorld = chunk("hello") + chunk(" world") + "0\r\n\r\n";
    const std::string chunkedBoth = "Transfer-Encoding: chunked\r\n";
    return {
        // Transfer-Encoding chunked wins over Content-Length, whatever its value.
        {"chunked with a shorter Content-Length", okHead + "Content-Length: 3\r\n" + chunkedBoth + "\r\n" + helloWorld,
         Ok, "hello world"},
        {"chunked with a longer Content-Length", okHead + chunkedBoth + "Content-Length: 100\r\n\r\n" + helloWorld, Ok,
         "hello world"},
        {"chunked with Content-Length 0", okHead + "Content-Length: 0\r\n" + chunkedBoth + "\r\n" + helloWorld, Ok,
         "hello world"},
        {"chunked with a Content-Length that is no number",
         okHead + "Content-Length: abc\r\n" + chunkedBoth + "\r\n" + helloWorld, Ok, "hello world"},
        // Content-Length must be a plain decimal number.
        {"Content-Length abc", okHead + "Content-Length: abc\r\n\r\nhello", MalformedReply, ""},
        {"Content-Length -5", okHead + "Content-Length: -5\r\n\r\nhello", MalformedReply, ""},
        {"Content-Length 5x", okHead + "Content-Length: 5x\r\n\r\nhello", MalformedReply, ""},
        {"Content-Length without a value", okHead + "Content-Length:\r\n\r\nhello", MalformedReply, ""},
        {"Content-Length with blanks around it", okHead + "Content-Length: \t5 \t\r\n\r\nhello", Ok, "hello"},
        // The header block ends at its first empty line, whatever its form.
        {"an LF blank line before a CRLF blank line", okHead + "Server: s\n\nbody\r\n\r\nmore", Ok,
         "body\r\n\r\nmore"},
        {"a CRLF blank line before an LF blank line", okHead + "Server: s\r\n\r\nbody\n\nmore", Ok,
         "body\n\nmore"},
        {"no header lines, then an LF", okHead + "\nbody", Ok, "body"},
        // A NUL would hide the header lines after it from every search.
        {"NUL inside the header block", okHead + "X-A: b" + std::string(1, '\0') + "c\r\nContent-Length: 3\r\n\r\nhello",
         MalformedReply, ""},
        // Chunk-size lines: leading zeros are not significant; at most 8
        // significant hex digits; nothing but blanks around the digits
        // before the line end or a ";" extension.
        {"chunk size with ten leading zeros", chunkedHead() + "00000000005\r\nhello\r\n0\r\n\r\n", Ok, "hello"},
        {"chunk size with thirty leading zeros",
         chunkedHead() + std::string(30, '0') + "5\r\nhello\r\n" + std::string(30, '0') + "\r\n\r\n", Ok, "hello"},
        {"chunk size of nine significant digits", chunkedHead() + "100000005\r\nhello\r\n0\r\n\r\n", MalformedReply,
         ""},
        {"chunk size 0x5", chunkedHead() + "0x5\r\nhello\r\n0\r\n\r\n", MalformedReply, ""},
        {"chunk size followed by a second number", chunkedHead() + "5 5\r\nhello\r\n0\r\n\r\n", MalformedReply, ""},
        {"chunk size with blanks around it", chunkedHead() + " \t5 \t\r\nhello\r\n0\r\n\r\n", Ok, "hello"},
        {"chunk size, blank and extension", chunkedHead() + "5 ;x=y\r\nhello\r\n0;z\r\n\r\n", Ok, "hello"},
        {"chunk data longer than its size", chunkedHead() + "5\r\nhelloEXTRA\r\n0\r\n\r\n", MalformedReply, "hello"},
    };
}

} // namespace

TEST_F(ReplyFaults, OkOnlyForACompleteBodyHoweverTheReplyArrives)
{
    for (const BodyCase& row : bodyCases()) {
        for (Delivery delivery : {Delivery::WholeWithClose, Delivery::InPieces}) {
            SCOPED_TRACE(std::string(row.name) + ", " + deliveryName(delivery));
            FileSizeLimit limit(row.target.fileSizeLimit ? row.target.fileSizeLimit : 1L << 30);
            if (row.target.fileSizeLimit && !limit.active()) {
                // No per-process file-size limit here (Windows).
                continue;
            }
            Fetched fetched = fetchDelivered(row.reply, delivery, row.target);
            EXPECT_EQ(fetched.outcome.completions, 1);
            EXPECT_EQ(fetched.outcome.result, row.result);
            if (row.target.fileSizeLimit) {
                EXPECT_EQ(fetched.saved, row.body);
            } else if (row.result == UserBufferFull) {
                // The caller's buffer holds the pieces received whole before
                // the one that did not fit: at least the first chunk when
                // each chunk comes whole, more when they come in pieces.
                const std::string& body = fetched.outcome.body;
                EXPECT_EQ(body.substr(0, row.body.size()), row.body);
                EXPECT_LT(body.size(), size_t(row.target.bufferSize));
                EXPECT_EQ(fetched.outcome.length, int64_t(body.size()));
                if (delivery == Delivery::WholeWithClose) {
                    EXPECT_EQ(body, row.body);
                }
            } else {
                EXPECT_EQ(fetched.outcome.body, row.body);
                EXPECT_EQ(fetched.outcome.length, int64_t(row.body.size()));
            }
        }
    }
}

TEST_F(ReplyFaults, FramingIsReadStrictlyAndTheSameHoweverSplit)
{
    for (const FramingCase& row : framingCases()) {
        for (Delivery delivery : {Delivery::WholeWithClose, Delivery::InPieces}) {
            SCOPED_TRACE(std::string(row.name) + ", " + deliveryName(delivery));
            Fetched fetched = fetchDelivered(row.reply, delivery, toMemory);
            EXPECT_EQ(fetched.outcome.result, row.result);
            EXPECT_EQ(fetched.outcome.body, row.body);
        }
    }
}

namespace {

std::string interimReplies(size_t count)
{
    std::string replies;
    for (size_t i = 0; i < count; ++i)
        replies += "HTTP/1.1 100 Continue\r\n\r\n";
    return replies;
}

// Polls a started request to its end; the passes made from the first one
// that reads the status line on.
int passesReadingReplies(Outcome& outcome)
{
    int passes = 0;
    EXPECT_TRUE(pollUntil([&] {
        bool reading = !outcome.states.empty() && outcome.states.back() >= ReadStatus;
        passes += reading;
        return outcome.completions > 0;
    }));
    return passes;
}

} // namespace

TEST_F(ReplyFaults, InterimRepliesCountAgainstTheHeadCap)
{
    // 200 KB of interim replies and no final one: past 64 KiB of reply head
    // the request ends.
    ConnectionScript endless = replyAndClose(interimReplies(8000));
    endless.holdOpen = true;
    ScriptedServer server({endless});
    Outcome outcome;
    startRecordedGet(server.url(), outcome);
    passesReadingReplies(outcome);
    EXPECT_EQ(outcome.result, MalformedReply);

    // Below the cap they are dropped, and those that arrived together are
    // dropped in the same pass: 1,000 of them take a few passes, not 1,000.
    ConnectionScript many = replyAndClose(interimReplies(1000) + okHead + "Content-Length: 2\r\n\r\nok");
    many.holdOpen = true;
    ScriptedServer manyServer({many});
    Outcome manyOutcome;
    startRecordedGet(manyServer.url(), manyOutcome);
    EXPECT_LT(passesReadingReplies(manyOutcome), 200);
    EXPECT_EQ(manyOutcome.result, Ok);
    EXPECT_EQ(manyOutcome.body, "ok");
}

namespace {

// Hooks that refuse any block above `sizeCap` bytes and count the
// reallocations above 64 KiB (only a body buffer grows that far here).
size_t sizeCap = 0;
int largeReallocations = 0;

void* cappedAllocate(size_t size)
{
    return size > sizeCap ? nullptr : defaultAllocatorHooks().allocateHook(size);
}

void* cappedReallocate(void* memory, size_t size)
{
    if (size > 64 * 1024)
        ++largeReallocations;
    return size > sizeCap ? nullptr : defaultAllocatorHooks().reallocateHook(memory, size);
}

class CappedMemory {
public:
    explicit CappedMemory(size_t cap)
    {
        sizeCap = cap;
        largeReallocations = 0;
        allocatorHooks().allocateHook = &cappedAllocate;
        allocatorHooks().reallocateHook = &cappedReallocate;
    }
    ~CappedMemory() { allocatorHooks() = defaultAllocatorHooks(); }
};

// The head, then the first `sent` body bytes; the connection stays open.
Outcome fetchHeldOpen(const std::string& head, size_t sent)
{
    ConnectionScript script = replyAndClose(head + std::string(sent, 'x'));
    script.holdOpen = true;
    ScriptedServer server({script});
    return fetch(server.url());
}

} // namespace

TEST_F(ReplyFaults, AMemoryBodyReservesItsContentLengthOnceOrFailsAtOnce)
{
    {
        CappedMemory memory(size_t(1) << 30);
        const std::string body(1000000, 'b');
        const std::string head = okHead + "Content-Length: 1000000\r\n\r\n";
        std::vector<size_t> cuts;
        for (size_t at = 1000; at < body.size(); at += 70000)
            cuts.push_back(head.size() + at);
        ScriptedServer server({replyInPieces(head + body, cuts, 1)});
        Outcome outcome = fetch(server.url());
        EXPECT_EQ(outcome.result, Ok);
        EXPECT_EQ(outcome.body, body);
        EXPECT_EQ(largeReallocations, 1);
    }
    {
        // Beyond what any memory body can hold, or what the allocator gives:
        // NoMemory before the rest of the body has come.
        EXPECT_EQ(fetchHeldOpen(okHead + "Content-Length: 3000000000\r\n\r\n", 10).result, NoMemory);
        CappedMemory memory(1 << 20);
        EXPECT_EQ(fetchHeldOpen(okHead + "Content-Length: 10000000\r\n\r\n", 10).result, NoMemory);
    }
}
