// The four body forms, parsed on the other end by Node's own parsers
// (tests/fixtures/post_server.js): what they make of the body, and that the
// bytes after the header block are exactly Content-Length bytes.
#include "http/post_body.h"
#include "tests/http_post/post_expectations.h"
#include "tests/http_post/post_support.h"

#include <gtest/gtest.h>

using namespace orvan;

using namespace std::string_literals;

namespace {

// Each test needs the post server running; SetUp checks for it before httpStartup, and a fatal
// assertion in SetUp keeps gtest from running the test body while TearDown's httpCleanup still
// runs.
class PostForms : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(postServerAvailable()) << "run this through tests/fixtures/with_servers.sh";
        httpStartup();
    }
    void TearDown() override { httpCleanup(); }

    // Posts to /echo; checks the result, that the server received exactly
    // the Content-Length, and that the client's size and progress agree.
    PostRun echo(HttpPost* post, int64_t expectedSize)
    {
        // The received line reads as bytes read against the Content-Length header, so for 11
        // expected bytes it must be exactly 11 of 11, proving the body stopped where the header
        // said.
        PostRun run = postAndWait(postServerUrl("/echo"), post);
        EXPECT_EQ(run.result, Ok);
        std::string size = std::to_string(expectedSize);
        EXPECT_EQ(lineValue(run.reply, "received"), size + " of " + size) << run.reply;
        // The client's reported total and its last progress count must both land on the same size
        // the server read.
        EXPECT_EQ(run.totalSize(), expectedSize);
        EXPECT_EQ(run.lastBytesSent(), expectedSize);
        return run;
    }

    // SHA-256 of `bytes` as the server computes it: sent alone as an XML body.
    std::string serverSha256(const std::string& bytes)
    {
        // An XML body goes out as the bytes unchanged, so the sha256 the server reports for it is
        // the hash of `bytes` themselves, comparable with the hash it reports for a file part.
        PostHandle post = newPost();
        addPostXml(post.get(), bytes.data(), int(bytes.size()));
        return lineValue(postAndWait(postServerUrl("/echo"), post.get()).reply, "sha256");
    }
};

// The expected text after "file " in a reply line: quoted field name, file name and type, then the
// decimal size and the hash.
std::string fileLine(const std::string& name, const std::string& fileName, const std::string& type, size_t size,
                     const std::string& sha)
{
    return quoted(name) + " " + quoted(fileName) + " " + quoted(type) + " " + std::to_string(size) + " " + sha;
}

// Deterministic filler bytes, a different sequence for each seed, so files of the same size still
// hash apart and a swapped or misplaced file shows.
std::string pattern(size_t length, unsigned seed)
{
    std::string bytes(length, '\0');
    uint32_t state = seed * 2654435761u + 1;
    for (char& byte : bytes) {
        // A 32-bit linear congruential step; each byte is bits 16 to 23 of the state. For seed 0
        // the state starts at 1, becomes 1103527590, and 1103527590 >> 16 = 16838, whose low byte
        // gives 198.
        state = state * 1103515245u + 12345u;
        byte = char(state >> 16);
    }
    return bytes;
}

} // namespace

TEST_F(PostForms, FormFieldsAreEncodedAndCountedAsSent)
{
    PostHandle post = newPost();
    ASSERT_EQ(addPostField(post.get(), "a", "x y", 1), 1);
    ASSERT_EQ(addPostField(post.get(), "b", "\xE9", 1), 1);
    // a=x+y is 5 bytes, & is 1 and b=%E9 is 5, so 11 bytes: the space becomes + and the byte above
    // 0x7F is percent-escaped.
    PostRun run = echo(post.get(), 11);
    EXPECT_EQ(echoedBody(run.reply), "a=x+y&b=%E9");
    EXPECT_EQ(lineValue(run.reply, "content-type"), quoted("application/x-www-form-urlencoded"));
    std::vector<std::string> lines = replyLines(run.reply);
    // From index 2 on, the reply lists the parts in the order they were added, with the value as
    // the server decoded it.
    EXPECT_EQ(lines[2], "field \"a\" \"x y\"");
    // %E9 alone is no UTF-8: the parser makes it the replacement character.
    EXPECT_EQ(lines[3], "field \"b\" \"\xEF\xBF\xBD\"");
}

