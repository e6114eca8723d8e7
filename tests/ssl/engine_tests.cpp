// The SSL engine alone, with no socket: the server's records are made by
// EnginePeer and fed through the HTTP client's own seam (secureRecvBuffer
// and decodeReceived) whole, byte by byte and split at every offset.
#include "tests/ssl/engine_peer.h"

#include "http/request_table.h"
#include "http/socket_io.h"
#include "secure/ssl_engine.h"
#include "secure/ssl_session.h"

#include <gtest/gtest.h>

#include <functional>

using namespace orvan;

namespace {

// How the server's bytes reach the engine: as pieces of these sizes.
using Split = std::function<std::vector<size_t>(size_t total)>;

std::vector<size_t> whole(size_t total)
{
    // The whole input arrives as one piece and is decoded by a single call.
    return {total};
}

std::vector<size_t> byteByByte(size_t total)
{
    // One piece per byte, so a 50-byte input means 50 appends and 50 decode calls, and every
    // record is first seen incomplete.
    return std::vector<size_t>(total, 1);
}

Split at(size_t offset)
{
    return [offset](size_t total) {
        // An offset of 0, or one at or past the end, would leave an empty piece, so the input then
        // stays whole; for a total of 10 and an offset of 3 the pieces are 3 and 7.
        return offset == 0 || offset >= total ? std::vector<size_t>{total}
                                              : std::vector<size_t>{offset, total - offset};
    };
}

// Drives the client side of the engine through one HttpRequest: the constructor starts the
// library, installs the engine's callbacks and queues the ClientHello, and the destructor undoes
// these steps in reverse order.
class Client {
public:
    Client()
    {
        httpStartup();
        request = newRequest();
        secure = &request->secureBlock;
        request->secure = 1;
        secure->secureMode = 1;
        const SecureEngine* engine = sslEngine();
        // The engine's function pointers are copied into the request's SecureBlock before sslInit,
        // so the request reaches the engine through its own callbacks.
        secure->secureInit = engine->init;
        secure->secureCleanup = engine->cleanup;
        secure->secureHandshake = engine->handshake;
        secure->secureEncrypt = engine->encrypt;
        secure->secureDecrypt = engine->decrypt;
        EXPECT_EQ(sslInit(request, secure), SslOk);
        EXPECT_EQ(sslClientHello(request, secure), SslOk);
        // The hello is taken out of the send buffer, so later takeSent calls see only what the
        // client sends in answer to the server.
        hello = takeSent();
    }
    ~Client()
    {
        // The engine is cleaned up before the request that holds its SecureBlock is freed, and the
        // library is shut down last.
        sslCleanup(request, secure);
        freeRequest(request);
        httpCleanup();
    }

    // Everything queued in the send buffer, which is then emptied.
    Bytes takeSent()
    {
        HttpBuffer& out = request->sendBuffer;
        Bytes sent(out.data, size_t(out.length));
        // Emptying the buffer makes the next takeSent return only bytes queued after this call.
        resetBuffer(&out);
        return sent;
    }
    // Feeds the bytes in pieces; false as soon as the engine fails.
    bool deliver(const Bytes& bytes, const Split& split = whole)
    {
        size_t offset = 0;
        for (size_t piece : split(bytes.size())) {
            // Each piece is appended to the still-encrypted receive buffer and decoded at once, as
            // after a socket read; the first false from either call stops the feed, and later
            // pieces are never offered.
            if (!appendBytes(&request->secureRecvBuffer, bytes.data() + offset, int(piece)) ||
                !decodeReceived(request))
                return false;
            offset += piece;
        }
        return true;
    }
    Bytes plain() const
    {
        return Bytes(request->recvBuffer.data, size_t(request->recvBuffer.length));
    }
    int unconsumed() const
    {
        // Counts bytes received but not yet consumed, such as a record whose tail has not arrived;
        // zero means every record fed so far was used.
        return request->secureRecvBuffer.length - request->secureRecvBuffer.readPos;
    }
    Bytes seal(const Bytes& text)
    {
        // Room is passed in as the buffer's size and read back as the space left, so the sealed
        // length is the size minus what room holds after the call.
        uint8_t out[20000];
        int room = sizeof out;
        EXPECT_EQ(sslEncrypt(request, secure, reinterpret_cast<const uint8_t*>(text.data()), int(text.size()), out,
                             &room),
                  SslOk);
        return Bytes(reinterpret_cast<char*>(out), sizeof out - size_t(room));
    }

