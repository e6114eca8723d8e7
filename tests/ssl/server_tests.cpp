// The HTTP client's "https://" against the JDK's own SSL 3.0 server and the
// tampering relays of tests/fixtures/with_ssl_server.sh (run through it).
#include "tests/http_servers/transfer.h"

#include "core/file.h"
#include "secure/sha256.h"
#include "tests/support/allocation_faults.h"
#include "tests/support/wait.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

using namespace orvan;

namespace {

std::string environment(const std::string& name)
{
    // An unset variable gives an empty string, so the URLs built below then have no port.
    const char* value = std::getenv(name.c_str());
    return value ? value : "";
}

// A URL on the SSL server for keystore NAME (RSA1024, CHAIN3, ...).
std::string secureUrl(const std::string& name, const std::string& path)
{
    // Each keystore's server listens on its own port, read from ORVAN_TEST_SSL_PORT_ followed by
    // the name.
    return "https://127.0.0.1:" + environment("ORVAN_TEST_SSL_PORT_" + name) + path;
}

std::string relayUrl(const std::string& mode, const std::string& path)
{
    // Each tampering mode has its own relay port, read from ORVAN_TEST_RELAY_PORT_ followed by the
    // mode.
    return "https://127.0.0.1:" + environment("ORVAN_TEST_RELAY_PORT_" + mode) + path;
}

std::string plainUrl(const std::string& path)
{
    return "http://127.0.0.1:" + environment("ORVAN_TEST_PLAIN_PORT") + path;
}

std::string sha256Hex(const std::string& bytes)
{
    // Hashes the bytes in one update and writes the 32-byte digest as 64 lowercase hex digits, so
    // large bodies can be compared as short strings.
    Sha256Context context;
    sha256Init(&context);
    sha256Update(&context, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    uint8_t digest[32];
    sha256Final(digest, &context);
    std::ostringstream hex;
    for (uint8_t byte : digest)
        hex << "0123456789abcdef"[byte >> 4] << "0123456789abcdef"[byte & 15];
    return hex.str();
}

// The request lines the server has logged so far.
int loggedRequests()
{
    std::ifstream log(environment("ORVAN_TEST_SSL_LOG"));
    int count = 0;
    // rfind with position 0 can only match at the start, so this counts lines that begin with the
    // prefix.
    for (std::string line; std::getline(log, line);)
        count += line.rfind("request: ", 0) == 0;
    return count;
}

class SslServer : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Without the script's variables there is no server to reach, so every test of this
        // fixture stops here.
        ASSERT_FALSE(environment("ORVAN_TEST_SSL_PORT_RSA1024").empty())
            << "run this through tests/fixtures/with_ssl_server.sh";
        httpStartup();
    }
    void TearDown() override { httpCleanup(); }

    // Runs one transfer; checks that it ended once and, when Ok, with the
    // pattern's first `size` bytes.
    Transfer get(const std::string& url, Destination destination, size_t size)
    {
        Transfer transfer;
        transfer.url = url;
        transfer.destination = destination;
        // runTransfer returns false for a transfer that never finished; completions must be
        // exactly one, whatever result the transfer ends with.
        EXPECT_TRUE(runTransfer(transfer));
        EXPECT_EQ(transfer.completions, 1);
        EXPECT_EQ(transfer.progressFault, "");
        // Only an Ok transfer's body is checked against the pattern.
        if (transfer.result == Ok) {
            std::string body =
                destination == Destination::Memory ? transfer.body : readWholeFile(transfer.fileName);
            EXPECT_TRUE(isPattern(body, size));
        }
        // The file is removed whatever the result, so later runs start without it.
        if (destination == Destination::File)
            removeFile(transfer.fileName.c_str());
        return transfer;
    }
};

} // namespace

