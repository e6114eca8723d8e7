// Reading the body and handing it to memory or to the save file.
#include "core/clock.h"
#include "http/connection_states.h"
#include "http/library_state.h"
#include "http/reply_parsing.h"
#include "http/request_outcome.h"
#include "http/request_table.h"
#include "http/socket_io.h"

namespace orvan {

namespace {

bool bodyCutShort(const HttpRequest* request)
{
    if (request->totalSize > 0 && request->bytesReceived < request->totalSize)
        return true;
    return request->reply.chunked && request->chunk.chunkState != LastChunk;
}

// A secure request's received records are opened behind the header text in
// recvBuffer, and the plain bytes decoded from there.
bool decodeSecureBlock(HttpRequest* request, const char* block, int size)
{
    if (!appendBytes(&request->secureRecvBuffer, block, size))
        return false;
    HttpBuffer* plain = &request->recvBuffer;
    plain->length = plain->readPos;
    plain->data[plain->length] = '\0';
    if (!decodeReceived(request)) {
        failRequest(request, SecureChannelError);
        return false;
    }
    int decoded = plain->length - plain->readPos;
    return decoded == 0 || decodeBody(request, plain->data + plain->readPos, decoded);
}

} // namespace

void endBodyAtClose(HttpRequest* request)
{
    if (request->completed && request->result != Ok)
        return;
    if (bodyCutShort(request))
        failRequest(request, BodyTruncated);
    else
        completeRequest(request);
}

bool deliverBody(HttpRequest* request, const char* bytes, int count)
{
    // Bytes beyond the announced length belong to no body: they are dropped,
    // never written.
    if (request->totalSize >= 0 && count > request->totalSize - request->bytesReceived)
        count = int(request->totalSize - request->bytesReceived);
    if (count > 0) {
        if (request->kind == ToMemory) {
            if (!appendBytes(&request->bodyBuffer, bytes, count))
                return false;
        } else {
            size_t written = fwrite(bytes, 1, size_t(count), request->saveFile);
            if (written != size_t(count)) {
                request->bytesReceived += int64_t(written);
                failRequest(request, FileWriteError);
                return false;
            }
        }
        // Counted only once delivered, so the length reported never covers
        // bytes that are not in the body.
        request->bytesReceived += count;
    }
    // Only a length reached ends the body here. A close seen earlier in this
    // pass is acted on once every byte received before it has been decoded
    // (endBodyAtClose), so that a failure in those bytes is not hidden.
    if (request->bytesReceived == request->totalSize)
        completeRequest(request);
    if (count > 0) {
        if (request->kind == ToMemory)
            reportProgress(request, request->bodyBuffer.data, request->bodyBuffer.length);
        else
            reportProgress(request, bytes, count);
    }
    return true;
}

// Reads while bytes are there, until the pass's time budget is spent: a
// caller driving the requests once per frame gets control back in time.
// Each request still makes one receive per pass, so that the requests after
// the one that spent the budget are not starved.
void readBodyStep(HttpRequest* request)
{
    if (request->completed)
        return;
    char block[BodyBlockSize];
    do {
        int size = BodyBlockSize;
        ReceiveStatus status = receiveData(request, block, &size);
        if (status == NothingYet || status == Failed)
            return;
        if (status == Closed) {
            endBodyAtClose(request);
            return;
        }
        bool delivered = isSecureTransport(request) ? decodeSecureBlock(request, block, size)
                                                    : decodeBody(request, block, size);
        if (!delivered)
            return;
    } while (!request->completed && !request->cancelled &&
             millisecondTicks() - library.passStartTick < library.passBudgetMs);
}

} // namespace orvan