    HttpRequest* request;
    SecureBlock* secure;
    Bytes hello;
};

// A client and a server brought to the point where application data flows.
struct Connection {
    // The peer is built from the hello the client queued in its constructor; this works only
    // because client is declared before peer and so is constructed first.
    Connection() : peer(client.hello) {}

    void establish(bool oneRecord = false, const Split& split = whole)
    {
        ASSERT_TRUE(client.deliver(peer.firstFlight(oneRecord), split));
        // These are the three handshake messages without record headers, rebuilt with the same
        // const calls. Both sides hash them for their Finished, however the messages were grouped
        // into records.
        Bytes messages = peer.serverHello() + peer.certificateMessage() + peer.serverHelloDone();
        ASSERT_EQ(peer.acceptClientFlight(client.takeSent(), messages), "");
        // ChangeCipherSpec and Finished go in one input, cut by the same split as the first
        // flight; the client is ready only after both.
        ASSERT_TRUE(client.deliver(peer.changeCipherSpec() + peer.finished(), split));
        ASSERT_EQ(client.secure->secureReady, 1);
    }

    Client client;
    EnginePeer peer;
};

} // namespace

TEST(SslEngine, ClientHelloIsFiftyBytesWithSecretRandomness)
{
    Client first, second;
    ASSERT_EQ(first.hello.size(), 50u);
    EXPECT_EQ(first.hello.substr(0, 11), fromHex("160300002D0100002903") + Bytes(1, 0));
    EXPECT_EQ(first.hello.substr(11, 4), Bytes(4, '\0')); // no time is sent
    EXPECT_EQ(first.hello.substr(43), fromHex("00000200040100"));
    // 28 bytes from the operating system: two hellos never share them.
    EXPECT_NE(first.hello.substr(15, 28), second.hello.substr(15, 28));
    EXPECT_EQ(first.secure->helloSent, 1);
}

TEST(SslEngine, HandshakeAndDataSurviveEverySplit)
{
    // The first flight as three records and as one, fed whole, byte by byte
    // and cut at every offset; the flight is answered exactly once.
    for (bool oneRecord : {false, true}) {
        Bytes flight;
        {
            // A throwaway connection supplies the flight's length, which fixes how many cut
            // offsets to try; its bytes are not reused, since each connection has its own hello.
            Connection probe;
            flight = probe.peer.firstFlight(oneRecord);
        }
        std::vector<std::pair<std::string, Split>> splits = {{"whole", whole}, {"byte by byte", byteByByte}};
        // Every offset from 1 to the length minus 1 cuts the flight into two non-empty pieces,
        // including cuts inside a record header.
        for (size_t offset = 1; offset < flight.size(); ++offset)
            splits.push_back({"at " + std::to_string(offset), at(offset)});
        for (const auto& [name, split] : splits) {
            SCOPED_TRACE((oneRecord ? "one record, " : "three records, ") + name);
            Connection connection;
            // establish can only stop at a failed ASSERT by returning, so ASSERT_NO_FATAL_FAILURE
            // carries that failure out and the test does not go on with a half-made connection.
            ASSERT_NO_FATAL_FAILURE(connection.establish(oneRecord, split));
            // Nothing is left over: every piece was consumed once the last record was complete.
            EXPECT_EQ(connection.client.unconsumed(), 0);
        }
    }
}

