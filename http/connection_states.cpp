// From a URL to a connected (and, for "https://", handshaken) socket.
#include "http/connection_states.h"

#include "http/library_state.h"
#include "http/request_outcome.h"
#include "http/request_table.h"
#include "http/socket_io.h"
#include "http/url.h"

namespace orvan {

namespace {

// Handshake records are read in blocks of this size (one byte more for the NUL).
constexpr int HandshakeBlockSize = 1025;

// Creates the non-blocking socket and starts the connection. False when the
// request has ended; *connected tells whether the connection is already made.
bool startConnecting(HttpRequest* request, bool* connected)
{
    // A seamed connection (the fuzz targets' feeder) arrives connected and
    // blocking; every other socket is made non-blocking as it is created.
    bool seamed = library.connectionSeam != nullptr;
    request->socket = seamed ? library.connectionSeam(request->host, request->port) : openNonBlockingStreamSocket();
    request->socketEvents = 0;
    if (request->socket == InvalidSocket || (seamed && !setSocketBlocking(request->socket, 0))) {
        failRequestWithSocketError(request, SocketError, lastSocketError());
        return false;
    }
    if (seamed) {
        *connected = true;
        return true;
    }
    if (request->throttling.throttle)
        setReceiveBufferSize(request->socket, library.throttleChunkSize);
    *connected = connectSocket(request->socket, request->address, request->port) == 0;
    if (!*connected) {
        int error = lastSocketError();
        if (!isTryLater(error)) {
            failRequestWithSocketError(request, ConnectError, error);
            return false;
        }
    }
    return true;
}

} // namespace

void startUpStep(HttpRequest* request)
{
    reportProgress(request, nullptr, 0);
    // Every entry starts the socket library, redirects included; it is
    // reference-counted by the system and never cleaned up by the client.
    socketStartup();
    UrlParse parsed = parseUrl(request);
    if (parsed != UrlParsed) {
        // A URL that could not be copied is not a bad URL.
        failRequest(request, parsed == UrlOutOfMemory ? NoMemory : BadUrl);
        return;
    }
    SecureBlock* secure = &request->secureBlock;
    if (request->secure && !secure->secureMode)
        setSecureMode(request->id, StartUpSecureMode);
    else if (!request->secure && secure->secureMode)
        setSecureMode(request->id, 0);
    if (request->secure && !secure->sessionActive) {
        // Without an engine there is no way to talk to a secure server.
        if (!secure->secureInit || secure->secureInit(request, secure) == SslFailed) {
            failRequest(request, SecureChannelError);
            return;
        }
    }
    enterState(request, ResolveHost);
}

void resolveHostStep(HttpRequest* request)
{
    request->address = parseIpv4Address(request->host);
    if (request->address != NoAddress || library.connectionSeam) {
        enterState(request, OpenSocket);
        return;
    }
    if (startHostLookup(request->host, &request->hostLookup) != 0) {
        request->hostLookup = nullptr;
        failRequest(request, HostNotFound);
        return;
    }
    enterState(request, AwaitHost);
}

void awaitHostStep(HttpRequest* request)
{
    uint32_t address = NoAddress;
    HostLookupPoll outcome = pollHostLookup(request->hostLookup, &address);
    if (outcome == LookupPending) {
        reportProgress(request, nullptr, 0);
        return;
    }
    request->hostLookup = nullptr;
    if (outcome == LookupFailed) {
        failRequest(request, HostNotFound);
        return;
    }
    request->address = address;
    enterState(request, OpenSocket);
}

void openSocketStep(HttpRequest* request)
{
    if (request->socket == InvalidSocket) {
        bool connected = false;
        // A connection under way is watched by the pass's wait from now on.
        if (!startConnecting(request, &connected) || !connected)
            return;
    } else {
        // A connect that failed shows as failed (and, on some systems, as
        // readable too); one that succeeded as writable alone.
        int events = request->socketEvents;
        if (events & SocketFailed) {
            failRequestWithSocketError(request, ConnectError, 0);
            return;
        }
        if (!(events & SocketWritable))
            return;
    }
    enterState(request, request->secureBlock.secureMode ? Handshake : SendHeaders);
}

void handshakeStep(HttpRequest* request)
{
    SecureBlock* secure = &request->secureBlock;
    if (!secure->helloSent) {
        if (!secure->secureHandshake || secure->secureHandshake(request, secure) == SslFailed) {
            failRequest(request, SecureChannelError);
            return;
        }
    }
    if (!secure->secureReady) {
        HttpBuffer* pending = &request->sendBuffer;
        if (pending->readPos < pending->length) {
            if (!flushSend(request) || pending->readPos < pending->length)
                return;
            resetBuffer(pending);
        }
        char block[HandshakeBlockSize];
        int size = sizeof block;
        ReceiveStatus status = receiveData(request, block, &size);
        if (status == NothingYet)
            return;
        if (status != Received) {
            // A failed receive has recorded its socket error; the outcome is
            // still that the secure channel could not be set up.
            restateFailure(request, SecureChannelError);
            return;
        }
        if (!appendBytes(&request->secureRecvBuffer, block, size))
            return;
        if (!decodeReceived(request)) {
            failRequest(request, SecureChannelError);
            return;
        }
        if (!secure->secureReady)
            return;
    }
    enterState(request, SendHeaders);
}

} // namespace orvan
