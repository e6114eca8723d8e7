// The server's handshake messages (processHandshakeRecord): ServerHello,
// Certificate, ServerHelloDone and Finished, in that order, several to a
// record but each wholly inside one.
#include "secure/ssl_session.h"

#include "http/request.h"
#include "secure/ssl_key_pins.h"

namespace orvan {

namespace {

SslStatus readServerHello(SslReader* message, SslSession* session)
{
    uint8_t version[2];
    uint8_t idLength = 0;
    uint32_t suite = 0;
    uint8_t compression = 1;
    if (!readBytes(message, version, 2) || !readBytes(message, session->serverRandom, SslRandomSize) ||
        !readBytes(message, &idLength, 1) || !readBytes(message, session->sessionId, idLength) ||
        !readBigEndian(2, message, &suite) || !readBytes(message, &compression, 1))
        return SslFailed;
    session->sessionIdLength = idLength;
    session->cipherSuite = uint16_t(suite);
    // Only 0x0004 was offered, and only its keys are derived: any other
    // choice cannot work, so it fails here rather than at the first MAC.
    if (suite != SslSuiteRsaRc4Md5 || compression != 0 || message->position != message->length)
        return SslFailed;
    session->phase = AwaitServerHelloDone;
    return SslOk;
}

SslStatus readServerFinished(SslReader* message, SslSession* session, SecureBlock* secure)
{
    uint8_t finished[SslFinishedSize];
    if (message->length != SslFinishedSize || !readBytes(message, finished, SslFinishedSize) ||
        !equalInConstantTime(finished, session->expectedServerFinished, SslFinishedSize))
        return SslFailed;
    session->phase = Established;
    // Only now may the request leave: the server has shown that it derived
    // the same keys from the same transcript.
    secure->secureReady = 1;
    return SslOk;
}

SslStatus readMessage(uint8_t type, SslReader* message, HttpRequest* request, SecureBlock* secure)
{
    SslSession* session = secure->session;
    switch (type) {
    case SslServerHelloType:
        return session->phase == AwaitServerHello ? readServerHello(message, session) : SslFailed;
    case SslCertificateType:
        if (session->phase != AwaitServerHelloDone || session->modulusLength != 0)
            return SslFailed;
        // A pinned host's key is checked before anything is sent under it.
        if (readCertificateMessage(message, session) != SslOk ||
            !serverKeyAllowed(request->host, session->modulusDigest))
            return SslFailed;
        return SslOk;
    case SslServerHelloDoneType:
        // Without a certificate there is no key to send the secret under.
        if (session->phase != AwaitServerHelloDone || message->length != 0 || session->modulusLength == 0)
            return SslFailed;
        return SslOk;
    case SslFinishedType:
        return session->phase == AwaitServerFinished ? readServerFinished(message, session, secure) : SslFailed;
    default:
        // HelloRequest, ServerKeyExchange, CertificateRequest and the rest
        // belong to what this client does not do.
        return SslFailed;
    }
}

} // namespace

SslStatus processHandshakeRecord(SslReader* record, HttpRequest* request, SecureBlock* secure)
{
    SslSession* session = secure->session;
    while (record->position < record->length) {
        int start = record->position;
        uint32_t type = 0;
        uint32_t length = 0;
        if (!readBigEndian(1, record, &type) || !readBigEndian(3, record, &length) ||
            length > uint32_t(record->length - record->position))
            return SslFailed;
        SslReader message = {record->bytes + record->position, int(length), 0};
        if (readMessage(uint8_t(type), &message, request, secure) != SslOk)
            return SslFailed;
        record->position += int(length);
        if (type == SslFinishedType)
            continue;
        addToTranscript(session, record->bytes + start, record->position - start);
        if (type == SslServerHelloDoneType && answerServerHelloDone(request, session) != SslOk)
            return SslFailed;
    }
    return SslOk;
}

} // namespace orvan