TEST(SslEngine, ClientFlightHasTheProtocolsLayout)
{
    Connection connection;
    ASSERT_TRUE(connection.client.deliver(connection.peer.firstFlight(false)));
    Bytes flight = connection.client.takeSent();
    // A 1024-bit key: the encrypted secret is 128 bytes with no length of
    // its own; the Finished record is always 61 bytes.
    ASSERT_EQ(flight.size(), 9u + 128 + 6 + 61);
    EXPECT_EQ(flight.substr(0, 9), fromHex("160300008410000080"));
    EXPECT_EQ(flight.substr(137, 6), fromHex("140300000101"));
    EXPECT_EQ(flight.substr(143, 5), fromHex("1603000038"));
    // The client has sent its Finished but has not yet seen the server's, so it is not ready.
    EXPECT_EQ(connection.client.secure->secureReady, 0);
}

TEST(SslEngine, RecordsOpenWhenCompleteAndInAnyGrouping)
{
    Connection connection;
    ASSERT_NO_FATAL_FAILURE(connection.establish());
    EnginePeer& peer = connection.peer;
    Client& client = connection.client;

    // Three records in one receive; then one cut short, consumed only whole.
    // (Sealed one by one: each takes the next sequence number.)
    Bytes three = peer.sealed(23, "one ");
    three += peer.sealed(23, "two ");
    three += peer.sealed(23, "three ");
    ASSERT_TRUE(client.deliver(three));
    EXPECT_EQ(client.plain(), "one two three ");
    Bytes cut = peer.sealed(23, "0123456789");
    // The 10 bytes of plaintext plus the 16-byte MAC make the body, and the 5-byte record header
    // brings the total to 31.
    EXPECT_EQ(cut.size(), 5u + 26); // a 10-byte plaintext has body length 26
    // The first 20 bytes are the header and 15 bytes of body: no plaintext comes out, and all 20
    // stay unconsumed until the rest arrives.
    ASSERT_TRUE(client.deliver(cut.substr(0, 20)));
    EXPECT_EQ(client.plain(), "one two three ");
    EXPECT_EQ(client.unconsumed(), 20);
    ASSERT_TRUE(client.deliver(cut.substr(20)));
    EXPECT_EQ(client.plain(), "one two three 0123456789");

    // A warning alert between two data records is skipped.
    Bytes alertBetween = peer.sealed(23, "[");
    // The alert is sealed too, so it takes its own sequence number between the two data records.
    alertBetween += peer.sealed(21, fromHex("0164"));
    alertBetween += peer.sealed(23, "]");
    ASSERT_TRUE(client.deliver(alertBetween));
    EXPECT_EQ(client.plain(), "one two three 0123456789[]");
    EXPECT_EQ(client.unconsumed(), 0);
}

TEST(SslEngine, SealedRecordsCarryTheirSequenceNumber)
{
    Connection connection;
    ASSERT_NO_FATAL_FAILURE(connection.establish());
    // The Finished went out with sequence number 0: the first data record
    // carries 1, the next 2; the peer's MAC check would fail otherwise.
    for (const char* text : {"GET / HTTP/1.1\r\n\r\n", "second"}) {
        Bytes sealed = connection.client.seal(text);
        // Each sealed record is the plaintext plus a 5-byte header and a 16-byte MAC, which is 21
        // bytes more.
        EXPECT_EQ(sealed.size(), strlen(text) + 21);
        Bytes plain;
        // openClientRecord checks the MAC against the peer's read sequence number, so a record
        // sealed under the wrong number fails here.
        EXPECT_TRUE(connection.peer.openClientRecord(sealed, &plain));
        EXPECT_EQ(plain, text);
    }
    uint8_t out[40];
    int room = 20; // 21 bytes more than the plaintext are needed
    // Even an empty plaintext needs 21 bytes of room; with only 20 the engine asks for more room
    // instead of sealing.
    EXPECT_EQ(sslEncrypt(connection.client.request, connection.client.secure, out, 0, out, &room), SslNeedRoom);
}

