// The client's answer to ServerHelloDone: ClientKeyExchange,
// ChangeCipherSpec and Finished, queued together in the send buffer.
#include "secure/ssl_session.h"

#include "http/request.h"

#include <cstring>

namespace orvan {

namespace {

constexpr int FinishedMessageSize = 4 + SslFinishedSize;
// Covers the 9 bytes of the key-exchange record and handshake headers, the 6-byte ChangeCipherSpec
// record, and the Finished record's header, message and MAC; only the RSA ciphertext is added on
// top.
constexpr int FlightOverhead = 9 + 6 + SslRecordHeaderSize + FinishedMessageSize + SslMacSize; // 76

void wipe(uint8_t* bytes, int count)
{
    // The writes go through a volatile pointer, so the compiler cannot drop them as dead stores.
    volatile uint8_t* target = bytes;
    for (int i = 0; i < count; ++i)
        target[i] = 0;
}

} // namespace

SslStatus answerServerHelloDone(HttpRequest* request, SslSession* session)
{
    const int k = session->modulusLength;
    // Assumes `k` is at most SslMaxModulusBytes, because the ciphertext is written in place.
    uint8_t flight[SslMaxModulusBytes + FlightOverhead];
    uint8_t* at = flight;

    session->preMasterSecret[0] = 0x03;
    session->preMasterSecret[1] = 0x00;
    if (!sslRandomBytes(session->preMasterSecret + 2, SslMasterSecretSize - 2))
        return SslFailed;

    // ClientKeyExchange: the encrypted secret as it stands, with no length
    // of its own (SSL 3.0 has none).
    const uint8_t keyExchangeHeader[] = {0x16, 0x03, 0x00, 0, 0, SslClientKeyExchangeType, 0, 0, 0};
    memcpy(at, keyExchangeHeader, sizeof keyExchangeHeader);
    // With `k` = 256, the record length is 260 (handshake header plus ciphertext) and the message
    // length is 256.
    putBigEndian(uint32_t(k + 4), 2, at + 3);
    putBigEndian(uint32_t(k), 3, at + 6);
    if (rsaEncryptPkcs1(&session->serverKey, session->preMasterSecret, SslMasterSecretSize, at + 9) != 0)
        return SslFailed;
    // The transcript gets the handshake message without its record header.
    addToTranscript(session, at + SslRecordHeaderSize, 4 + k);
    at += 9 + k;

    const uint8_t changeCipherSpec[] = {0x14, 0x03, 0x00, 0x00, 0x01, 0x01};
    memcpy(at, changeCipherSpec, sizeof changeCipherSpec);
    at += sizeof changeCipherSpec;

    // Needs the pre-master secret and both randoms, so it must run before the wipe; it also keys
    // both RC4 ciphers.
    deriveKeys(session);
    wipe(session->preMasterSecret, SslMasterSecretSize);

    // Finished, the first record under the new keys, sequence number 0.
    uint8_t* record = at;
    const uint8_t finishedHeader[] = {0x16, 0x03, 0x00, 0x00, 0x38, SslFinishedType, 0x00, 0x00, 0x24};
    memcpy(record, finishedHeader, sizeof finishedHeader);
    uint8_t* message = record + SslRecordHeaderSize;
    // Computed before the message enters the transcript; the server's expected value, computed
    // after, covers it.
    computeFinished(session, "CLNT", message + 4);
    recordMac(session->clientMacSecret, session->clientMacSecretLength, session->writeSequence, SslHandshake, message,
              FinishedMessageSize, message + FinishedMessageSize);
    incrementSequence(session->writeSequence);
    // The server's Finished covers the client's too.
    addToTranscript(session, message, FinishedMessageSize);
    computeFinished(session, "SRVR", session->expectedServerFinished);
    // Encrypts the message and its MAC in place; the record header stays plain.
    rc4Crypt(&session->writeCipher, message, message, FinishedMessageSize + SslMacSize);
    at = message + FinishedMessageSize + SslMacSize;

    int size = int(at - flight);
    int queued = appendBytes(&request->sendBuffer, reinterpret_cast<const char*>(flight), size);
    wipe(flight, size);
    // By now the keys are derived and the write sequence has advanced, so this flight cannot be
    // rebuilt.
    if (!queued)
        return SslFailed;
    session->phase = AwaitChangeCipherSpec;
    return SslOk;
}

} // namespace orvan
