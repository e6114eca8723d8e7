// The SSL 3.0 client engine's per-connection state, and the engine's
// internal operations shared between its files. One suite only: 0x0004
// (RSA key exchange, RC4 with a 128-bit key, MD5 record MAC).
//
// Rules for every operation here:
// - The engine never touches a socket; bytes come and go through the
//   request's buffers, moved by the HTTP client.
// - Failures are sticky: once a session has failed, every later call fails.
// - Nothing a peer sends is trusted for a size: every length is checked
//   against the bytes present and against the limits below before use.
#pragma once

#include "http/secure_block.h"
#include "secure/md5.h"
#include "secure/rc4.h"
#include "secure/rsa.h"
#include "secure/sha1.h"

#include <cstdint>

namespace orvan {

struct HttpBuffer;

constexpr int SslRecordHeaderSize = 5;
constexpr int SslMacSize = 16;
constexpr int SslRandomSize = 32;
constexpr int SslMasterSecretSize = 48;
constexpr int SslFinishedSize = 36; // MD5 part (16) and SHA-1 part (20)
constexpr int SslClientHelloSize = 50;
constexpr uint16_t SslSuiteRsaRc4Md5 = 0x0004;
// A record body may carry at most 2^14 plain bytes plus 2048 of expansion:
// anything longer cannot be a record of this protocol, and refusing it keeps
// the receive buffer bounded whatever the server sends.
constexpr int SslMaxRecordBody = 16384 + 2048;
// Server keys of 1024 to 4096 bits: the modulus's byte length.
constexpr int SslMinModulusBytes = 128;
constexpr int SslMaxModulusBytes = 512;

enum SslContentType : uint8_t {
    SslChangeCipherSpec = 20,
    SslAlert = 21,
    SslHandshake = 22,
    SslApplicationData = 23,
};

enum SslHandshakeType : uint8_t {
    SslClientHelloType = 1,
    SslServerHelloType = 2,
    SslCertificateType = 11,
    SslServerHelloDoneType = 14,
    SslClientKeyExchangeType = 16,
    SslFinishedType = 20,
};

// Where the handshake stands; each phase admits only the server messages
// that the protocol allows there.
enum SslPhase : int {
    AwaitServerHello = 0,      // hello sent
    AwaitServerHelloDone = 1,  // ServerHello read: Certificate, then ServerHelloDone
    AwaitChangeCipherSpec = 2, // client flight queued, keys derived
    AwaitServerFinished = 3,   // server's ChangeCipherSpec read: records are encrypted
    Established = 4,           // server's Finished verified: application data may flow
    PeerClosed = 5,            // close_notify received: nothing more may arrive
};

struct SslSession {
    int32_t sessionIdLength;
    uint8_t sessionId[256];
    uint16_t cipherSuite;
    RsaPublicKey serverKey;
    uint8_t writeSequence[8];
    uint8_t clientMacSecret[20];
    uint8_t serverMacSecret[20];
    uint8_t clientWriteKey[16];
    uint8_t serverWriteKey[16];
    int32_t clientMacSecretLength, serverMacSecretLength, clientWriteKeyLength, serverWriteKeyLength;
    Rc4State writeCipher;
    Rc4State readCipher;
    Md5Context handshakeMd5;
    Sha1Context handshakeSha1;
    uint8_t serverRandom[SslRandomSize];
    uint8_t clientRandom[SslRandomSize];
    uint8_t preMasterSecret[SslMasterSecretSize];
    uint8_t masterSecret[SslMasterSecretSize];
    // Received records are authenticated: their own sequence, counted from
    // the server's ChangeCipherSpec.
    uint8_t readSequence[8];
    int32_t modulusLength; // bytes of the server's modulus, 0 until a certificate was read
    uint8_t modulusDigest[32]; // its SHA-256, for key pins
    SslPhase phase;
    int failed;
    // The server's Finished as it must arrive: computed once the client's
    // Finished has joined the transcript.
    uint8_t expectedServerFinished[SslFinishedSize];
};

// A bounded reader over one record's body.
struct SslReader {
    const uint8_t* bytes;
    int length;
    int position;
};

// The integer readers: 0 when the reader has fewer bytes left than asked
// (nothing is consumed then), else 1.
int readBytes(SslReader* reader, uint8_t* destination, int count);
// `size` of 1 to 4 bytes, big-endian, into *result.
int readBigEndian(int size, SslReader* reader, uint32_t* result);
// A DER SEQUENCE header (30, then a short or long length of up to 4 bytes);
// the content length must not pass the reader's end.
int readDerSequence(SslReader* reader, uint32_t* contentLength);
// The low `size` bytes (1 to 4) of value, most significant first.
void putBigEndian(uint32_t value, int size, uint8_t* destination);

// Adds one to a 64-bit big-endian sequence number. 0 when it would wrap:
// a sequence number must never repeat under one key.
int incrementSequence(uint8_t sequence[8]);
// MD5(secret | pad2 | MD5(secret | pad1 | sequence | type | length | fragment)).
void recordMac(const uint8_t* secret, int secretLength, const uint8_t sequence[8], uint8_t type,
               const uint8_t* fragment, int length, uint8_t mac[SslMacSize]);
// 1 when the n bytes are equal; the time taken does not depend on where they
// differ.
int equalInConstantTime(const uint8_t* a, const uint8_t* b, int n);

// Feeds bytes to both transcript hashes.
void addToTranscript(SslSession* session, const uint8_t* bytes, int length);
// The 36 Finished bytes for `sender` ("CLNT" or "SRVR") over the transcript
// so far; the running hashes are left as they were.
void computeFinished(const SslSession* session, const char sender[4], uint8_t finished[SslFinishedSize]);

// Reads every message of one Handshake record's (decrypted) body.
SslStatus processHandshakeRecord(SslReader* record, HttpRequest* request, SecureBlock* secure);
// The Certificate message after its type byte: fills serverKey and
// modulusLength from the first certificate.
SslStatus readCertificateMessage(SslReader* record, SslSession* session);
// Queues ClientKeyExchange, ChangeCipherSpec and Finished in the request's
// send buffer and derives the keys.
SslStatus answerServerHelloDone(HttpRequest* request, SslSession* session);
// Master secret, key block, MAC secrets, RC4 keys.
void deriveKeys(SslSession* session);

// Fills `bytes` from the operating system's random source; 0 on failure.
int sslRandomBytes(uint8_t* bytes, int count);

} // namespace orvan
