#include "http/http.h"

#include "core/clock.h"
#include "core/file.h"
#include "core/lock.h"
#include "http/connection_states.h"
#include "http/lookup_wake.h"
#include "http/post_body.h"
#include "http/request_table.h"
#include "http/request_wait.h"
#include "http/text_copy.h"
#include "secure/ssl_engine.h"

namespace {

// The longest a blocking start waits between passes. Sockets and lookups
// wake it sooner; the bound only keeps a wait that missed a change (a system
// that fails to report one) from lasting.
constexpr unsigned BlockingWaitMs = 1000;

// Passes (thinkRequests or a blocking start) running now, nested ones
// included. The table must outlive every pass that walks it, so a cleanup
// asked for from inside a callback is carried out when the outermost pass
// ends.
int runningPasses;
int teardownPending;

// Set by a waitRequests that looked at every socket: the pass that follows
// uses what it found instead of looking again.
int readinessRecorded;

void tearDown()
{
    teardownPending = 0;
    readinessRecorded = 0;
    freeAllRequests();
    releaseRequestWaiting();
    dropLookupWake();
    Lock* lock = requestLock;
    requestLock = nullptr;
    leaveLock(lock);
    deleteLock(lock);
}

// The outermost pass starts the clock of the time budget; a pass nested in
// a callback spends what is left of it.
void beginPass()
{
    if (runningPasses++ == 0)
        passStartTick = millisecondTicks();
}

void endPass()
{
    if (--runningPasses == 0 && teardownPending) {
        enterLock(requestLock);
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
    lastStartError = why;
    return RequestNotStarted;
}

// Drives a blocking request to its end, then reports 0 as its id.
HttpRequestId runToEnd(HttpRequest* request)
{
    beginPass();
    while (!processRequest(request)) {
        enterLock(requestLock);
        waitForProgress(request, BlockingWaitMs);
        leaveLock(requestLock);
        if (runningPasses == 1)
            passStartTick = millisecondTicks();
    }
    endPass();
    return 0;
}

// Steps common to both starting calls: a started library, a new request with
// copies of the URL and headers and the caller's settings.
HttpRequest* createRequest(const char* url, const char* headers, HttpPost* post, int throttle, int blocking,
                           ProgressCallback progress, CompletedCallback completed, void* param)
{
    if (startupCount == 0)
        httpStartup();
    HttpRequest* request = newRequest();
    if (!request) {
        lastStartError = StartNoMemory;
        return nullptr;
    }
    request->url = duplicateString(url);
    if (headers && headers[0])
        request->headers = duplicateString(headers);
    if (!request->url || (headers && headers[0] && !request->headers)) {
        freeRequest(request);
        lastStartError = StartNoMemory;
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
    enterLock(requestLock);
    ++startupCount;
    if (teardownPending) {
        // Started again from a callback after the last cleanup: the table and
        // the lock stay; the requests that cleanup ended stay ended.
        teardownPending = 0;
        leaveLock(requestLock);
        return;
    }
    if (startupCount == 1) {
        requestLock = createLock();
        // "https://" works in every request through the SSL 3.0 engine.
        installSecureEngine(sslEngine());
        return;
    }
    leaveLock(requestLock);
}

void httpCleanup()
{
    if (startupCount <= 0)
        return;
    enterLock(requestLock);
    if (--startupCount > 0) {
        leaveLock(requestLock);
        return;
    }
    if (runningPasses == 0) {
        tearDown();
        return;
    }
    // Called from a callback: end every request now (without callbacks) and
    // free the table once the walk over it is over.
    teardownPending = 1;
    for (int i = 0; i < requestTable.slotCount; ++i) {
        HttpRequest* request = requestTable.slots[i];
        if (request->inUse) {
            request->cancelled = 1;
            request->completed = 1;
        }
    }
    leaveLock(requestLock);
}

HttpRequestId startRequest(const char* url, const char* headers, char* buffer, int size, HttpPost* post, int throttle,
                           int blocking, ProgressCallback progress, CompletedCallback completed, void* param)
{
    lastStartError = NoStartError;
    if (!url || !url[0] || size < 0 || (buffer && size == 0)) {
        lastStartError = StartBadArguments;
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
    lastStartError = NoStartError;
    if (!url || !url[0] || !fileName || !fileName[0]) {
        lastStartError = StartBadArguments;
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
    if (requestTable.activeCount > 0) {
        enterLock(requestLock);
        // One look at every socket; the steps read what it found.
        if (!readinessRecorded)
            waitForProgress(nullptr, 0);
        readinessRecorded = 0;
        forEachActiveRequest(&processInPass);
        leaveLock(requestLock);
    }
    endPass();
}

int waitRequests(int timeoutMs)
{
    unsigned timeout = timeoutMs > 0 ? unsigned(timeoutMs) : 0;
    if (startupCount == 0) {
        sleepMs(timeout);
        return 0;
    }
    enterLock(requestLock);
    int ready = waitForProgress(nullptr, timeout);
    readinessRecorded = ready >= 0;
    leaveLock(requestLock);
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
