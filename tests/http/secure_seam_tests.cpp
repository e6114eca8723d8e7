// The buffer-level seam the secure engine plugs into, driven by the toy
// engine (a 2-byte length and the bytes as they are). What is checked is the
// client's side: room offered, growth, pieces, compaction and the NUL after
// decoded text.
#include "http/request_table.h"
#include "http/socket_io.h"
#include "tests/http/toy_secure_engine.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace orvan;

namespace {

class SecureSeam : public ::testing::Test {
protected:
    void SetUp() override
    {
        httpStartup();
        request = newRequest();
        ASSERT_NE(request, nullptr);
        request->secureBlock.secureMode = 1;
        request->secureBlock.encryptOutgoing = 1;
        request->secureBlock.secureDecrypt = toySecureEngine()->decrypt;
        request->secureBlock.secureEncrypt = toySecureEngine()->encrypt;
    }
    void TearDown() override
    {
        freeRequest(request);
        httpCleanup();
    }

    void receive(const std::string& raw)
    {
        ASSERT_TRUE(appendBytes(&request->secureRecvBuffer, raw.data(), int(raw.size())));
    }

    HttpRequest* request = nullptr;
};

} // namespace

TEST_F(SecureSeam, DecodedTextStaysTerminatedWhenARecordFillsTheRoom)
{
    // recvBuffer starts with 2048 bytes: this payload would fill it to the
    // last byte, leaving none for the NUL.
    std::string first(2048, 'a');
    std::string second(3000, 'b');
    receive(toyRecord(first) + toyRecord(second));
    ASSERT_TRUE(decodeReceived(request));
    HttpBuffer& text = request->recvBuffer;
    EXPECT_EQ(std::string(text.data, size_t(text.length)), first + second);
    EXPECT_LT(text.length, text.capacity);
    EXPECT_EQ(text.data[text.length], '\0');
    EXPECT_EQ(request->secureRecvBuffer.length, 0);
}

TEST_F(SecureSeam, ConsumedRecordsAreCompactedOnlyPastTheThreshold)
{
    HttpBuffer& raw = request->secureRecvBuffer;
    std::string partial = toyRecord(std::string(50, 'p')).substr(0, 20);

    receive(toyRecord(std::string(198, 'x')) + partial); // 200 bytes consumed, 20 left
    ASSERT_TRUE(decodeReceived(request));
    EXPECT_EQ(raw.readPos, 200);
    EXPECT_EQ(raw.length, 220);

    receive(toyRecord(std::string(50, 'p')).substr(20) + toyRecord(std::string(10, 'y')) + partial);
    ASSERT_TRUE(decodeReceived(request));
    EXPECT_EQ(raw.readPos, 0);
    EXPECT_EQ(std::string(raw.data, size_t(raw.length)), partial);

    resetBuffer(&raw);
    receive(toyRecord(std::string(298, 'z')));
    ASSERT_TRUE(decodeReceived(request));
    EXPECT_EQ(raw.length, 0);
    EXPECT_EQ(request->recvBuffer.length, 198 + 50 + 10 + 298);
}

TEST_F(SecureSeam, OutgoingTextIsSealedInPiecesOnceTheEngineIsReady)
{
    HttpBuffer& out = request->sendBuffer;
    ASSERT_TRUE(appendEncrypted(&out, "plain", 0));
    EXPECT_EQ(std::string(out.data, size_t(out.length)), "plain");

    resetBuffer(&out);
    request->secureBlock.secureReady = 1;
    std::string text(2 * MaxPlainPerRecord + 100, 't');
    ASSERT_TRUE(appendEncrypted(&out, text.data(), int(text.size())));
    std::string expected = toyRecord(text.substr(0, MaxPlainPerRecord)) +
                           toyRecord(text.substr(MaxPlainPerRecord, MaxPlainPerRecord)) + toyRecord(text.substr(0, 100));
    EXPECT_EQ(std::string(out.data, size_t(out.length)), expected);
    EXPECT_EQ(out.data[out.length], '\0');
    EXPECT_EQ(request->completed, 0);
}