TEST_F(PostForms, EmptyFirstValueAndUnencodedValues)
{
    PostHandle post = newPost();
    ASSERT_EQ(addPostField(post.get(), "first", "", 1), 1);
    ASSERT_EQ(addPostField(post.get(), "raw", "1%2B1", 0), 1);
    ASSERT_EQ(addPostField(post.get(), "all", "az AZ09_@-.*~&=+/", 1), 1);
    // first= is 6, raw=1%2B1 is 9 (sent as given, since its encode flag is 0), all= plus 12 kept
    // characters plus 5 escapes of 3 bytes each is 31, and 2 ampersands join the three.
    PostRun run = echo(post.get(), 6 + 9 + 31 + 2);
    EXPECT_EQ(echoedBody(run.reply), "first=&raw=1%2B1&all=az+AZ09_@-.*%7E%26%3D%2B%2F");
    std::vector<std::string> lines = replyLines(run.reply);
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines[2], "field \"first\" \"\"");
    EXPECT_EQ(lines[3], "field \"raw\" \"1+1\"");
    EXPECT_EQ(lines[4], "field \"all\" \"az AZ09_@-.*~&=+/\"");
}

TEST_F(PostForms, MultipartFieldAndMemoryFile)
{
    const std::string content = "file\r\ncontent\0with a NUL"s;
    PostHandle post = newPost();
    ASSERT_EQ(addPostField(post.get(), "f", "value", 1), 1);
    ASSERT_EQ(addPostMemoryFile(post.get(), "up", content.data(), int(content.size()), "a.txt", "text/plain"), 1);
    // 41 is the closing line's 43 less the 2 bytes the 39-byte first boundary line saves against
    // the 41 of a later one. A field costs 84 plus name f and value (1 + 5); a file costs 113 plus
    // name up, file name a.txt and type text/plain (2 + 5 + 10) plus the content. The s suffix
    // keeps the NUL, so content is 24 bytes and the total is 285.
    int64_t size = 41 + (84 + 1 + 5) + (113 + 2 + 5 + 10 + int64_t(content.size()));
    PostRun run = echo(post.get(), size);
    std::string body = echoedBody(run.reply);
    EXPECT_EQ(body, multipartBody({{"f", "value"}, {"up", content, true, "a.txt", "text/plain"}}));
    EXPECT_EQ(body.compare(0, 39, FirstBoundaryLine), 0);
    // After the 39-byte first line come the 38 bytes up to the name, f, a quote and two CRLFs (44
    // in all), then value's 5 bytes.
    EXPECT_EQ(body.find(NextBoundaryLine + "Content-Disposition: form-data; name=\"up\""), 39 + 44 + 5u);
    EXPECT_EQ(body.substr(body.size() - 43), ClosingBoundaryLine);
    std::vector<std::string> lines = replyLines(run.reply);
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[2], "field \"f\" \"value\"");
    // The server's hash of the same bytes matches only if the CRLF, the NUL and the tail after it
    // all arrived intact.
    EXPECT_EQ(lines[3], "file " + fileLine("up", "a.txt", "text/plain", content.size(), serverSha256(content)));
}

TEST_F(PostForms, MultipartWithDiskFilesOfEverySize)
{
    // Around the 4096-byte blocks, an empty file, and one of several MiB.
    const size_t sizes[] = {0, 1, 4095, 4096, 4097, 3 * 1024 * 1024 + 5};
    PostHandle post = newPost();
    ASSERT_EQ(addPostField(post.get(), "before", "line one\r\nline two", 1), 1);
    std::vector<std::string> contents;
    // The before field: 84 fixed bytes, its 6-byte name and its 18-byte value with the CRLF.
    int64_t size = 41 + 84 + 6 + 18;
    for (size_t i = 0; i < std::size(sizes); ++i) {
        contents.push_back(pattern(sizes[i], unsigned(i)));
        std::string name = "file" + std::to_string(i);
        std::string path = writeScratchFile(name + ".bin", contents.back());
        ASSERT_EQ(addPostDiskFile(post.get(), name.c_str(), path.c_str(), (name + ".bin").c_str(),
                                  "application/octet-stream"),
                  1);
        // The name appears twice, once as the field name and once in the file name with .bin (4
        // more bytes), and application/octet-stream is 24 bytes. For file2, 113 + 5 * 2 + 4 + 24 +
        // 4095 = 4246.
        size += 113 + int64_t(name.size() * 2 + 4 + 24 + sizes[i]);
    }
    ASSERT_EQ(addPostMemoryFile(post.get(), "after", "", 0, "empty", "text/plain"), 1);
    size += 113 + 5 + 5 + 10;
    PostRun run = echo(post.get(), size);
    std::vector<std::string> lines = replyLines(run.reply);
    ASSERT_GE(lines.size(), 3 + std::size(sizes) + 1) << run.reply;
    // The server prints the CR and LF as escapes, so the expected text holds a backslash, r,
    // backslash, n.
    EXPECT_EQ(lines[2], "field \"before\" \"line one\\r\\nline two\"");
    for (size_t i = 0; i < std::size(sizes); ++i) {
        std::string name = "file" + std::to_string(i);
        EXPECT_EQ(lines[3 + i], "file " + fileLine(name, name + ".bin", "application/octet-stream", sizes[i],
                                                   serverSha256(contents[i])));
    }
    // An empty memory file is still a part of its own, reported with size 0 and the hash of no
    // bytes.
    EXPECT_EQ(lines[3 + std::size(sizes)], "file " + fileLine("after", "empty", "text/plain", 0, serverSha256("")));
}

