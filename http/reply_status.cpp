// Waiting for the reply and reading its status line.
#include "http/connection_states.h"
#include "http/reply_parsing.h"
#include "http/request_outcome.h"
#include "http/socket_io.h"
#include "http/text_copy.h"

#include <cctype>
#include <climits>
#include <cstring>

namespace orvan {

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

bool parseStatusLine(HttpRequest* request, const char* line)
{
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
    request->reply.httpMajor = major;
    request->reply.httpMinor = minor;
    request->reply.statusCode = code;
    request->reply.reasonOffset = int(at - line);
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

bool findStatusLine(HttpRequest* request, int start, int* lineEnd)
{
    HttpBuffer* text = &request->recvBuffer;
    // The CR of a CRLF may be the last byte searched before.
    int from = text->readPos - 1 > start ? text->readPos - 1 : start;
    const char* found = findBytes(text->data + from, text->length - from, "\r\n", 2);
    if (!found)
        return false;
    *lineEnd = int(found - text->data);
    text->data[*lineEnd] = '\0';
    return true;
}

} // namespace orvan
