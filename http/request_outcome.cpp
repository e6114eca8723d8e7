#include "http/request_outcome.h"

#include "core/allocator.h"
#include "core/file.h"
#include "http/request_table.h"

namespace orvan {

void failRequest(HttpRequest* request, HttpResult result)
{
    if (request->completed)
        return;
    request->completed = 1;
    request->result = result;
}

void failRequestWithSocketError(HttpRequest* request, HttpResult result, int socketError)
{
    if (request->completed)
        return;
    failRequest(request, result);
    request->socketError = socketError;
}

void restateFailure(HttpRequest* request, HttpResult result)
{
    request->completed = 1;
    request->result = result;
}

void completeRequest(HttpRequest* request)
{
    request->completed = 1;
}

void reportProgress(HttpRequest* request, const char* data, int64_t length)
{
    if (request->progressCallback)
        request->progressCallback(request->id, request->state, data, length, request->bytesReceived,
                                  request->totalSize, request->param);
}

void enterState(HttpRequest* request, HttpState state)
{
    request->state = state;
    reportProgress(request, nullptr, 0);
}

void mapStatusToResult(HttpRequest* request)
{
    int code = request->reply.statusCode;
    switch (code / 100) {
    case 4:
        if (code == 401)
            request->result = AuthRequired;
        else if (code == 403)
            request->result = AccessDenied;
        else if (code == 404 || code == 410)
            request->result = NotFound;
        else
            request->result = ClientError;
        break;
    case 5: request->result = ServerFault; break;
    default: break;
    }
}

void callCompleted(HttpRequest* request)
{
    if (!request->completedCallback)
        return;
    char* body = request->kind == ToMemory ? request->bodyBuffer.data : nullptr;
    int keep = request->completedCallback(request->id, request->result, body, request->bytesReceived, request->param);
    if (body && keep == 0)
        request->bodyBuffer.userOwned = 1;
}

namespace {

// Closes the save file. The stream is unbuffered, so every write has already
// reached the system and a full disk has shown while the body was written;
// a close can still fail where the file system reports write errors late
// (network file systems), and that is a write error too.
void closeSaveFile(HttpRequest* request)
{
    if (!request->saveFile)
        return;
    int closeFailed = fclose(request->saveFile) != 0;
    request->saveFile = nullptr;
    if (closeFailed && request->result == Ok)
        request->result = FileWriteError;
    if (request->result == FileWriteError)
        removeFile(request->saveFileName);
    release(request->saveFileName);
    request->saveFileName = nullptr;
}

} // namespace

void finishRequest(HttpRequest* request)
{
    mapStatusToResult(request);
    closeSaveFile(request);
    callCompleted(request);
    freeRequest(request);
}

} // namespace orvan
