/*
 * Drives one request through its connection states in a single pass, and when a redirect is
 * pending, resets the request so that the next pass starts again at StartUp with the new URL.
 * processRequest uses the busy flag to keep a nested call from stepping the same request. It then
 * frees a cancelled request or finishes a completed one, and returns 1 only in those two cases.
 * restartForRedirect drops the host lookup, socket, buffers and reply fields, and counts the
 * redirect.
 */
#include "core/allocator.h"
#include "http/connection_states.h"
#include "http/request_outcome.h"
#include "http/request_table.h"
#include "http/url.h"

namespace orvan {

namespace {

typedef void (*StateStep)(HttpRequest* request);

// Indexed by HttpState.
constexpr StateStep stateSteps[] = {
    &startUpStep,    &resolveHostStep, &awaitHostStep,  &openSocketStep,  &handshakeStep, &sendHeadersStep,
    &sendBodyStep,   &awaitReplyStep,  &readStatusStep, &readHeadersStep, &readBodyStep,
};

void runStateSteps(HttpRequest* request)
{
    // The state is read afresh before each test, so a request that moves
    // forward runs the following states in the same pass.
    for (int state = StartUp; state <= ReadBody; ++state) {
        // A step that ends the request stops the walk, so no later state runs on it.
        if (request->completed)
            return;
        if (request->state == state)
            stateSteps[state](request);
    }
}

} // namespace

int processRequest(HttpRequest* request)
{
    // A call made from inside one of this request's callbacks returns 0 and steps nothing.
    if (request->busy)
        return 0;
    request->busy = 1;
    if (!request->cancelled) {
        runStateSteps(request);
        // A redirect found in this pass is acted on only while the request is still running.
        if (request->redirectUrl && !request->completed)
            restartForRedirect(request);
    }
    if (request->cancelled) {
        freeRequest(request);
        return 1;
    }
    // Only a request still in progress is released for later passes; a finished one goes to
    // finishRequest.
    if (!request->completed) {
        request->busy = 0;
        return 0;
    }
    finishRequest(request);
    return 1;
}

void restartForRedirect(HttpRequest* request)
{
    request->state = StartUp;
    if (request->hostLookup) {
        cancelHostLookup(request->hostLookup);
        request->hostLookup = nullptr;
    }
    release(request->url);
    request->url = request->redirectUrl;
    request->redirectUrl = nullptr;
    release(request->host);
    release(request->path);
    request->host = nullptr;
    request->path = nullptr;
    request->address = 0;
    request->port = 0;
    shutdownAndCloseSocket(request->socket);
    request->socket = InvalidSocket;
    resetBuffer(&request->sendBuffer);
    resetBuffer(&request->secureSendBuffer);
    resetBuffer(&request->recvBuffer);
    resetBuffer(&request->secureRecvBuffer);
    request->reply.httpMajor = 0;
    request->reply.httpMinor = 0;
    request->reply.statusCode = 0;
    request->reply.reasonOffset = 0;
    request->reply.headerOffset = 0;
    request->reply.interimHeadBytes = 0;
    request->peerClosed = 0;
    SecureBlock* secure = &request->secureBlock;
    // A secure new URL keeps secureMode and the session for the next handshake; any other URL
    // turns both off.
    if (secure->sessionActive) {
        if (secure->secureCleanup)
            secure->secureCleanup(request, secure);
        secure->sessionActive = 0;
        if (!hasSecureScheme(request->url)) {
            secure->secureMode = 0;
            secure->session = nullptr;
        }
    }
    ++request->redirectCount;
}

} // namespace orvan