TEST(SslEngine, ReceivedRecordsAreAuthenticated)
{
    struct Case {
        const char* name;
        std::function<Bytes(EnginePeer&)> records;
    };
    const Case cases[] = {
        {"data with one byte flipped",
         [](EnginePeer& peer) {
             Bytes r = peer.sealed(23, "authentic");
             // Byte 7 lies in the encrypted content past the 5-byte header. Flipping a bit of the
             // RC4 output flips the same bit of the decrypted text, which the MAC then rejects.
             r[7] = char(r[7] ^ 0x20);
             return r;
         }},
        {"data with its MAC flipped",
         [](EnginePeer& peer) {
             Bytes r = peer.sealed(23, "authentic");
             // The last byte is part of the MAC, so the content decrypts unchanged but fails the
             // comparison.
             r[r.size() - 1] = char(r[r.size() - 1] ^ 1);
             return r;
         }},
        {"data shorter than a MAC", [](EnginePeer&) { return record(23, Bytes(15, 'x')); }},
        {"a record replayed",
         [](EnginePeer& peer) {
             Bytes r = peer.sealed(23, "once");
             // The copy repeats a sequence number and keystream already used, so the second record
             // fails its MAC after the first one is accepted.
             return r + r;
         }},
        {"a fatal alert", [](EnginePeer& peer) { return peer.sealed(21, fromHex("0228")); }},
        {"data after close_notify",
         [](EnginePeer& peer) {
             Bytes r = peer.sealed(21, fromHex("0100"));
             return r + peer.sealed(23, "late");
         }},
        {"an unknown content type", [](EnginePeer& peer) { return peer.sealed(24, "x"); }},
        {"a second ChangeCipherSpec", [](EnginePeer& peer) { return peer.sealed(20, Bytes(1, 1)); }},
        {"a handshake message after Finished",
         [](EnginePeer& peer) { return peer.sealed(22, handshakeMessage(0, "")); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Connection connection;
        ASSERT_NO_FATAL_FAILURE(connection.establish());
        Bytes records = c.records(connection.peer);
        // deliver returns false once the engine fails on any record in the input.
        EXPECT_FALSE(connection.client.deliver(records));
        EXPECT_EQ(connection.client.plain().find("authentic"), std::string::npos);
        // Failures are kept: nothing is opened afterwards.
        EXPECT_FALSE(connection.client.deliver(connection.peer.sealed(23, "after")));
    }
}

TEST(SslEngine, CloseNotifyIsACleanEnd)
{
    Connection connection;
    ASSERT_NO_FATAL_FAILURE(connection.establish());
    Bytes records = connection.peer.sealed(23, "body");
    records += connection.peer.sealed(21, fromHex("0100"));
    ASSERT_TRUE(connection.client.deliver(records));
    EXPECT_EQ(connection.client.plain(), "body");
}

TEST(SslEngine, HandshakeFailures)
{
    struct Case {
        const char* name;
        // What the server sends before its ChangeCipherSpec.
        std::function<Bytes(EnginePeer&)> flight;
    };
    const Case cases[] = {
        {"a suite other than 0x0004",
         [](EnginePeer& peer) {
             return record(22, peer.serverHello(5) + peer.certificateMessage() + peer.serverHelloDone());
         }},
        {"compression method 1",
         [](EnginePeer& peer) { return record(22, peer.serverHello(4, 1)); }},
        {"bytes after the ServerHello that form no message",
         [](EnginePeer& peer) { return record(22, peer.serverHello() + Bytes("\x0e\x00", 2)); }},
        {"a ServerHelloDone before any Certificate",
         [](EnginePeer& peer) { return record(22, peer.serverHello() + peer.serverHelloDone()); }},
        {"a ServerKeyExchange",
         [](EnginePeer& peer) {
             return record(22, peer.serverHello() + peer.certificateMessage() + handshakeMessage(12, "k"));
         }},
        {"a CertificateRequest",
         [](EnginePeer& peer) {
             return record(22, peer.serverHello() + peer.certificateMessage() + handshakeMessage(13, Bytes(1, 0)));
         }},
        {"a HelloRequest", [](EnginePeer&) { return record(22, handshakeMessage(0, "")); }},
        {"a handshake message split over two records",
         [](EnginePeer& peer) {
             Bytes messages = peer.serverHello() + peer.certificateMessage() + peer.serverHelloDone();
             return record(22, messages.substr(0, 100)) + record(22, messages.substr(100));
         }},
        {"an empty Handshake record", [](EnginePeer&) { return record(22, ""); }},
        {"a ServerHelloDone with a body",
         [](EnginePeer& peer) {
             return record(22, peer.serverHello() + peer.certificateMessage() + handshakeMessage(14, "x"));
         }},
        {"a second ServerHello",
         [](EnginePeer& peer) { return record(22, peer.serverHello()) + record(22, peer.serverHello()); }},
        {"a ChangeCipherSpec before the client's flight",
         [](EnginePeer& peer) { return record(22, peer.serverHello()) + peer.changeCipherSpec(); }},
        {"application data before the handshake", [](EnginePeer&) { return record(23, Bytes(20, 'x')); }},
        {"a fatal alert in the clear", [](EnginePeer&) { return record(21, fromHex("0228")); }},
        {"a record body longer than 16384 + 2048 (header alone)",
         [](EnginePeer&) { return fromHex("1603004801"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Client client;
        EnginePeer peer(client.hello);
        // Each case gets a fresh client and peer, since a refused flight leaves the engine failed.
        EXPECT_FALSE(client.deliver(c.flight(peer)));
        EXPECT_EQ(client.takeSent(), ""); // no flight is answered
    }
}

TEST(SslEngine, ServerFinishedIsVerified)
{
    struct Case {
        const char* name;
        bool flipFinished;
        bool flipRandom; // the ServerHello the client saw differs from the server's transcript
        bool dataFirst;  // application data before the Finished
    };
    const Case cases[] = {
        {"Finished with one byte flipped", true, false, false},
        {"ServerHello random changed on the way", false, true, false},
        {"application data before Finished", false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Client client;
        EnginePeer peer(client.hello);
        // The flight is one record, so the fixed offset below lands inside the ServerHello rather
        // than in a second record header.
        Bytes seen = peer.firstFlight(true);
        if (c.flipRandom)
            seen[5 + 4 + 2 + 7] = char(seen[5 + 4 + 2 + 7] ^ 1);
        ASSERT_TRUE(client.deliver(seen));
        Bytes messages = peer.serverHello() + peer.certificateMessage() + peer.serverHelloDone();
        std::string flightError = peer.acceptClientFlight(client.takeSent(), messages);
        if (c.flipRandom) {
            // The server's own check of the client's Finished already fails;
            // the client must not accept the server's either.
            EXPECT_NE(flightError, "");
        }
        Bytes reply = peer.changeCipherSpec();
        if (c.dataFirst)
            reply += peer.sealed(23, "early"); // each += seals in order
        reply += peer.finished(c.flipFinished);
        // Each case must fail at or before the client's check of the server's Finished, leaving
        // the client not ready and no plaintext delivered.
        EXPECT_FALSE(client.deliver(reply));
        EXPECT_EQ(client.secure->secureReady, 0);
        EXPECT_EQ(client.plain(), "");
    }
}

TEST(SslEngine, CertificateWalk)
{
    const Bytes e65537 = fromHex("010001");
    const Bytes leaf = certificate(testModulus1024(), e65537);
    struct Case {
        const char* name;
        std::vector<Bytes> chain;
        int keyExchangeLength; // the encrypted secret's length, 0 when refused
    };
    // Takes a function that edits a default CertificateShape, so each refused case below differs
    // from the accepted layout in one field.
    auto shaped = [&](auto change) {
        CertificateShape shape;
        change(shape);
        return certificate(testModulus1024(), e65537, shape);
    };
    const Case cases[] = {
        {"1024 bits", {leaf}, 128},
        {"2048 bits: BIT STRING length 82 xx xx", {certificate(testModulus2048(), e65537)}, 256},
        {"exponent 3", {certificate(testModulus2048(), fromHex("03"))}, 256},
        {"a chain of three: only the first is read",
         {leaf, certificate(testModulus2048(), e65537), Bytes(300, 'z')}, 128},
        {"version 1", {shaped([](CertificateShape& s) { s.version3 = false; })}, 0},
        {"another key algorithm", {shaped([](CertificateShape& s) { s.rsaOid = false; })}, 0},
        {"an algorithm identifier of 14 bytes",
         {shaped([](CertificateShape& s) { s.algorithmIdentifierExtra = 1; })}, 0},
        {"a BIT STRING in the short length form",
         {certificate(testModulus1024().substr(0, 64), e65537, [] {
              CertificateShape s;
              s.shortBitStringLength = true;
              return s;
          }())},
         0},
        {"a 768-bit key", {certificate(testModulus1024().substr(0, 96), e65537)}, 0},
        {"a certificate cut short", {leaf.substr(0, 200)}, 0},
        {"an empty list", {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Client client;
        EnginePeer peer(client.hello);
        // All three messages go in one record, with the case's chain in place of the test key's
        // certificate.
        Bytes flight = record(22, peer.serverHello() + peer.certificateMessage(c.chain) + peer.serverHelloDone());
        if (c.keyExchangeLength == 0) {
            // A refused certificate makes the delivery itself fail, so there is no key exchange to
            // check.
            EXPECT_FALSE(client.deliver(flight));
            continue;
        }
        ASSERT_TRUE(client.deliver(flight));
        Bytes sent = client.takeSent();
        int k = c.keyExchangeLength;
        // The client's flight is the 9 bytes of record and handshake headers, the k-byte encrypted
        // secret, the 6-byte ChangeCipherSpec record and the 61-byte Finished record.
        ASSERT_EQ(sent.size(), size_t(9 + k + 6 + 61));
        // The big-endian record length is k plus the 4-byte handshake header: for k = 256 it is
        // 260, sent as bytes 1 and 4.
        EXPECT_EQ(sent.substr(3, 2), Bytes(1, char((k + 4) >> 8)) + char((k + 4) & 0xFF));
        // The 3-byte handshake length equals k because the secret carries no length of its own;
        // for k = 128 the bytes are 0, 0 and 128.
        EXPECT_EQ(sent.substr(6, 3), Bytes(1, 0) + char(k >> 8) + char(k & 0xFF));
    }
}

TEST(SslEngine, RecordRoomIsAskedForBeforeAnythingIsOpened)
{
    Connection connection;
    ASSERT_NO_FATAL_FAILURE(connection.establish());
    Bytes big(10000, 'b');
    // Two 10000-byte records give 20000 bytes of plaintext from one delivery, more than one record
    // can carry.
    Bytes two = connection.peer.sealed(23, big);
    two += connection.peer.sealed(23, big);
    ASSERT_TRUE(connection.client.deliver(two));
    EXPECT_EQ(connection.client.plain(), big + big);
    // The largest plaintext record there is, 16384 bytes.
    Bytes largest(16384, 'L');
    ASSERT_TRUE(connection.client.deliver(connection.peer.sealed(23, largest)));
    // This is the 20000 bytes from before plus the 16384 just opened; recvBuffer is never drained
    // in this test.
    EXPECT_EQ(connection.client.plain().size(), 36384u);
}
