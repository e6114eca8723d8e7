// The per-request record that every part of the HTTP client reads and
// writes. Strings are NUL-terminated copies owned by the request unless said
// otherwise.
#pragma once

#include "core/socket.h"
#include "http/buffer.h"
#include "http/chunked_decoder.h"
#include "http/host_lookup.h"
#include "http/post_transfer.h"
#include "http/receive_throttle.h"
#include "http/reply_head.h"
#include "http/http.h"
#include "http/secure_block.h"

#include <cstdint>
#include <cstdio>

namespace orvan {

enum HttpRequestKind : int {
    ToMemory = 0,
    ToFile = 1,
};

struct HttpRequest {
    int inUse;
    int id;
    HttpRequestKind kind;
    HttpState state;
    char* url; // replaced by redirectUrl on a redirect
    char* host;
    uint32_t address; // IPv4, network byte order
    uint16_t port;
    char* path; // spaces turned into "+"
    int secure; // url begins "https://"
    char* headers; // caller's extra header lines, or null
    FILE* saveFile;
    char* saveFileName;
    int blocking;
    HttpResult result;
    ProgressCallback progressCallback;
    CompletedCallback completedCallback;
    void* param;
    SocketHandle socket; // InvalidSocket when none
    int socketError;     // Winsock code recorded with a failure, 0 when none applies
    int socketEvents;    // SocketReadiness flags of `socket` found by the pass's wait
    HttpBuffer sendBuffer;
    HttpBuffer secureSendBuffer; // plain text staged before encryption
    HttpBuffer recvBuffer;       // plain reply bytes
    HttpBuffer secureRecvBuffer; // raw records of a secure connection
    HttpBuffer bodyBuffer;       // body of a ToMemory request
    ReplyHead reply;
    int completed;    // ended; processRequest finishes it at the end of the pass
    int64_t bytesReceived;
    int64_t totalSize; // -1 while unknown
    char* redirectUrl;
    int redirectCount;
    ChunkDecoder chunk;
    int busy;       // processRequest is running on this request
    int peerClosed; // the peer closed the connection or receiving failed
    ReceiveThrottle throttling;
    PostTransfer posting;
    SecureBlock secureBlock;
    HostLookup* hostLookup;
    // Set when the request is cancelled while processRequest runs on it (from
    // one of its own callbacks, or by the last httpCleanup): the pass stops and
    // frees it without a callback.
    int cancelled;
};

// Buffer sizes: initial bytes, then growth step.
constexpr int SendBufferSize = 2048, SendBufferStep = 4096;
constexpr int SecureSendBufferSize = 2048, SecureSendBufferStep = 1024;
constexpr int RecvBufferSize = 2048, RecvBufferStep = 2048;
constexpr int SecureRecvBufferSize = 2048, SecureRecvBufferStep = 1024;
constexpr int BodyBufferSize = 2048, BodyBufferStep = 2048;

// 1 when the request's outgoing and incoming bytes pass through the engine.
inline int isSecureTransport(const HttpRequest* request)
{
    return request->secureBlock.secureMode && request->secureBlock.encryptOutgoing;
}

} // namespace orvan
