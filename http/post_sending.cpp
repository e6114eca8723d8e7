// The SendBody state: the body goes out piece by piece, as far as the socket
// takes it in each pass, and never blocks. The position is held in
// postPartIndex and in each part's `sent`, so a pass can stop after any block
// and the next one continues there once sendBuffer has been flushed.
#include "http/connection_states.h"
#include "http/post_body.h"
#include "http/request_outcome.h"
#include "http/socket_io.h"

namespace orvan {

namespace {

constexpr int ClosingLineBytes = 43;

bool hasQueuedBytes(const HttpRequest* request)
{
    return request->sendBuffer.readPos < request->sendBuffer.length;
}

PostPartState* stateAt(HttpRequest* request, int index)
{
    return static_cast<PostPartState*>(elementAt(request->posting.postStates, index));
}

// The body cannot go on. A server that has already answered (an error status
// such as 413 or 500, typically before closing) is heard out in this same
// pass: the reply is read as any other, its 4xx or 5xx status replaces the
// failure, and any other reply leaves the failure as the result.
void endBodyAfterFailure(HttpRequest* request)
{
    releasePost(request);
    // No part of the body goes again, not even after a redirect.
    request->posting.postSent = 1;
    if (request->cancelled || request->socket == InvalidSocket)
        return;
    int readable = 0;
    if (pollSocket(request->socket, &readable, nullptr, nullptr) > 0 && readable) {
        request->completed = 0;
        enterState(request, ReadStatus);
    }
}

void reportPostProgress(HttpRequest* request)
{
    if (request->posting.postProgressCallback)
        request->posting.postProgressCallback(request->id, request->posting.postBytesSent, request->posting.postTotalSize,
                                      request->posting.postPartIndex, elementCount(request->posting.postStates),
                                      request->posting.postParam);
}

} // namespace

int sendOrQueue(HttpRequest* request, const char* bytes, int count)
{
    HttpBuffer* out = &request->sendBuffer;
    if (count <= 0)
        return hasQueuedBytes(request) ? WritePending : Written;
    if (sealsOutgoing(request)) {
        if (!appendEncrypted(out, bytes, count)) {
            failRequest(request, SecureChannelError);
            return WriteFailed;
        }
        countSealedBytes(request, count);
        if (!flushSend(request))
            return WriteFailed;
        if (hasQueuedBytes(request))
            return WritePending;
        resetBuffer(out);
        return Written;
    }
    int sent = 0;
    if (!hasQueuedBytes(request)) {
        // Nothing waits ahead of these bytes: straight to the socket.
        resetBuffer(out);
        sent = sendData(request, bytes, count);
        if (sent < 0)
            return WriteFailed;
        if (sent == count)
            return Written;
    }
    return appendBytes(out, bytes + sent, count - sent) ? WritePending : WriteFailed;
}

int writePart(PostPartState* state, HttpRequest* request, int isFirst, int isLast)
{
    if (state->sent == -1) {
        // Built once: a header that has to wait stays queued in sendBuffer,
        // and the next pass only flushes it.
        char area[PartHeaderArea];
        int length = buildPartHeader(request->posting.post, &state->part, partContentSize(state), isFirst, isLast, area);
        if (length < 0) {
            // The builder refused every header that could not fit.
            failRequest(request, NoMemory);
            return WriteFailed;
        }
        state->sent = 0;
        int outcome = sendOrQueue(request, area, length);
        if (outcome != Written)
            return outcome;
    }
    switch (state->part.partKind) {
    case StringField: return writeStringValue(state, request);
    case DiskFile: return writeDiskFile(state, request);
    case MemoryFile: return writeMemoryFile(state, request);
    case XmlDocument: return writeXmlPart(state, request);
    }
    return WriteFailed;
}

PostStepResult sendPostStep(HttpRequest* request)
{
    int partCount = elementCount(request->posting.postStates);
    if (hasQueuedBytes(request)) {
        if (!flushSend(request))
            return PostFailed;
        if (hasQueuedBytes(request))
            return PostPending;
        resetBuffer(&request->sendBuffer);
        if (request->posting.continueWait)
            return PostPaused;
        if (request->posting.postPartIndex == partCount)
            return PostDone;
    }
    if (request->posting.continueWait) {
        HttpPost* post = request->posting.post;
        if (!post->hasFiles && !post->xmlMode) {
            request->posting.continueWait = 0;
        } else {
            // A pass of its own before an XML or DIME body. Nothing is sent
            // in it: every byte after the header block is counted in the
            // Content-Length.
            return PostPaused;
        }
    }
    while (request->posting.postPartIndex < partCount) {
        int index = request->posting.postPartIndex;
        int outcome = writePart(stateAt(request, index), request, index == 0, index == partCount - 1);
        if (outcome == WriteFailed)
            return PostFailed;
        if (outcome == WritePending)
            return PostPending;
        ++request->posting.postPartIndex;
    }
    if (request->posting.post->hasFiles && !request->posting.post->useDime) {
        // Sent once: postPartIndex stays at partCount from here on, and a
        // closing line that is queued goes out with the next flush.
        if (sendOrQueue(request, "\r\n--Qr4G823s23d---<<><><<<>--7d118e0536--\r\n", ClosingLineBytes) == WriteFailed)
            return PostFailed;
    }
    return hasQueuedBytes(request) ? PostPending : PostDone;
}

void sendBodyStep(HttpRequest* request)
{
    if (!request->posting.postStates) {
        // Only a prepared post reaches this state.
        failRequest(request, SocketError);
        return;
    }
    int64_t before = request->posting.postBytesSent;
    PostStepResult step = sendPostStep(request);
    if (step == PostFailed) {
        if (!request->completed)
            failRequest(request, SocketError);
        endBodyAfterFailure(request);
        return;
    }
    if (step == PostPaused) {
        request->posting.continueWait = 0;
        return;
    }
    if (request->posting.postBytesSent != before)
        reportPostProgress(request);
    if (step == PostDone) {
        releasePost(request);
        request->posting.postSent = 1;
        enterState(request, AwaitReply);
    }
}

} // namespace orvan
