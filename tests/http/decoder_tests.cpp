// The pure pieces of the client: URL parsing, buffers, the request head and
// the chunked decoder, which must give the same result however its input is
// split.
#include "core/allocator.h"
#include "http/reply_parsing.h"
#include "http/request_table.h"
#include "http/request_writer.h"
#include "http/url.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace orvan;

namespace {

// One row of the URL table: the text, whether parseUrl accepts it, and for accepted rows the
// fields the request holds afterwards.
struct UrlCase {
    const char* url;
    bool parses;
    int secure;
    const char* host;
    uint16_t port;
    const char* path;
};

// Ports are read by their leading digits and kept modulo 65536, so :81abc gives 81 and :65537
// gives 1, while an empty port and ports coming to 0 or 65536 are refused; spaces in the path
// become '+', a ':' after the first '/' stays in the path, and only lower-case http and https
// followed by '//' are accepted.
const UrlCase urlCases[] = {
    {"http://example.org", true, 0, "example.org", 80, "/"},
    {"http://example.org:8080", true, 0, "example.org", 8080, "/"},
    {"http://example.org:8080/a/b?c=d#e", true, 0, "example.org", 8080, "/a/b?c=d#e"},
    {"https://example.org/a b c", true, 1, "example.org", 443, "/a+b+c"},
    {"https://example.org:8443", true, 1, "example.org", 8443, "/"},
    {"http://example.org/p:1/q", true, 0, "example.org", 80, "/p:1/q"},
    {"http://example.org:81abc/p", true, 0, "example.org", 81, "/p"},
    {"http://example.org:65537/", true, 0, "example.org", 1, "/"},
    {"http://example.org:99999999999999999999/", true, 0, "example.org", 65535, "/"},
    {"http://", true, 0, "", 80, "/"},
    {"http://example.org:0/", false},
    {"http://example.org:65536/", false},
    {"http://example.org:/p", false},
    {"HTTP://example.org/", false},
    {"ftp://example.org/", false},
    {"http:/example.org/", false},
};

} // namespace

TEST(Urls, SplitIntoSchemeHostPortAndPath)
{
    for (const UrlCase& row : urlCases) {
        SCOPED_TRACE(row.url);
        HttpRequest request{};
        request.url = const_cast<char*>(row.url);
        ASSERT_EQ(parseUrl(&request) == UrlParsed, row.parses);
        if (row.parses) {
            EXPECT_EQ(request.secure, row.secure);
            EXPECT_STREQ(request.host, row.host);
            EXPECT_EQ(request.port, row.port);
            EXPECT_STREQ(request.path, row.path);
        }
        release(request.host);
        release(request.path);
    }
}

TEST(Buffers, FixedBufferFillsToOneBelowCapacityAndRefusesMore)
{
    HttpRequest owner{};
    char memory[8];
    HttpBuffer buffer;
    // Capacity 8 holds 7 bytes plus the terminating NUL, which is why the eighth character is
    // refused.
    ASSERT_TRUE(initFixedBuffer(&owner, &buffer, memory, sizeof memory));
    EXPECT_TRUE(appendBytes(&buffer, "abcdefg", 7));
    EXPECT_STREQ(memory, "abcdefg");
    // Overflowing a fixed buffer ends its owning request with UserBufferFull and sets completed,
    // while the bytes already held stay as they were.
    EXPECT_FALSE(appendChar(&buffer, 'h'));
    EXPECT_EQ(owner.result, UserBufferFull);
    EXPECT_EQ(owner.completed, 1);
    EXPECT_EQ(buffer.length, 7);
    EXPECT_STREQ(memory, "abcdefg");
    destroyBuffer(&buffer); // caller's memory: left alone
}

TEST(Buffers, GrowingBufferGrowsByWholeStepsAndStaysTerminated)
{
    HttpRequest owner{};
    HttpBuffer buffer;
    ASSERT_TRUE(initBuffer(&owner, &buffer, 2048, 2048));
    std::string text(5000, 'x');
    // A length of 0 takes the text up to its NUL, 5000 bytes here; capacity grows in whole 2048
    // steps, and 5000 bytes plus the NUL need 3 × 2048 = 6144.
    EXPECT_TRUE(appendBytes(&buffer, text.c_str(), 0));
    EXPECT_EQ(buffer.capacity, 6144);
    EXPECT_EQ(buffer.length, 5000);
    EXPECT_EQ(buffer.data[5000], '\0');
    EXPECT_TRUE(appendBytes(&buffer, "", 0));
    EXPECT_EQ(buffer.length, 5000);
    EXPECT_TRUE(appendHeader(&buffer, "Name", "value"));
    EXPECT_TRUE(appendInt(&buffer, -42));
    EXPECT_STREQ(buffer.data + 5000, "Name: value\r\n-42");
    EXPECT_EQ(owner.completed, 0);
    destroyBuffer(&buffer);
}

