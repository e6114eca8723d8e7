// The HTTP client's public operations: the library's one public header.
//
// Requests are driven without blocking: start one, then call thinkRequests()
// periodically, or waitRequests() and thinkRequests() in turn (or start it in
// blocking mode). Every request ends exactly once
// through its CompletedCallback, called from inside thinkRequests() (or the
// blocking starting call) on the caller's thread, unless it is cancelled or
// the library is cleaned up first.
//
// Names: everything declared here is in namespace orvan (the version macros
// aside), so a program's own Ok, Status or allocate never meets the
// library's.
//
// Threading: the library has one driving thread. Every call declared here
// is made from that thread (callbacks run on it too); none is safe to call
// from another thread at the same time, so a program with several threads
// hands its requests to the driving one.
//
// Ids: an id is the index of a slot in the library's request table, and the
// lowest free slot is handed out first. Once a request has ended (its
// CompletedCallback has returned, or it was cancelled), its id names the next
// request started, so an id kept after that would reach someone else's
// request: forget an id in its CompletedCallback, and cancel only ids not
// forgotten yet.
//
// Ownership: the library owns a request from its start until the end of the
// pass in which it completes; the caller holds only the id. A memory body
// belongs to the library unless the CompletedCallback returns 0: the caller
// then frees it with httpFreeBody(). A caller-supplied buffer is always the
// caller's. Texts handed to callbacks live only for the duration of the call.
#pragma once

#include <cstdint>

namespace orvan {

// The library's version (also the CMake package's: find_package(OrvanHttp 1.0)).
#define ORVAN_HTTP_VERSION_MAJOR 1
#define ORVAN_HTTP_VERSION_MINOR 0
#define ORVAN_HTTP_VERSION_PATCH 0

// The slot index of a request (0, 1, 2, ...), or RequestNotStarted.
typedef int HttpRequestId;

enum HttpRequestError : int {
    RequestNotStarted = -1,
};

// Why the last starting call returned RequestNotStarted (httpLastStartError).
enum HttpStartError : int {
    NoStartError = 0,       // the last starting call started its request
    StartBadArguments = 1,  // no URL, no file name, or a buffer of no size
    StartNoMemory = 2,      // an allocation failed
    StartFileNotOpened = 3, // saveRequestToFile could not create the file
    StartPostRejected = 4,  // the post could not be prepared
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

// Short English texts for results, states and start errors ("Not found
// (404 or 410)", "Reading the body", ...); never null, also for values not
// listed above.
const char* httpResultText(HttpResult result);
const char* httpStateText(HttpState state);
const char* httpStartErrorText(HttpStartError error);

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

// A POST body: a list of parts sent as one of four forms, chosen by what the
// parts are:
//   fields only                     application/x-www-form-urlencoded
//   fields and files                multipart/form-data
//   one XML document                text/xml
//   files and XML, with usePostDime application/dime
// The body is never assembled in memory: its length is computed when the
// request starts, and disk files are read as they go out.
//
// The post belongs to its creator, who frees it with freePost once no request
// uses it any more, unless setPostFreeWithRequest is on: then the request that
// takes it frees it when the body has gone or the request ends. A request that
// does not start (RequestNotStarted) never takes the post. A post must not be
// changed while a request uses it.
struct HttpPost;

// Called in each pass in which body bytes went out. Counts are of body bytes
// (part headers included); `partIndex` is the part being written.
typedef void (*PostProgressCallback)(HttpRequestId request, int64_t bytesSent, int64_t totalSize, int partIndex,
                                     int partCount, void* param);

// Every adding operation returns 1, or 0 with the post unchanged: memory is
// short, an argument is missing, or a name, file name or content type holds a
// CR, an LF or a double quote (it would end up inside a header line), or the
// part's header would not fit 2048 bytes.

// An empty post; null when memory is short.
HttpPost* createPost();
// A form field. With `urlEncode` its value is sent form-encoded in a form body
// (blank as "+", bytes other than letters, digits and "_@-.*" as %XX); in any
// other body, and without it, the value goes as it is.
int addPostField(HttpPost* post, const char* name, const char* value, int urlEncode);
// A file read from `path` when the request starts and as the body goes out;
// the request does not start when it cannot be opened. `fileName` is the name
// the server is told.
int addPostDiskFile(HttpPost* post, const char* name, const char* path, const char* fileName,
                    const char* contentType);
// A file sent from the caller's memory, which must stay valid and unchanged
// until every request that uses the post has ended.
int addPostMemoryFile(HttpPost* post, const char* name, const void* data, int length, const char* fileName,
                      const char* contentType);
// An XML (SOAP) document, copied. Alone, it is the body; with usePostDime it
// is a DIME record of its own.
int addPostXml(HttpPost* post, const char* document, int length);
// Sends the parts as a DIME message (files and XML documents only).
int usePostDime(HttpPost* post);
void setPostProgress(HttpPost* post, PostProgressCallback callback, void* param);
void setPostFreeWithRequest(HttpPost* post, int freeWithRequest);
// Null is ignored.
void freePost(HttpPost* post);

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

// The reason of the last RequestNotStarted (NoStartError after a starting
// call that started its request).
HttpStartError httpLastStartError();

// startRequest with no headers, buffer, post, throttle or progress callback.
HttpRequestId startGet(const char* url, int blocking, CompletedCallback completed, void* param);

// The HTTP status code of the request's last reply (after redirects, the
// final one), while the request runs: in its callbacks, and in its
// CompletedCallback the final status. 0 while no status line has been read
// (and in the CompletedCallback of a request that failed before one); -1 for
// an id that names no running request.
int httpStatusCode(HttpRequestId request);

// Frees a memory body that a CompletedCallback kept by returning 0. Null is
// ignored.
void httpFreeBody(char* body);

// The throttle: a request started with a non-zero `throttle` reads at most
// `bytesPerInterval` bytes, at most once every `intervalMs` milliseconds,
// and asks the system for a receive buffer of that size, so that a
// background download leaves the line to the program. The default is 125
// bytes every 250 ms (500 bytes a second). A new rate holds for receives
// from then on, until it is set again (also across httpCleanup); values
// below 1 are ignored.
void setThrottleRate(int bytesPerInterval, int intervalMs);

// The time one pass (a thinkRequests() call, or one step of a blocking start)
// may spend reading bodies while bytes keep arriving; default 500 ms. A
// program calling thinkRequests() once per frame sets it to what a frame can
// spare. Each request still makes one receive per pass, so a pass lasts at
// most about the budget plus one receive of each request (and the time its
// callbacks take). 0 gives one receive per request per pass; negative values
// are ignored.
void setPassBudget(int milliseconds);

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

// Pins the server key of `host` (as written in URLs, without the port;
// compared without regard to case): every later "https://" request to that
// host, redirects included, goes on only when the server's certificate
// carries an RSA key whose modulus (its big-endian bytes without leading
// zeros) has this SHA-256 digest; any other key ends the request with
// SecureChannelError before a byte of it is sent. A null digest removes the
// pin. Up to 16 hosts of up to 255 characters; 1 when done, 0 when refused.
// Call it from the thread that drives the requests.
int pinServerKey(const char* host, const uint8_t digest[32]);

} // namespace orvan
