// The ClientHello: always 50 bytes, one suite, no session id, no time.
#include "secure/ssl_engine.h"
#include "secure/ssl_session.h"

#include "http/request.h"

#include <cstring>

namespace orvan {

SslStatus sslClientHello(HttpRequest* request, SecureBlock* secure)
{
    SslSession* session = secure->session;
    if (!session || session->failed)
        return SslFailed;
    uint8_t record[SslClientHelloSize] = {
        0x16, 0x03, 0x00, 0x00, 0x2D, // Handshake record, version 3.0, 45 bytes
        0x01, 0x00, 0x00, 0x29,       // ClientHello, 41 bytes
        0x03, 0x00,                   // client version 3.0
    };
    uint8_t* random = record + 11;
    // The first four bytes would be the time; they stay zero, so the hello
    // tells nothing about the client's clock. The other 28 are secret input
    // to the keys and come from the operating system.
    if (!sslRandomBytes(random + 4, SslRandomSize - 4)) {
        session->failed = 1;
        return SslFailed;
    }
    uint8_t* tail = random + SslRandomSize;
    const uint8_t rest[] = {0x00, 0x00, 0x02, 0x00, 0x04, 0x01, 0x00}; // no id; suite 0x0004; no compression
    memcpy(tail, rest, sizeof rest);
    memcpy(session->clientRandom, random, SslRandomSize);
    if (!appendBytes(&request->sendBuffer, reinterpret_cast<const char*>(record), SslClientHelloSize))
        return SslNeedRoom;
    // Hashed only once it is queued, so a retry after SslNeedRoom does not
    // put the hello into the transcript twice.
    addToTranscript(session, record + SslRecordHeaderSize, SslClientHelloSize - SslRecordHeaderSize);
    secure->helloSent = 1;
    return SslOk;
}

} // namespace orvan