namespace {

// Reallocations above this size are refused and counted.
constexpr size_t ReallocationCap = 200000;
// Global shared with the hook, so the test that installs the hook resets it first.
int refusedReallocations = 0;

void* refuseLargeReallocations(void* memory, size_t size)
{
    if (size <= ReallocationCap)
        return defaultAllocatorHooks().reallocateHook(memory, size);
    ++refusedReallocations;
    return nullptr;
}

} // namespace

TEST(Buffers, WhenTheReserveIsRefusedOnePlainStepIsTakenThenNoMemory)
{
    // Growing by exact steps once the reserve is out of reach would copy the
    // whole buffer for every block appended.
    refusedReallocations = 0;
    allocatorHooks().reallocateHook = &refuseLargeReallocations;
    HttpRequest owner{};
    HttpBuffer buffer;
    ASSERT_TRUE(initBuffer(&owner, &buffer, 2048, 2048));
    const std::string block(16384, 'x');
    int appendsAfterRefusal = 0;
    // Appends 16 KiB blocks until one fails, counting each success that comes after the first
    // refused reallocation.
    while (appendBytes(&buffer, block.data(), int(block.size())))
        appendsAfterRefusal += refusedReallocations > 0;
    allocatorHooks() = defaultAllocatorHooks();
    EXPECT_GT(refusedReallocations, 0);
    // Exactly one block fits after the refusal: the buffer takes one plain step instead of its
    // reserve, and the growth after that fails with NoMemory.
    EXPECT_EQ(appendsAfterRefusal, 1);
    EXPECT_EQ(owner.result, NoMemory);
    // Failed appends add nothing, so the length stays a whole number of blocks and the buffer
    // stays NUL-terminated.
    EXPECT_EQ(buffer.length % int(block.size()), 0);
    EXPECT_LE(size_t(buffer.capacity), ReallocationCap);
    EXPECT_EQ(buffer.data[buffer.length], '\0');
    destroyBuffer(&buffer);
}

TEST(Buffers, ReadOnlyViewRefusesAppendsWithoutEndingItsRequest)
{
    HttpRequest owner{};
    char bytes[] = "record";
    HttpBuffer view;
    ASSERT_TRUE(initReadOnlyBuffer(&owner, &view, bytes, 6));
    // Unlike the fixed buffer, a refused append to a read-only view leaves its owner's result Ok
    // and completed 0, and reset leaves the wrapped bytes untouched.
    EXPECT_FALSE(appendBytes(&view, "x", 1));
    EXPECT_FALSE(appendChar(&view, 'x'));
    resetBuffer(&view);
    EXPECT_STREQ(bytes, "record");
    EXPECT_EQ(owner.completed, 0);
    EXPECT_EQ(owner.result, Ok);
}

TEST(RequestHead, PortEightyIsLeftOutOfTheHostHeader)
{
    HttpRequest request{};
    request.host = const_cast<char*>("example.org");
    request.path = const_cast<char*>("/x");
    HttpBuffer out;
    ASSERT_TRUE(initBuffer(&request, &out, 64, 64));
    request.port = 80;
    ASSERT_TRUE(writeRequestHead(&request, &out));
    EXPECT_STREQ(out.data, "GET /x HTTP/1.1\r\nHost: example.org\r\nUser-Agent: TavelinHTTP/1.0\r\n"
                          "Connection: close\r\n\r\n");
    resetBuffer(&out);
    // Port 80 is left out of the Host header; any other port, 443 included, follows the host after
    // a colon.
    request.port = 443;
    ASSERT_TRUE(writeRequestHead(&request, &out));
    EXPECT_NE(strstr(out.data, "\r\nHost: example.org:443\r\n"), nullptr);
    destroyBuffer(&out);
}

namespace {

// A memory request with its chunked decoder at the start of a body.
class ChunkedBodies : public ::testing::Test {
protected:
    void SetUp() override { httpStartup(); }
    void TearDown() override { httpCleanup(); }

    HttpRequest* freshRequest()
    {
        HttpRequest* request = newRequest();
        EXPECT_NE(request, nullptr);
        // The library's own initial size and step, so decoded bytes land as in a real memory
        // request.
        EXPECT_TRUE(initBuffer(request, &request->bodyBuffer, BodyBufferSize, BodyBufferStep));
        request->state = ReadBody;
        request->reply.chunked = 1;
        // ReadBody with chunked set and the decoder reset puts the request at its first chunk-size
        // line.
        resetChunkDecoder(request);
        return request;
    }

