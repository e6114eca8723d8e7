// The HTTP client's public operations.
//
// Requests are driven without blocking: start one, then call thinkRequests()
// periodically, or waitRequests() and thinkRequests() in turn (or start it in
// blocking mode). Every request ends exactly once
// through its CompletedCallback, called from inside thinkRequests() (or the
// blocking starting call) on the caller's thread, unless it is cancelled or
// the library is cleaned up first.
//
// Ownership: the library owns a request from its start until the end of the
// pass in which it completes; the caller holds only the id, which names a
// newer request soon after. A memory body belongs to the library unless the
// CompletedCallback returns 0: the caller then frees it with release()
// (core/allocator.h). A caller-supplied buffer is always the caller's.
// Texts handed to callbacks live only for the duration of the call.
#pragma once

#include <cstdint>

// The library's version (also the CMake package's: find_package(OrvanHttp 1.0)).
#define ORVAN_HTTP_VERSION_MAJOR 1
#define ORVAN_HTTP_VERSION_MINOR 0
#define ORVAN_HTTP_VERSION_PATCH 0

// The slot index of a request (0, 1, 2, ...), or RequestNotStarted.
typedef int HttpRequestId;

enum HttpRequestError : int {
    RequestNotStarted = -1,
};

enum HttpResult : int {
    Ok = 0,                  // finished; also any final status that is not 4xx or 5xx
    NoMemory = 1,            // an allocation failed
    UserBufferFull = 2,      // the body did not fit the caller's buffer
    BadUrl = 3,              // the URL could not be parsed
    HostNotFound = 4,        // the host lookup could not start or found nothing
    SocketError = 5,         // socket creation, send, receive or poll failed
    ConnectError = 6,        // the connection could not be made
    MalformedReply = 7,      // bad status line, header block or chunk size
    ClientError = 8,         // 4xx other than 401, 403, 404, 410
    AuthRequired = 9,        // 401
    AccessDenied = 10,       // 403
    NotFound = 11,           // 404, 410, or a 3xx after eleven redirects
    ServerFault = 12,        // 5xx
    FileWriteError = 13,     // the save file took fewer bytes than received; it is deleted
    FileReadError = 14,      // a file part of a post could not be read
    BodyTruncated = 15,      // the connection closed before Content-Length bytes
    BodyTooLarge = 16,       // Content-Length above 9223372036854775806
    SecureChannelError = 17, // the secure engine failed or is missing
};

// The connection states, as the ProgressCallback sees them.
enum HttpState : int {
    StartUp = 0,
    ResolveHost = 1,
    AwaitHost = 2,
    OpenSocket = 3,
    Handshake = 4,
    SendHeaders = 5,
    SendBody = 6,
    AwaitReply = 7,
    ReadStatus = 8,
    ReadHeaders = 9,
    ReadBody = 10,
};

// Called once when a request ends. `body` is the memory body followed by a
// NUL (null for a request saved to a file); `length` is the body bytes
// received. Return 0 to keep a library-owned memory body.
typedef int (*CompletedCallback)(HttpRequestId request, HttpResult result, char* body, int64_t length, void* param);

// Called at state changes (data null, length 0), once per pass while a host
// lookup is pending, and whenever body bytes arrive: for a memory body with
// the whole body so far, for a file with the piece just written. `totalSize`
// is -1 while unknown.
typedef void (*ProgressCallback)(HttpRequestId request, HttpState state, const char* data, int64_t length,
                                 int64_t bytesReceived, int64_t totalSize, void* param);

struct HttpPost;

// Reference-counted: each httpStartup is matched by one httpCleanup. The last
// cleanup frees every request without calling its callbacks. A starting call
// made while the library is not started starts it.
void httpStartup();
void httpCleanup();

// Starts a GET (a POST when `post` is given) whose body goes to memory: into
// `buffer` of `size` bytes when given (it never grows; a body that does not
// fit ends with UserBufferFull), else into a growing library buffer.
// `headers` are extra header lines ("Name: value\r\n" each), sent verbatim.
// Returns the request id; RequestNotStarted on bad arguments or exhausted
// memory; 0 in blocking mode once the request has ended and its callback ran.
HttpRequestId startRequest(const char* url, const char* headers, char* buffer, int size, HttpPost* post, int throttle,
                           int blocking, ProgressCallback progress, CompletedCallback completed, void* param);

// As startRequest, with the body written to `fileName`. The file is created
// (or truncated) before the call returns; a request that cannot open it does
// not start. A failed write deletes it; every other ending leaves it as written.
HttpRequestId saveRequestToFile(const char* url, const char* fileName, const char* headers, HttpPost* post,
                                int throttle, int blocking, ProgressCallback progress, CompletedCallback completed,
                                void* param);

// startRequest with no headers, buffer, post, throttle or progress callback.
HttpRequestId startGet(const char* url, int blocking, CompletedCallback completed, void* param);

// One pass over every active request. Callbacks run inside it and may start
// or cancel other requests (not the one they are called for).
void thinkRequests();

// Blocks until some active request can make progress (its socket is readable
// or writable as its state needs, its host lookup has finished, its throttle
// interval has passed) or `timeoutMs` has passed; returns at once when one
// can already. All sockets are waited on with one system call. No callback
// runs here: the progress is made by the thinkRequests() that follows.
// Returns 1 when some request can make progress, 0 when the time ran out
// (also when no request is active: it then just sleeps), -1 when the wait
// itself failed (the next pass then treats the sockets as failed).
// Call it from the thread that calls thinkRequests(), never from a callback.
int waitRequests(int timeoutMs);

// Ends a running request at once: no callback runs; a save file is closed and
// left as far as it was written. An unknown or free id is ignored.
void cancelRequest(HttpRequestId request);
