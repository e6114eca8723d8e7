// Waiting for the reply and reading its status line.
#include "http/connection_states.h"
#include "http/reply_parsing.h"
#include "http/request_outcome.h"
#include "http/socket_io.h"
#include "http/text_copy.h"

#include <cctype>
#include <climits>
#include <cstring>

namespace {

bool isBlank(char c)
{
    return isspace(static_cast<unsigned char>(c)) != 0;
}

// A decimal integer as "%d" scans it: leading white space and a sign
// accepted, at least one digit. Values beyond an int are clamped instead of
// overflowing.
bool scanInt(const char*& text, int* value)
{
    const char* at = text;
    while (isBlank(*at))
        ++at;
    bool negative = *at == '-';
    if (*at == '-' || *at == '+')
        ++at;
    if (*at < '0' || *at > '9')
        return false;
    long long number = 0;
    while (*at >= '0' && *at <= '9') {
        if (number <= INT_MAX)
            number = number * 10 + (*at - '0');
        ++at;
    }
    if (number > INT_MAX)
        number = INT_MAX;
    *value = int(negative ? -number : number);
    text = at;
    return true;
}

} // namespace

bool parseStatusLine(HttpRequest* request)
{
    const char* line = request->recvBuffer.data;
    const char* at = line;
    int major = 0, minor = 0, code = 0;
    // "HTTP/%d.%d %d": the blank in the pattern matches any white space, none included.
    bool scanned = strncmp(at, "HTTP/", 5) == 0 && (at += 5, scanInt(at, &major)) && *at == '.' &&
                   (++at, scanInt(at, &minor)) && scanInt(at, &code);
    if (!scanned || major < 1 || code < 100 || code > 599) {
        failRequest(request, MalformedReply);
        return false;
    }
    while (isBlank(*at))
        ++at;
    request->httpMajor = major;
    request->httpMinor = minor;
    request->statusCode = code;
    request->reasonOffset = int(at - line);
    return true;
}

void awaitReplyStep(HttpRequest* request)
{
    // The pass's wait has looked at the socket.
    int events = request->socketEvents;
    if (events & SocketFailed) {
        failRequestWithSocketError(request, SocketError, 0);
        return;
    }
    if (events & SocketReadable)
        enterState(request, ReadStatus);
}

// recvBuffer.readPos counts the bytes already searched for the end of the
// line, so each byte is looked at about once however the reply is split, and
// bytes received in an earlier pass (after an interim reply) are parsed
// without waiting for more.
void awaitMoreReplyText(HttpRequest* request, ReceiveStatus status)
{
    HttpBuffer* text = &request->recvBuffer;
    // Everything held has been searched: only new bytes are looked at next.
    text->readPos = text->length;
    if (status == Closed)
        failRequestWithSocketError(request, MalformedReply, lastSocketError());
    else if (text->length > MaxReplyHeadBytes)
        failRequest(request, MalformedReply);
}

void readStatusStep(HttpRequest* request)
{
    HttpBuffer* text = &request->recvBuffer;
    ReceiveStatus status = receiveReplyText(request, StatusBlockSize);
    if (status == Failed || (status == NothingYet && text->readPos >= text->length))
        return;
    int from = text->readPos > 0 ? text->readPos - 1 : 0;
    const char* lineEnd = findBytes(text->data + from, text->length - from, "\r\n", 2);
    if (!lineEnd) {
        awaitMoreReplyText(request, status);
        return;
    }
    int lineLength = int(lineEnd - text->data);
    text->data[lineLength] = '\0';
    if (!parseStatusLine(request))
        return;
    request->headerOffset = lineLength + 2;
    text->readPos = request->headerOffset;
    enterState(request, ReadHeaders);
}