TEST_F(PostForms, XmlDocumentIsTheWholeBody)
{
    const std::string document = "<?xml version=\"1.0\"?><Envelope><Body>x</Body></Envelope>";
    PostHandle post = newPost();
    ASSERT_EQ(addPostXml(post.get(), document.data(), int(document.size())), 1);
    PostRun run = echo(post.get(), int64_t(document.size()));
    EXPECT_EQ(lineValue(run.reply, "content-type"), quoted("text/xml"));
    // No stray line break before it: the body is the document, byte for byte.
    EXPECT_EQ(echoedBody(run.reply), document);
}

TEST_F(PostForms, DimeRecordsWalkedByAnIndependentReader)
{
    const std::string document = "<Envelope/>"; // 11 bytes: 1 byte of padding
    const std::string memory = "memory file bytes"; // 17: 3 of padding
    const std::string disk = pattern(4097, 7);     // 4097: 3 of padding
    std::string path = writeScratchFile("dime.bin", disk);
    struct Case {
        const char* name;
        bool withFiles;
    } cases[] = {{"XML document and two files", true}, {"XML document alone", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PostHandle post = newPost();
        ASSERT_EQ(usePostDime(post.get()), 1);
        ASSERT_EQ(addPostXml(post.get(), document.data(), int(document.size())), 1);
        // A 12-byte record header, then the ID cid:id0 (7, padded to 8) and the 41-byte envelope
        // type (padded to 44), 52 together, then the 11-byte document padded by 1.
        int64_t size = 12 + 52 + 11 + 1;
        if (c.withFiles) {
            ASSERT_EQ(addPostMemoryFile(post.get(), "mem", memory.data(), int(memory.size()), "m", "text/plain"), 1);
            ASSERT_EQ(addPostDiskFile(post.get(), "disk0", path.c_str(), "d", "application/octet-stream"), 1);
            // Each file record: the field name as the ID, its type and its data, every one padded
            // to a multiple of 4. The file names m and d do not appear.
            size += 12 + (3 + 1) + (10 + 2) + (17 + 3);
            size += 12 + (5 + 3) + (24 + 0) + (4097 + 3);
        }
        PostRun run = echo(post.get(), size);
        EXPECT_EQ(lineValue(run.reply, "content-type"), quoted("application/dime"));
        std::vector<DimeRecord> records;
        std::string problem;
        ASSERT_TRUE(readDime(echoedBody(run.reply), records, problem)) << problem;
        ASSERT_EQ(records.size(), c.withFiles ? 3u : 1u);
        // Across these cases, 0x02 is set only on the last record (0x0E alone, 0x0A last) and 0x04
        // only on the first (0x0C, 0x0E), which leaves 0x08 on the middle record.
        EXPECT_EQ(records[0].flags, c.withFiles ? 0x0Cu : 0x0Eu);
        EXPECT_EQ(records[0].typeFormat, 0x20u);
        EXPECT_EQ(records[0].id, "cid:id0");
        EXPECT_EQ(records[0].type, "http://schemas.xmlsoap.org/soap/envelope/");
        EXPECT_EQ(records[0].data, document);
        if (c.withFiles) {
            EXPECT_EQ(records[1].flags, 0x08u);
            EXPECT_EQ(records[1].typeFormat, 0x10u);
            EXPECT_EQ(records[1].id, "mem");
            EXPECT_EQ(records[1].type, "text/plain");
            EXPECT_EQ(records[1].data, memory);
            EXPECT_EQ(records[2].flags, 0x0Au);
            EXPECT_EQ(records[2].id, "disk0");
            EXPECT_EQ(records[2].type, "application/octet-stream");
            EXPECT_EQ(records[2].data, disk);
        }
    }
}
