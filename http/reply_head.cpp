// Reading a reply's head: status line and header block, as many interim
// (1xx) replies as come before the final one, then the final head.
//
// Every head that lies complete in recvBuffer is read in the same pass, so a
// burst of interim replies takes one pass, not one each. An interim reply is
// dropped by moving past it; the bytes after the last one are moved to the
// front of recvBuffer once per pass, and only while the next head is not
// complete, so no byte is copied more than twice. All heads of a reply count
// against MaxReplyHeadBytes together, which bounds recvBuffer.
#include "http/connection_states.h"
#include "http/reply_parsing.h"
#include "http/request_outcome.h"
#include "http/socket_io.h"

#include <cstring>

namespace orvan {

namespace {

int headBytesFrom(const HttpRequest* request, int start, int end)
{
    return request->reply.interimHeadBytes + (end - start);
}

// Moves the reply that begins at `start` to the front of recvBuffer, with its
// terminating NUL; the offsets into it move along.
void moveReplyToFront(HttpRequest* request, int start)
{
    if (start == 0)
        return;
    HttpBuffer* text = &request->recvBuffer;
    memmove(text->data, text->data + start, size_t(text->length - start) + 1);
    text->length -= start;
    text->readPos = text->readPos > start ? text->readPos - start : 0;
    if (request->state == ReadHeaders)
        request->reply.headerOffset -= start;
}

// The status line of the reply at `start`. A final reply is moved to the
// front of recvBuffer before its headers are read, so that its head lies
// where the rest of the request expects it. False while it is incomplete or
// when it has ended the request.
bool takeStatusLine(HttpRequest* request, int* start)
{
    int lineEnd = 0;
    if (!findStatusLine(request, *start, &lineEnd))
        return false;
    if (!parseStatusLine(request, request->recvBuffer.data + *start))
        return false;
    if (request->reply.statusCode / 100 != 1) {
        moveReplyToFront(request, *start);
        lineEnd -= *start;
        *start = 0;
    }
    request->reply.headerOffset = lineEnd + 2;
    request->recvBuffer.readPos = request->reply.headerOffset;
    enterState(request, ReadHeaders);
    return true;
}

// A complete header block, checked before anything in it is believed.
bool headIsAcceptable(HttpRequest* request, int start, const HeadEnd& end)
{
    if (headBytesFrom(request, start, end.next) > MaxReplyHeadBytes) {
        failRequest(request, MalformedReply);
        return false;
    }
    // A NUL would end the header text early and hide the lines after it from
    // every search.
    const char* block = request->recvBuffer.data + request->reply.headerOffset;
    if (memchr(block, '\0', size_t(end.cut - request->reply.headerOffset))) {
        failRequest(request, MalformedReply);
        return false;
    }
    return true;
}

// The head at `start` is not complete yet: a close makes it MalformedReply,
// and so does a head grown past the cap; otherwise the request waits, with
// every byte held searched.
void awaitMoreHead(HttpRequest* request, int start, ReceiveStatus status)
{
    HttpBuffer* text = &request->recvBuffer;
    moveReplyToFront(request, start);
    text->readPos = text->length;
    if (status == Closed)
        failRequestWithSocketError(request, MalformedReply, lastSocketError());
    else if (headBytesFrom(request, 0, text->length) > MaxReplyHeadBytes)
        failRequest(request, MalformedReply);
}

void readReplyHead(HttpRequest* request, int blockSize)
{
    // A redirect taken earlier in this pass: the pass ends with the restart.
    if (request->redirectUrl)
        return;
    HttpBuffer* text = &request->recvBuffer;
    ReceiveStatus status = receiveReplyText(request, blockSize);
    if (status == Failed || (status == NothingYet && text->readPos >= text->length))
        return;
    int start = 0;
    while (!request->completed && !request->cancelled) {
        if (request->state == ReadStatus && !takeStatusLine(request, &start)) {
            if (!request->completed)
                awaitMoreHead(request, start, status);
            return;
        }
        HeadEnd end;
        if (!findHeadEnd(request, &end)) {
            awaitMoreHead(request, start, status);
            return;
        }
        if (!headIsAcceptable(request, start, end))
            return;
        if (request->reply.statusCode / 100 != 1) {
            takeFinalHead(request, end, status);
            return;
        }
        // An interim reply: the next reply begins after it.
        request->reply.interimHeadBytes += end.next - start;
        start = end.next;
        text->readPos = start;
        enterState(request, ReadStatus);
    }
}

} // namespace

void readStatusStep(HttpRequest* request)
{
    readReplyHead(request, StatusBlockSize);
}

void readHeadersStep(HttpRequest* request)
{
    readReplyHead(request, HeaderBlockSize);
}

} // namespace orvan
