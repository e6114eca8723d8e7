// The SSL engine fed a server's byte stream, with the random source fixed
// so that every run can be replayed. Input:
//
//   [split seed: 1] [clear length: 2] [clear stream] [sealed commands...]
//
// The clear stream goes to the engine as it is (the server's first flight,
// or anything else). If the engine then has its keys, each command
// [type: 1] [flags: 1] [length: 2] [content] becomes one record as the server
// would send it: type 20 in the clear (and from then on every record is
// sealed under the server's keys, which the target reads out of the
// session), flags bit 0 flips one byte of the sealed record, bit 1 replaces
// the content with the right Finished message. Everything reaches the engine
// through the HTTP client's seam, in pieces cut by the split seed.
//
// Invariants: plain text appears only once the server's Finished was
// verified, and it is always a prefix of the authentic application data
// sent; a flipped record adds nothing; once the engine fails it stays
// failed; the raw buffer never holds more than one record and a piece.
#include "core/random_source_override.h"
#include "http/request_table.h"
#include "http/socket_io.h"
#include "secure/ssl_engine.h"
#include "secure/ssl_session.h"

#include <cstdlib>
#include <cstring>
#include <string>

using namespace orvan;

namespace {

int fixedRandom(void*, void* out, size_t length)
{
    memset(out, 0x5A, length);
    return 1;
}

void require(bool condition)
{
    if (!condition)
        abort();
}

struct Feed {
    HttpRequest* request;
    uint32_t seed;
    bool failed = false;

    // Cuts `bytes` into pieces of 1 to 64 bytes (or whole, for seed 0).
    void deliver(const std::string& bytes)
    {
        size_t offset = 0;
        while (offset < bytes.size() && !failed) {
            size_t piece = bytes.size() - offset;
            if (seed != 0) {
                seed = seed * 1103515245u + 12345u;
                size_t cut = 1 + (seed >> 16) % 64;
                piece = piece < cut ? piece : cut;
            }
            require(appendBytes(&request->secureRecvBuffer, bytes.data() + offset, int(piece)));
            failed = !decodeReceived(request);
            offset += piece;
            HttpBuffer& raw = request->secureRecvBuffer;
            require(failed || raw.length - raw.readPos <= SslRecordHeaderSize + SslMaxRecordBody + 64);
        }
    }
};

std::string recordOf(uint8_t type, const std::string& body)
{
    std::string record = {char(type), 3, 0, char(body.size() >> 8), char(body.size() & 0xFF)};
    return record + body;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3)
        return 0;
    overrideRandomSource(&fixedRandom, nullptr);
    httpStartup();
    HttpRequest* request = newRequest();
    require(request != nullptr);
    SecureBlock* secure = &request->secureBlock;
    request->secure = 1;
    request->host = nullptr;
    secure->secureMode = 1;
    secure->secureDecrypt = &sslDecrypt;
    require(sslInit(request, secure) == SslOk && sslClientHello(request, secure) == SslOk);

    Feed feed{request, data[0]};
    size_t clearLength = size_t(data[1]) << 8 | data[2];
    size_t at = 3;
    clearLength = clearLength < size - at ? clearLength : size - at;
    feed.deliver(std::string(reinterpret_cast<const char*>(data + at), clearLength));
    at += clearLength;

    SslSession* session = secure->session;
    std::string authentic; // application data sealed unflipped after a good Finished
    if (!feed.failed && session->phase == AwaitChangeCipherSpec) {
        Rc4State cipher;
        rc4SetKey(&cipher, session->serverWriteKey, 16);
        uint8_t sequence[8] = {};
        bool switched = false;
        bool finishedSent = false;
        while (at + 4 <= size && !feed.failed) {
            uint8_t type = data[at], flags = data[at + 1];
            size_t length = size_t(data[at + 2]) << 8 | data[at + 3];
            at += 4;
            length = length < size - at ? length : size - at;
            std::string content(reinterpret_cast<const char*>(data + at), length);
            at += length;
            if (flags & 2) {
                type = SslHandshake;
                content = std::string("\x14\x00\x00\x24", 4) +
                          std::string(reinterpret_cast<const char*>(session->expectedServerFinished), SslFinishedSize);
            }
            if (!switched) {
                feed.deliver(recordOf(type, content));
                switched = type == SslChangeCipherSpec && content == std::string(1, '\x01');
                continue;
            }
            uint8_t mac[SslMacSize];
            recordMac(session->serverMacSecret, 16, sequence, type, reinterpret_cast<const uint8_t*>(content.data()),
                      int(content.size()), mac);
            incrementSequence(sequence);
            std::string body = content + std::string(reinterpret_cast<char*>(mac), SslMacSize);
            rc4Crypt(&cipher, reinterpret_cast<const uint8_t*>(body.data()), reinterpret_cast<uint8_t*>(body.data()),
                     long(body.size()));
            if (flags & 1)
                body[content.size() % body.size()] ^= 0x40;
            bool countsAsData = !(flags & 1) && type == SslApplicationData && finishedSent;
            finishedSent = finishedSent || ((flags & 2) && !(flags & 1));
            if (countsAsData)
                authentic += content;
            feed.deliver(recordOf(type, body));
        }
    }

    std::string plain(request->recvBuffer.data, size_t(request->recvBuffer.length));
    require(plain.empty() || secure->secureReady);
    require(authentic.compare(0, plain.size(), plain) == 0);
    if (feed.failed) {
        // Kept failed: nothing more is opened.
        std::string again = recordOf(SslApplicationData, std::string(40, 'x'));
        require(appendBytes(&request->secureRecvBuffer, again.data(), int(again.size())));
        require(!decodeReceived(request));
    }
    sslCleanup(request, secure);
    freeRequest(request);
    httpCleanup();
    overrideRandomSource(nullptr, nullptr);
    return 0;
}
