#include "http/http.h"

#include "core/clock.h"
#include "core/file.h"
#include "core/lock.h"
#include "http/connection_states.h"
#include "http/library_state.h"
#include "http/lookup_wake.h"
#include "http/post_body.h"
#include "http/request_table.h"
#include "http/request_wait.h"
#include "http/text_copy.h"
#include "secure/ssl_engine.h"

namespace orvan {

namespace {

// The longest a blocking start waits between passes. Sockets and lookups
// wake it sooner; the bound only keeps a wait that missed a change (a system
// that fails to report one) from lasting.
constexpr unsigned BlockingWaitMs = 1000;

void tearDown()
{
    library.teardownPending = 0;
    library.readinessRecorded = 0;
    freeAllRequests();
    releaseRequestWaiting();
    dropLookupWake();
    Lock* lock = library.requestLock;
    library.requestLock = nullptr;
    leaveLock(lock);
    deleteLock(lock);
}

// The outermost pass starts the clock of the time budget; a pass nested in
// a callback spends what is left of it.
void beginPass()
{
    if (library.runningPasses++ == 0)
        library.passStartTick = millisecondTicks();
}

void endPass()
{
    if (--library.runningPasses == 0 && library.teardownPending) {
        enterLock(library.requestLock);
        tearDown();
    }
}

void processInPass(HttpRequest* request)
{
    if (isWorthStepping(request))
        processRequest(request);
}

// A request that does not start leaves its post to the caller, whatever
// freeWithRequest says: the caller cannot tell how far the start got.
HttpRequestId abandonRequest(HttpRequest* request, HttpStartError why)
{
    request->posting.post = nullptr;
    freeRequest(request);
    library.lastStartError = why;
    return RequestNotStarted;
}

// Drives a blocking request to its end, then reports 0 as its id.
HttpRequestId runToEnd(HttpRequest* request)
{
    beginPass();
    while (!processRequest(request)) {
        enterLock(library.requestLock);
        waitForProgress(request, BlockingWaitMs);
        leaveLock(library.requestLock);
        if (library.runningPasses == 1)
            library.passStartTick = millisecondTicks();
    }
    endPass();
    return 0;
}

// Steps common to both starting calls: a started library, a new request with
// copies of the URL and headers and the caller's settings.
HttpRequest* createRequest(const char* url, const char* headers, HttpPost* post, int throttle, int blocking,
                           ProgressCallback progress, CompletedCallback completed, void* param)
{
    if (library.startupCount == 0)
        httpStartup();
    HttpRequest* request = newRequest();
    if (!request) {
        library.lastStartError = StartNoMemory;
        return nullptr;
    }
    request->url = duplicateString(url);
    if (headers && headers[0])
        request->headers = duplicateString(headers);
    if (!request->url || (headers && headers[0] && !request->headers)) {
        freeRequest(request);
        library.lastStartError = StartNoMemory;
        return nullptr;
    }
    request->progressCallback = progress;
    request->throttling.throttle = throttle;
    request->posting.post = post;
    request->blocking = blocking;
    request->completedCallback = completed;
    request->param = param;
    return request;
}

} // namespace

void httpStartup()
{
    enterLock(library.requestLock);
    ++library.startupCount;
    if (library.teardownPending) {
        // Started again from a callback after the last cleanup: the table and
        // the lock stay; the requests that cleanup ended stay ended.
        library.teardownPending = 0;
        leaveLock(library.requestLock);
        return;
    }
    if (library.startupCount == 1) {
        library.requestLock = createLock();
        // "https://" works in every request through the SSL 3.0 engine.
        installSecureEngine(sslEngine());
        return;
    }
    leaveLock(library.requestLock);
}

void httpCleanup()
{
    if (library.startupCount <= 0)
        return;
    enterLock(library.requestLock);
    if (--library.startupCount > 0) {
        leaveLock(library.requestLock);
        return;
    }
    if (library.runningPasses == 0) {
        tearDown();
        return;
    }
    // Called from a callback: end every request now (without callbacks) and
    // free the table once the walk over it is over.
    library.teardownPending = 1;
    for (int i = 0; i < library.requestTable.slotCount; ++i) {
        HttpRequest* request = library.requestTable.slots[i];
        if (request->inUse) {
            request->cancelled = 1;
            request->completed = 1;
        }
    }
    leaveLock(library.requestLock);
}

HttpRequestId startRequest(const char* url, const char* headers, char* buffer, int size, HttpPost* post, int throttle,
                           int blocking, ProgressCallback progress, CompletedCallback completed, void* param)
{
    library.lastStartError = NoStartError;
    if (!url || !url[0] || size < 0 || (buffer && size == 0)) {
        library.lastStartError = StartBadArguments;
        return RequestNotStarted;
    }
    HttpRequest* request = createRequest(url, headers, post, throttle, blocking, progress, completed, param);
    if (!request)
        return RequestNotStarted;
    request->kind = ToMemory;
    int bodyReady = buffer ? initFixedBuffer(request, &request->bodyBuffer, buffer, size)
                           : initBuffer(request, &request->bodyBuffer, BodyBufferSize, BodyBufferStep);
    if (!bodyReady || (post && !preparePost(request)))
        return abandonRequest(request, bodyReady ? StartPostRejected : StartNoMemory);
    return blocking ? runToEnd(request) : request->id;
}

HttpRequestId saveRequestToFile(const char* url, const char* fileName, const char* headers, HttpPost* post,
                                int throttle, int blocking, ProgressCallback progress, CompletedCallback completed,
                                void* param)
{
    library.lastStartError = NoStartError;
    if (!url || !url[0] || !fileName || !fileName[0]) {
        library.lastStartError = StartBadArguments;
        return RequestNotStarted;
    }
    HttpRequest* request = createRequest(url, headers, post, throttle, blocking, progress, completed, param);
    if (!request)
        return RequestNotStarted;
    request->kind = ToFile;
    if (post && !preparePost(request))
        return abandonRequest(request, StartPostRejected);
    // The file is created (or truncated) before any network activity.
    request->saveFile = openFile(fileName, "wb");
    // Bodies are written in whole receive blocks: the stream's own small
    // buffer would only split each of them into more system calls.
    if (request->saveFile)
        setvbuf(request->saveFile, nullptr, _IONBF, 0);
    request->saveFileName = duplicateString(fileName);
    if (!request->saveFile || !request->saveFileName)
        return abandonRequest(request, request->saveFile ? StartNoMemory : StartFileNotOpened);
    return blocking ? runToEnd(request) : request->id;
}

HttpRequestId startGet(const char* url, int blocking, CompletedCallback completed, void* param)
{
    return startRequest(url, nullptr, nullptr, 0, nullptr, 0, blocking, nullptr, completed, param);
}

void thinkRequests()
{
    beginPass();
    if (library.requestTable.activeCount > 0) {
        enterLock(library.requestLock);
        // One look at every socket; the steps read what it found.
        if (!library.readinessRecorded)
            waitForProgress(nullptr, 0);
        library.readinessRecorded = 0;
        forEachActiveRequest(&processInPass);
        leaveLock(library.requestLock);
    }
    endPass();
}

int waitRequests(int timeoutMs)
{
    unsigned timeout = timeoutMs > 0 ? unsigned(timeoutMs) : 0;
    if (library.startupCount == 0) {
        sleepMs(timeout);
        return 0;
    }
    enterLock(library.requestLock);
    int ready = waitForProgress(nullptr, timeout);
    library.readinessRecorded = ready >= 0;
    leaveLock(library.requestLock);
    return ready;
}

void cancelRequest(HttpRequestId id)
{
    HttpRequest* request = findRequest(id);
    if (!request)
        return;
    if (request->busy) {
        // Cancelled from one of its own callbacks: the pass that runs it
        // frees it when control comes back.
        request->cancelled = 1;
        request->completed = 1;
        return;
    }
    freeRequest(request);
}

} // namespace orvan
