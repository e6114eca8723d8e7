// The secure engine's seam in a request: the SecureBlock fields and the five
// hooks through which the HTTP client drives whatever engine is installed.
// The engine never touches the socket; the client moves bytes between the
// socket and its buffers and the engine only frames and unframes them.
#pragma once

#include <cstdint>

namespace orvan {

struct HttpRequest;
struct SecureBlock;
struct SslSession;

enum SslStatus : int {
    SslOk = 1,
    SslNeedRoom = 2, // an output or the send buffer is too small: make room and call again
    SslFailed = 3,   // fatal: the request ends with SecureChannelError
};

// Starts a session (room for the first message must be free in sendBuffer).
typedef SslStatus (*SecureInitHook)(HttpRequest* request, SecureBlock* block);
// Frees the session; always SslOk, a null block is ignored.
typedef SslStatus (*SecureCleanupHook)(HttpRequest* request, SecureBlock* block);
// Queues the first handshake message in sendBuffer and sets helloSent.
typedef SslStatus (*SecureHandshakeHook)(HttpRequest* request, SecureBlock* block);
// Seals `length` plain bytes into one record at `out`; `room` is the free
// space at `out` on entry and is reduced by the bytes written.
typedef SslStatus (*SecureEncryptHook)(HttpRequest* request, SecureBlock* block, const uint8_t* plain, int length,
                                       uint8_t* out, int* room);
// Opens every complete record at the front of `records`, in place. `length`:
// bytes offered in, bytes consumed out. `room`: space at `out` in, plain bytes
// written out.
typedef SslStatus (*SecureDecryptHook)(HttpRequest* request, SecureBlock* block, uint8_t* records, int* length,
                                       uint8_t* out, int* room);

struct SecureBlock {
    SslSession* session; // null until the engine's init succeeds
    int secureMode;      // 0 off, 1 on
    int sessionActive;   // init succeeded; cleared after secureCleanup
    int helloSent;
    int secureReady;     // from now on application data flows encrypted
    int encryptOutgoing; // outgoing text is staged in secureSendBuffer
    SecureInitHook secureInit;
    SecureCleanupHook secureCleanup;
    SecureHandshakeHook secureHandshake;
    SecureEncryptHook secureEncrypt;
    SecureDecryptHook secureDecrypt;
};

// The operations of one engine, as setSecureMode installs them in a request.
struct SecureEngine {
    SecureInitHook init;
    SecureCleanupHook cleanup;
    SecureHandshakeHook handshake;
    SecureEncryptHook encrypt;
    SecureDecryptHook decrypt;
};

// Makes `engine` the one that later setSecureMode calls install; null
// removes it. While none is installed, a secure request finds no init hook
// and ends with SecureChannelError.
void installSecureEngine(const SecureEngine* engine);

// The value through which the start-up state switches a request's engine on;
// setSecureMode takes it as 1.
constexpr int StartUpSecureMode = 4;

// Switches the secure engine of a request on (mode 1, or StartUpSecureMode) or off (0). 1 when done or when there is nothing to do, 0
// when refused: no such request, a live session, or switching off a request
// whose URL is "https://".
int setSecureMode(int requestId, int mode);

} // namespace orvan
