/*
 * Moves a request's bytes between its non-blocking socket and its buffers. receiveData and
 * sendData turn socket results into statuses, ending the request on a hard error. flushSend drains
 * sendBuffer through sendData. receiveReplyText reads one block through receiveData and appends it
 * to recvBuffer, or on a secure request stages it in secureRecvBuffer for decodeReceived to open
 * into recvBuffer.
 */
#include "http/socket_io.h"

#include "core/clock.h"
#include "http/library_state.h"
#include "http/receive_throttle.h"
#include "http/request_outcome.h"
#include "http/request_table.h"

namespace orvan {

bool isTryLater(int error)
{
    return error == SocketWouldBlock || error == SocketInProgress || error == SocketTimedOut;
}

ReceiveStatus receiveData(HttpRequest* request, char* destination, int* size)
{
    // One byte of *size is kept for the NUL written after the data; a *size of 4096 reads at most
    // 4095 bytes.
    int most = *size - 1;
    if (request->throttling.throttle) {
        uint32_t now = millisecondTicks();
        // The unsigned subtraction keeps this test right when the millisecond counter wraps; the
        // tick is stored only when a read is actually attempted.
        if (now - request->throttling.lastReadTick < library.throttleIntervalMs)
            return NothingYet;
        request->throttling.lastReadTick = now;
        if (most > library.throttleChunkSize)
            most = library.throttleChunkSize;
    }
    int received = receiveOnSocket(request->socket, destination, most);
    if (received < 0) {
        int error = lastSocketError();
        if (error == SocketNotConnected) {
            request->peerClosed = 1;
            return Closed;
        }
        if (isTryLater(error))
            return NothingYet;
        request->peerClosed = 1;
        failRequestWithSocketError(request, SocketError, error);
        return Failed;
    }
    if (received == 0) {
        request->peerClosed = 1;
        return Closed;
    }
    destination[received] = '\0';
    *size = received;
    return Received;
}

int sendData(HttpRequest* request, const char* bytes, int count)
{
    if (!bytes || count == 0)
        return 0;
    int sent = sendOnSocket(request->socket, bytes, count);
    if (sent < 0) {
        int error = lastSocketError();
        if (isTryLater(error))
            return 0;
        failRequestWithSocketError(request, SocketError, error);
        return -1;
    }
    // A secure request counts the body's plain bytes as the engine takes
    // them (see the post's writers), not the records' bytes on the wire:
    // the count then ends at the body's length.
    if (request->state == SendBody && !request->posting.continueWait && !isSecureTransport(request))
        request->posting.postBytesSent += sent;
    return sent;
}

int flushSend(HttpRequest* request)
{
    HttpBuffer* buffer = &request->sendBuffer;
    // No readiness test first: a send that cannot go now says so, and the
    // pass's wait watches the socket until it can.
    while (buffer->readPos < buffer->length) {
        int sent = sendData(request, buffer->data + buffer->readPos, buffer->length - buffer->readPos);
        if (sent < 0)
            return 0;
        // The socket took nothing now: the rest stays from readPos on for a later pass, and 1 is
        // still returned, so a full socket is never a failure.
        if (sent == 0)
            return 1;
        buffer->readPos += sent;
    }
    return 1;
}

ReceiveStatus receiveReplyText(HttpRequest* request, int blockSize)
{
    char block[4096];
    // The block is capped at the 4096-byte stack array, and receiveData keeps one byte for the
    // NUL, so at most 4095 bytes arrive per call.
    int size = blockSize < int(sizeof block) ? blockSize : int(sizeof block);
    ReceiveStatus status = receiveData(request, block, &size);
    if (status != Received)
        return status;
    if (!isSecureTransport(request))
        return appendBytes(&request->recvBuffer, block, size) ? Received : Failed;
    if (!appendBytes(&request->secureRecvBuffer, block, size))
        return Failed;
    if (!decodeReceived(request)) {
        failRequest(request, SecureChannelError);
        return Failed;
    }
    return Received;
}

} // namespace orvan