TEST_F(SslServer, KeysOf1024To4096BitsAndChains)
{
    // Dates are not checked, so the expired certificate is accepted; a
    // version-1 certificate is not.
    const struct {
        const char* keystore;
        HttpResult result;
    } cases[] = {
        {"RSA1024", Ok}, {"RSA2048", Ok}, {"RSA4096", Ok},          {"EXPONENT3", Ok},
        {"CHAIN3", Ok},  {"EXPIRED", Ok}, {"VERSION1", SecureChannelError},
    };
    for (const auto& c : cases) {
        for (Destination destination : {Destination::Memory, Destination::File}) {
            SCOPED_TRACE(std::string(c.keystore) + (destination == Destination::File ? " to a file" : " to memory"));
            // Every keystore is fetched both to memory and to a file for the same 100003 bytes;
            // only VERSION1 is expected to be refused.
            EXPECT_EQ(get(secureUrl(c.keystore, "/bytes/100003"), destination, 100003).result, c.result);
        }
    }
}

TEST_F(SslServer, EmptyChunkedAndLargeBodies)
{
    for (Destination destination : {Destination::Memory, Destination::File}) {
        EXPECT_EQ(get(secureUrl("RSA1024", "/bytes/0"), destination, 0).result, Ok);
        EXPECT_EQ(get(secureUrl("RSA2048", "/chunked/300001"), destination, 300001).result, Ok);
    }
    // 64 MiB to a file, compared by its SHA-256.
    const size_t size = 64u << 20;
    Transfer transfer;
    transfer.url = secureUrl("RSA1024", "/bytes/" + std::to_string(size));
    transfer.destination = Destination::File;
    ASSERT_TRUE(runTransfer(transfer));
    EXPECT_EQ(transfer.result, Ok);
    // Comparing two hex digests keeps a failure report short instead of printing 64 MiB of bytes.
    EXPECT_EQ(sha256Hex(readWholeFile(transfer.fileName)), sha256Hex(patternBytes(size)));
    removeFile(transfer.fileName.c_str());
}

TEST_F(SslServer, RedirectsToSecureAndPlainUrls)
{
    // To another secure server: a new session and a full handshake.
    int before = loggedRequests();
    Transfer secure = get(secureUrl("RSA1024", "/redirect?" + secureUrl("RSA4096", "/bytes/5000")), Destination::Memory, 5000);
    EXPECT_EQ(secure.result, Ok);
    // The shared log gains two request lines: one for the redirecting request and one for the
    // redirected request.
    EXPECT_EQ(loggedRequests(), before + 2);
    // The redirect leads from https to plain http, and the body is written to a file.
    Transfer plain = get(secureUrl("RSA2048", "/redirect?" + plainUrl("/chunked/7000")), Destination::File, 7000);
    EXPECT_EQ(plain.result, Ok);
}

TEST_F(SslServer, BlockingMode)
{
    struct Result {
        HttpResult result = NoMemory;
        std::string body;
    } seen;
    auto completed = [](HttpRequestId, HttpResult result, char* body, int64_t length, void* param) {
        auto* out = static_cast<Result*>(param);
        out->result = result;
        // A null body is stored as empty, and its length is then ignored.
        out->body.assign(body ? body : "", body ? size_t(length) : 0);
        return 1;
    };
    // The callback has already run by the time startGet returns: its result and body are checked
    // right after, with no polling.
    HttpRequestId id = startGet(secureUrl("EXPONENT3", "/bytes/20000").c_str(), 1, completed, &seen);
    EXPECT_EQ(id, 0);
    EXPECT_EQ(seen.result, Ok);
    EXPECT_TRUE(isPattern(seen.body, 20000));
}

TEST_F(SslServer, TamperedBytesNeverPassAsTheServers)
{
    // One flipped byte anywhere ends the request with SecureChannelError;
    // bytes re-cut into 1-7-byte pieces, or a first flight merged into one
    // record, change nothing.
    const struct {
        const char* mode;
        HttpResult result;
    } cases[] = {
        {"FLIP_RANDOM", SecureChannelError},
        {"FLIP_FINISHED", SecureChannelError},
        {"FLIP_DATA", SecureChannelError},
        {"SPLIT", Ok},
        {"MERGE", Ok},
    };
    for (const auto& c : cases) {
        for (Destination destination : {Destination::Memory, Destination::File}) {
            SCOPED_TRACE(c.mode);
            Transfer transfer = get(relayUrl(c.mode, "/bytes/3000"), destination, 3000);
            EXPECT_EQ(transfer.result, c.result);
            if (c.result != Ok) {
                // No byte of a tampered transfer may reach the progress callback.
                EXPECT_EQ(transfer.progressBody, "");
            }
        }
    }
}

