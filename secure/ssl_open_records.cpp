// Opening received records (sslDecrypt): framing, decryption, the record
// MAC, and dispatch by content type.
#include "secure/ssl_engine.h"
#include "secure/ssl_session.h"

#include <cstring>

namespace orvan {

namespace {

constexpr uint8_t AlertFatal = 2;
constexpr uint8_t AlertCloseNotify = 0;

SslStatus failSession(SslSession* session)
{
    session->failed = 1;
    return SslFailed;
}

// Once the server's ChangeCipherSpec has been read, every record is RC4
// under the server's key with an MD5 MAC over its own sequence number. The
// MAC is checked before any byte of the record is used.
SslStatus openProtected(SslSession* session, uint8_t type, uint8_t* body, int bodyLength, int* fragmentLength)
{
    if (session->phase < AwaitServerFinished) {
        *fragmentLength = bodyLength;
        return SslOk;
    }
    if (bodyLength < SslMacSize)
        return SslFailed;
    rc4Crypt(&session->readCipher, body, body, bodyLength);
    int length = bodyLength - SslMacSize;
    uint8_t expected[SslMacSize];
    recordMac(session->serverMacSecret, session->serverMacSecretLength, session->readSequence, type, body, length,
              expected);
    if (!equalInConstantTime(expected, body + length, SslMacSize))
        return SslFailed;
    if (!incrementSequence(session->readSequence))
        return SslFailed;
    *fragmentLength = length;
    return SslOk;
}

SslStatus openChangeCipherSpec(SslSession* session, const uint8_t* fragment, int length)
{
    // Only once the client's flight is out does the server have keys to
    // switch to; the message itself is the single byte 1.
    if (session->phase != AwaitChangeCipherSpec || length != 1 || fragment[0] != 1)
        return SslFailed;
    session->phase = AwaitServerFinished;
    return SslOk;
}

SslStatus openAlert(SslSession* session, const uint8_t* fragment, int length)
{
    if (length != 2 || fragment[0] == AlertFatal)
        return SslFailed;
    // close_notify ends the stream cleanly: the HTTP client sees the
    // connection close next. Other warnings carry nothing to act on.
    if (fragment[1] == AlertCloseNotify)
        session->phase = PeerClosed;
    return SslOk;
}

SslStatus openHandshake(HttpRequest* request, SecureBlock* secure, const uint8_t* fragment, int length)
{
    // A record that carries no message could be repeated without end.
    if (length == 0)
        return SslFailed;
    SslReader reader = {fragment, length, 0};
    return processHandshakeRecord(&reader, request, secure);
}

SslStatus openRecord(HttpRequest* request, SecureBlock* secure, uint8_t type, uint8_t* body, int bodyLength,
                     uint8_t* out, int* produced)
{
    SslSession* session = secure->session;
    if (type < SslChangeCipherSpec || type > SslApplicationData || session->phase == PeerClosed)
        return SslFailed;
    int length = 0;
    if (openProtected(session, type, body, bodyLength, &length) != SslOk)
        return SslFailed;
    switch (type) {
    case SslChangeCipherSpec:
        return openChangeCipherSpec(session, body, length);
    case SslAlert:
        return openAlert(session, body, length);
    case SslHandshake:
        return openHandshake(request, secure, body, length);
    default:
        // Application data counts only from a server that has proved, with
        // its Finished, that it holds the keys.
        if (session->phase != Established)
            return SslFailed;
        memcpy(out + *produced, body, size_t(length));
        *produced += length;
        return SslOk;
    }
}

} // namespace

SslStatus sslDecrypt(HttpRequest* request, SecureBlock* secure, uint8_t* records, int* length, uint8_t* out,
                     int* room)
{
    SslSession* session = secure ? secure->session : nullptr;
    if (!session || session->failed || !length || !room || *length < 0 || *room < 0)
        return SslFailed;
    int offset = 0;
    int produced = 0;
    while (*length - offset >= SslRecordHeaderSize) {
        uint8_t* header = records + offset;
        int bodyLength = header[3] << 8 | header[4];
        // Checked before the body is there: a longer claim would only make
        // the caller buffer more.
        if (bodyLength > SslMaxRecordBody)
            return failSession(session);
        if (*length - offset - SslRecordHeaderSize < bodyLength)
            break;
        if (session->phase >= AwaitServerFinished && *room - produced < bodyLength) {
            *length = offset;
            *room = produced;
            return produced ? SslOk : SslNeedRoom;
        }
        if (openRecord(request, secure, header[0], header + SslRecordHeaderSize, bodyLength, out, &produced) != SslOk)
            return failSession(session);
        offset += SslRecordHeaderSize + bodyLength;
    }
    *length = offset;
    *room = produced;
    return SslOk;
}

} // namespace orvan