    // What one decode run leaves behind; the defaulted equality lets runs with different splits be
    // compared field for field.
    struct Decoded {
        bool failed;
        int completed;
        HttpResult result;
        std::string body;
        bool operator==(const Decoded&) const = default;
    };

    // Feeds `encoded` in pieces that end at `cuts` (ascending).
    Decoded decode(const std::string& encoded, const std::vector<size_t>& cuts)
    {
        HttpRequest* request = freshRequest();
        bool failed = false;
        size_t from = 0;
        // The input's full length is added as the last end, so an empty cuts list feeds the whole
        // input in one call.
        std::vector<size_t> ends = cuts;
        ends.push_back(encoded.size());
        for (size_t end : ends) {
            if (end > from && !failed)
                failed = !decodeBody(request, encoded.data() + from, int(end - from));
            from = end;
        }
        Decoded decoded{failed, request->completed, request->result,
                        std::string(request->bodyBuffer.data, size_t(request->bodyBuffer.length))};
        // Whatever the split, bytesReceived counts exactly the body bytes kept.
        EXPECT_EQ(request->bytesReceived, int64_t(decoded.body.size()));
        EXPECT_EQ(request->busy, 0);
        EXPECT_EQ(request->peerClosed, 0);
        freeRequest(request);
        return decoded;
    }
};

// failed means decodeBody returned false with MalformedReply; completed 0 marks input that stops
// before the body's end.
struct ChunkCase {
    const char* name;
    std::string encoded;
    bool failed;
    int completed;
    std::string body;
};

} // namespace

TEST_F(ChunkedBodies, SameResultWholeByteByByteAndSplitAnywhere)
{
    // Sizes up to 7fffffff are taken, while 80000000 or nine significant digits are refused,
    // however many leading zeros come first; the last chunk completes only at the empty line after
    // its trailers, so "0" CRLF alone leaves completed 0.
    const ChunkCase cases[] = {
        {"two chunks, extension and trailer", "5;a=b\r\nhello\r\n6\r\n world\r\n0\r\nT: 1\r\n\r\n", false, 1,
         "hello world"},
        {"hex digits of both cases", "a\r\n0123456789\r\nA\r\nabcdefghij\r\n0\r\n\r\n", false, 1,
         "0123456789abcdefghij"},
        {"bare LF line ends", "3\nabc\n0\n\n", false, 1, "abc"},
        {"long extension", "3;name=a-long-extension-value\r\nabc\r\n0\r\n\r\n", false, 1, "abc"},
        {"last chunk waits for one more byte", "3\r\nabc\r\n0\r\n", false, 0, "abc"},
        {"largest chunk size accepted", "7fffffff\r\nabc", false, 0, "abc"},
        {"chunk size too large for the field", "80000000\r\nabc", true, 1, ""},
        {"size line without a number", "3\r\nabc\r\n;x\r\n", true, 1, "abc"},
        {"leading zeros beyond ten characters", "000000000003\r\nabc\r\n0000000000000\r\n\r\n", false, 1,
         "abc"},
        {"blanks around the size", " \t3\t \r\nabc\r\n0 \r\n\r\n", false, 1, "abc"},
        {"nine significant digits", "100000003\r\nabc", true, 1, ""},
        {"a prefix before the digits", "0x3\r\nabc\r\n0\r\n\r\n", true, 1, ""},
        {"a CR inside the size line", "3\rx\nabc\r\n0\r\n\r\n", true, 1, ""},
        {"chunk data longer than its size", "3\r\nabcd\r\n0\r\n\r\n", true, 1, "abc"},
    };
    for (const ChunkCase& row : cases) {
        SCOPED_TRACE(row.name);
        HttpResult expectedResult = row.failed ? MalformedReply : Ok;
        // The whole-input run is the reference; for an input of n bytes, one byte-by-byte run and
        // n-1 runs split once (at 1 through n-1) must all equal it.
        Decoded whole = decode(row.encoded, {});
        EXPECT_EQ(whole.failed, row.failed);
        EXPECT_EQ(whole.completed, row.completed);
        EXPECT_EQ(whole.result, expectedResult);
        EXPECT_EQ(whole.body, row.body);

        std::vector<size_t> everyByte;
        for (size_t i = 1; i < row.encoded.size(); ++i)
            everyByte.push_back(i);
        EXPECT_EQ(decode(row.encoded, everyByte), whole) << "byte by byte";
        for (size_t cut = 1; cut < row.encoded.size(); ++cut)
            EXPECT_EQ(decode(row.encoded, {cut}), whole) << "split at " << cut;
    }
}