namespace {

std::vector<uint8_t> digestFromHex(const std::string& hex)
{
    std::vector<uint8_t> digest;
    // Reads two hex digits per byte; a trailing odd digit is dropped, and an unset variable gives
    // an empty vector, which the size checks below catch.
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        digest.push_back(uint8_t(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return digest;
}

int loggedHandshakeFailures()
{
    std::ifstream log(environment("ORVAN_TEST_SSL_LOG"));
    int count = 0;
    for (std::string line; std::getline(log, line);)
        count += line.rfind("handshake failed", 0) == 0;
    return count;
}

} // namespace

TEST_F(SslServer, PinnedServerKeys)
{
    std::vector<uint8_t> right = digestFromHex(environment("ORVAN_TEST_SSL_PIN_RSA2048"));
    std::vector<uint8_t> other = digestFromHex(environment("ORVAN_TEST_SSL_PIN_RSA1024"));
    ASSERT_EQ(right.size(), 32u);
    ASSERT_EQ(other.size(), 32u);

    ASSERT_EQ(pinServerKey("127.0.0.1", right.data()), 1);
    EXPECT_EQ(get(secureUrl("RSA2048", "/bytes/1000"), Destination::Memory, 1000).result, Ok);

    // Another key: the request ends before a byte of it leaves.
    ASSERT_EQ(pinServerKey("127.0.0.1", other.data()), 1);
    int requests = loggedRequests();
    int refusals = loggedHandshakeFailures();
    EXPECT_EQ(get(secureUrl("RSA2048", "/bytes/1000"), Destination::Memory, 1000).result, SecureChannelError);
    // The refusal reaches the server's log on its own time, so the log is polled until the count
    // rises by exactly one.
    EXPECT_TRUE(waitUntil([&] { return loggedHandshakeFailures() == refusals + 1; }, 5000));
    // No request line is logged, so the request was never sent.
    EXPECT_EQ(loggedRequests(), requests);
    // A pin holds for its host only, and goes when removed.
    EXPECT_EQ(get("https://localhost:" + environment("ORVAN_TEST_SSL_PORT_RSA2048") + "/bytes/10", Destination::Memory,
                  10)
                  .result,
              Ok);
    // A null digest removes the pin for that host.
    ASSERT_EQ(pinServerKey("127.0.0.1", nullptr), 1);
    EXPECT_EQ(get(secureUrl("RSA2048", "/bytes/1000"), Destination::Memory, 1000).result, Ok);
    // An empty host name is refused, and the call returns 0.
    EXPECT_EQ(pinServerKey("", right.data()), 0);
}

TEST(SslServerAllocations, EveryAllocationOfAnHttpsGetMayFail)
{
    // The 1st allocation fails, then the 2nd, and so on until a run needs
    // no failure. Each run ends once, in a defined way, leaves nothing
    // allocated, and the library then still fetches over https.
    ASSERT_FALSE(environment("ORVAN_TEST_SSL_PORT_RSA1024").empty());
    const std::string url = secureUrl("RSA1024", "/redirect?" + secureUrl("RSA2048", "/bytes/30000"));
    bool clean = false;
    // The loop runs at most 500 times and ends as soon as a run passes without any allocation
    // failing.
    for (long n = 1; !clean && n <= 500; ++n) {
        SCOPED_TRACE("failing allocation " + std::to_string(n));
        AllocationFaults faults;
        faults.failNth(n);
        httpStartup();
        Transfer transfer;
        transfer.url = url;
        // startTransfer can itself fail on the injected fault; then there is nothing to drive.
        if (startTransfer(transfer) != RequestNotStarted) {
            ASSERT_TRUE(driveUntilDone({&transfer}));
            EXPECT_EQ(transfer.completions, 1);
            // Any of three results is accepted, because which one comes out depends on where the
            // failed allocation falls.
            EXPECT_TRUE(transfer.result == Ok || transfer.result == NoMemory || transfer.result == SecureChannelError)
                << transfer.result;
            if (transfer.result == Ok) {
                EXPECT_TRUE(isPattern(transfer.body, 30000));
            }
        }
        // No injected failure means the nth allocation was never reached, so every allocation of
        // the request has now been tried.
        clean = faults.failures() == 0;
        httpCleanup();
        // The count is checked after httpCleanup, so anything still outstanding was leaked by the
        // failed run.
        EXPECT_EQ(faults.outstanding(), 0);

        // After failNth(0) the second run must fetch normally, which shows a failed run leaves the
        // library usable.
        faults.failNth(0);
        httpStartup();
        Transfer again;
        again.url = url;
        ASSERT_TRUE(runTransfer(again));
        EXPECT_EQ(again.result, Ok);
        httpCleanup();
        EXPECT_EQ(faults.outstanding(), 0);
    }
    EXPECT_TRUE(clean) << "no run completed without a failure";
}

TEST_F(SslServer, MultipartPostThroughTheEngine)
{
    // A field, a file from disk and a block of memory, each longer than one
    // record's worth: every byte is sealed on the way out, and the server
    // echoes the body as it arrived.
    std::string fileBytes = patternBytes(100003);
    std::string memoryBytes(40000, '\0');
    // Each byte is i * 7 + 3 cut to 8 bits; because 7 is odd, 40000 bytes cover every byte value,
    // zero included.
    for (size_t i = 0; i < memoryBytes.size(); ++i)
        memoryBytes[i] = char(i * 7 + 3);
    {
        // The stream closes at the end of this scope, so the file is complete before it is
        // attached.
        std::ofstream file("post-part.bin", std::ios::binary);
        file << fileBytes;
    }
    HttpPost* post = createPost();
    ASSERT_NE(post, nullptr);
    ASSERT_EQ(addPostField(post, "greeting", "over SSL 3.0", 0), 1);
    ASSERT_EQ(addPostDiskFile(post, "upload", "post-part.bin", "post-part.bin", "application/octet-stream"), 1);
    ASSERT_EQ(addPostMemoryFile(post, "memory", memoryBytes.data(), int(memoryBytes.size()), "memory.bin",
                                "application/octet-stream"),
              1);
    struct Echo {
        int completions = 0;
        HttpResult result = NoMemory;
        std::string body;
    } echo;
    auto completed = [](HttpRequestId, HttpResult result, char* body, int64_t length, void* param) {
        auto* out = static_cast<Echo*>(param);
        ++out->completions;
        out->result = result;
        out->body.assign(body ? body : "", body ? size_t(length) : 0);
        return 1;
    };
    // The post goes to the RSA2048 server's /echo path, which returns the body it received.
    HttpRequestId id = startRequest(secureUrl("RSA2048", "/echo").c_str(), nullptr, nullptr, 0, post, 0, 0, nullptr,
                                    completed, &echo);
    ASSERT_NE(id, RequestNotStarted);
    // thinkRequests is called on each poll, which drives the request until its callback has run.
    ASSERT_TRUE(waitUntil(
        [&] {
            thinkRequests();
            return echo.completions > 0;
        },
        30000, 1));
    // The post and its file are released only after the request has completed.
    freePost(post);
    removeFile("post-part.bin");
    EXPECT_EQ(echo.result, Ok);
    EXPECT_NE(echo.body.find("name=\"greeting\""), std::string::npos);
    EXPECT_NE(echo.body.find("over SSL 3.0"), std::string::npos);
    // The file's bytes and the memory block must each appear whole and contiguous inside the
    // echoed body.
    EXPECT_NE(echo.body.find(fileBytes), std::string::npos);
    EXPECT_NE(echo.body.find(memoryBytes), std::string::npos);
}
