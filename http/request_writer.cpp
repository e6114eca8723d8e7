// The request line and header block, written in one fixed order:
// method and path, Host, User-Agent, Connection, the post's two headers, then
// the caller's header lines verbatim and the blank line.
#include "http/request_writer.h"

#include "http/connection_states.h"
#include "http/post_body.h"
#include "http/request_outcome.h"
#include "http/socket_io.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace orvan {

namespace {

constexpr uint16_t DefaultPort = 80;
constexpr const char* UserAgent = "TavelinHTTP/1.0";

bool isPost(const HttpRequest* request)
{
    return request->posting.post && !request->posting.postSent;
}

} // namespace

bool writeRequestHead(HttpRequest* request, HttpBuffer* out)
{
    if (!appendBytes(out, isPost(request) ? "POST " : "GET ", 0) || !appendBytes(out, request->path, 0) ||
        !appendBytes(out, " HTTP/1.1\r\n", 0))
        return false;
    // Port 80 goes unnamed; any other (443 included) follows the host.
    if (request->port == DefaultPort) {
        if (!appendHeader(out, "Host", request->host))
            return false;
    } else if (!appendBytes(out, "Host: ", 0) || !appendBytes(out, request->host, 0) || !appendChar(out, ':') ||
               !appendInt(out, request->port) || !appendBytes(out, "\r\n", 0)) {
        return false;
    }
    // The caller's own User-Agent line, anywhere in its headers, replaces ours.
    bool callerAgent = request->headers && strstr(request->headers, "User-Agent");
    if (!callerAgent && !appendHeader(out, "User-Agent", UserAgent))
        return false;
    if (!appendHeader(out, "Connection", "close"))
        return false;
    if (isPost(request)) {
        // 64-bit: a body may pass 2 GiB.
        char length[24];
        snprintf(length, sizeof length, "%" PRId64, request->posting.postTotalSize);
        if (!appendHeader(out, "Content-Length", length) ||
            !appendHeader(out, "Content-Type", postContentType(request)))
            return false;
    }
    if (request->headers && !appendBytes(out, request->headers, 0))
        return false;
    return appendBytes(out, "\r\n", 0);
}

namespace {

// Builds the head into sendBuffer, sealed by the engine on a secure request.
bool buildHead(HttpRequest* request)
{
    if (!isSecureTransport(request))
        return writeRequestHead(request, &request->sendBuffer);
    HttpBuffer* staged = &request->secureSendBuffer;
    if (!writeRequestHead(request, staged))
        return false;
    if (!appendEncrypted(&request->sendBuffer, staged->data, staged->length)) {
        failRequest(request, SecureChannelError);
        return false;
    }
    resetBuffer(staged);
    return true;
}

} // namespace

void sendHeadersStep(HttpRequest* request)
{
    HttpBuffer* out = &request->sendBuffer;
    // A head built in an earlier pass is only sent on.
    if (out->length == 0 && !buildHead(request))
        return;
    if (!flushSend(request) || out->readPos < out->length)
        return;
    resetBuffer(out);
    enterState(request, isPost(request) ? SendBody : AwaitReply);
}

} // namespace orvan
