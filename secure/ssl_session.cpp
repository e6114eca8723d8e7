// Session lifetime: the engine table, sslInit and sslCleanup.
#include "secure/ssl_engine.h"
#include "secure/ssl_session.h"

#include "core/allocator.h"
#include "http/request.h"

#include <cstring>

namespace orvan {

namespace {

// The five entry points this engine gives the HTTP client.
const SecureEngine engine = {
    &sslInit, &sslCleanup, &sslClientHello, &sslEncrypt, &sslDecrypt,
};

} // namespace

const SecureEngine* sslEngine()
{
    return &engine;
}

SslStatus sslInit(HttpRequest* request, SecureBlock* secure)
{
    HttpBuffer* send = &request->sendBuffer;
    // Checked before allocating, so SslNeedRoom leaves nothing allocated. The send buffer must
    // keep the 50 ClientHello bytes plus one more free.
    if (send->capacity - send->length - 1 < SslClientHelloSize)
        return SslNeedRoom;
    auto* session = static_cast<SslSession*>(allocate(sizeof(SslSession)));
    if (!session)
        return SslFailed;
    // Starts every key length, both sequence numbers, modulusLength and the failed flag at 0.
    memset(session, 0, sizeof *session);
    md5Init(&session->handshakeMd5);
    sha1Reset(&session->handshakeSha1);
    session->phase = AwaitServerHello;
    secure->session = session;
    secure->sessionActive = 1;
    secure->helloSent = 0;
    secure->secureReady = 0;
    secure->encryptOutgoing = 1;
    return SslOk;
}

SslStatus sslCleanup(HttpRequest*, SecureBlock* secure)
{
    if (!secure)
        return SslOk;
    if (secure->session) {
        // The session holds the master secret and the keys.
        volatile uint8_t* bytes = reinterpret_cast<volatile uint8_t*>(secure->session);
        // The writes go through volatile, so the clearing cannot be dropped as a store to memory
        // that is about to be released.
        for (size_t i = 0; i < sizeof(SslSession); ++i)
            bytes[i] = 0;
        release(secure->session);
    }
    // The flags are reset even when there was no session, and the pointer is cleared, so a second
    // call releases nothing.
    secure->session = nullptr;
    secure->sessionActive = 0;
    secure->helloSent = 0;
    secure->secureReady = 0;
    return SslOk;
}

} // namespace orvan
