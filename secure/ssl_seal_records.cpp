// Sealing application data into records (sslEncrypt).
#include "secure/ssl_engine.h"
#include "secure/ssl_session.h"

namespace orvan {

// At most 16384 plain bytes, the most one record may carry. Room is checked before anything
// changes, so SslNeedRoom leaves the cipher and the sequence number as they were.
SslStatus sslEncrypt(HttpRequest*, SecureBlock* secure, const uint8_t* plain, int length, uint8_t* out, int* room)
{
    SslSession* session = secure ? secure->session : nullptr;
    if (!session || session->failed || session->phase != Established || !plain || !out || !room || length < 0 ||
        length > 16384)
        return SslFailed;
    if (*room < length + SslRecordHeaderSize + SslMacSize)
        return SslNeedRoom;
    out[0] = SslApplicationData;
    out[1] = 0x03;
    out[2] = 0x00;
    // The length covers the data and its MAC: 100 plain bytes give 116.
    putBigEndian(uint32_t(length + SslMacSize), 2, out + 3);
    uint8_t mac[SslMacSize];
    // The MAC covers the plain bytes under the current sequence number, before it is incremented.
    recordMac(session->clientMacSecret, session->clientMacSecretLength, session->writeSequence, SslApplicationData,
              plain, length, mac);
    // One keystream runs over the data and then its MAC.
    rc4Crypt(&session->writeCipher, plain, out + SslRecordHeaderSize, length);
    rc4Crypt(&session->writeCipher, mac, out + SslRecordHeaderSize + length, SslMacSize);
    *room -= length + SslRecordHeaderSize + SslMacSize;
    // Incremented only after this record has used it. A wrap marks the session failed.
    if (!incrementSequence(session->writeSequence)) {
        session->failed = 1;
        return SslFailed;
    }
    return SslOk;
}

} // namespace orvan
