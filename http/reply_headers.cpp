// The header block: where it ends, interim replies, redirects, and the two
// headers that shape the body (Content-Length, chunked transfer coding).
// Header names are matched case-sensitively, as the servers this client
// talks to write them.
#include "core/allocator.h"
#include "http/connection_states.h"
#include "http/reply_parsing.h"
#include "http/request_outcome.h"
#include "http/socket_io.h"
#include "http/text_copy.h"

#include <cctype>
#include <cstdio>
#include <cstring>

namespace {

// The largest Content-Length accepted is one below this, so that the count
// of bytes received can always reach it.
constexpr const char* ContentLengthLimit = "9223372036854775807";
constexpr int ContentLengthLimitDigits = 19;

struct HeadEnd {
    int cut;  // where the NUL that ends the header text goes
    int next; // first byte after the block's terminator
};

bool isSpaceOrTab(char c)
{
    return c == ' ' || c == '\t';
}

// Finds the end of the header block in recvBuffer, searching only bytes not
// searched before (recvBuffer.readPos) plus the few a terminator may share
// with them.
bool findHeadEnd(HttpRequest* request, HeadEnd* end)
{
    HttpBuffer* text = &request->recvBuffer;
    int start = request->headerOffset;
    const char* data = text->data;
    // No header lines at all: the status line's break is followed directly
    // by the blank line.
    if (text->length - start >= 2 &&
        ((data[start] == '\r' && data[start + 1] == '\n') ||
         (request->statusCode / 100 == 1 && data[start] == '\n' && data[start + 1] == '\n'))) {
        *end = {start, start + 2};
        return true;
    }
    // The block ends at the first blank line, whichever of the two
    // terminators comes first: preferring one form would let a later
    // "\r\n\r\n" win over an earlier "\n\n" only when both had arrived,
    // making the split of the reply decide where its body begins.
    int from = text->readPos - 3 > start ? text->readPos - 3 : start;
    int count = text->length - from;
    const char* crlf = findBytes(data + from, count, "\r\n\r\n", 4);
    const char* lf = findBytes(data + from, count, "\n\n", 2);
    if (crlf && (!lf || crlf < lf)) {
        int at = int(crlf - data);
        *end = {at + 2, at + 4};
        return true;
    }
    if (lf) {
        int at = int(lf - data);
        *end = {at + 1, at + 2};
        return true;
    }
    return false;
}

// After an interim (1xx) reply the bytes that followed it start the next
// reply; its status line is read by the next pass.
void startNextReply(HttpRequest* request, int next, int leftover)
{
    HttpBuffer* text = &request->recvBuffer;
    if (leftover > 0) {
        memmove(text->data, text->data + next, size_t(leftover) + 1);
        text->length = leftover;
        text->readPos = 0;
    } else {
        resetBuffer(text);
    }
    enterState(request, ReadStatus);
}

// The URL a Location value names. A value beginning with "/" is on the
// same server, reached with the same scheme.
char* redirectTarget(HttpRequest* request, const char* value)
{
    if (value[0] != '/')
        return duplicateString(value);
    const char* scheme = request->secure ? "https" : "http";
    size_t size = strlen(scheme) + strlen(request->host) + strlen(value) + 16;
    char* url = static_cast<char*>(allocate(size));
    if (url)
        snprintf(url, size, "%s://%s:%d%s", scheme, request->host, int(request->port), value);
    return url;
}

// A 3xx reply. True when it has been dealt with (a redirect is set, or the
// request has ended); false when it names no location and is read as a final
// reply.
bool takeRedirect(HttpRequest* request, char* headerText)
{
    if (request->redirectCount >= MaxRedirects) {
        failRequest(request, NotFound);
        return true;
    }
    char* label = strstr(headerText, "Location:");
    if (!label)
        return false;
    char* value = label + 9;
    while (isSpaceOrTab(*value))
        ++value;
    char* valueEnd = value;
    while (*valueEnd && !isspace(static_cast<unsigned char>(*valueEnd)))
        ++valueEnd;
    *valueEnd = '\0';
    request->redirectUrl = redirectTarget(request, value);
    if (!request->redirectUrl)
        failRequest(request, NoMemory);
    return true;
}

// Reads Content-Length into totalSize. Returns whether the header is there.
// The value is taken after the colon and any blanks, and never read past the
// end of the header text.
bool readContentLength(HttpRequest* request, const char* headerText)
{
    const char* label = strstr(headerText, "Content-Length:");
    if (!label)
        return false;
    const char* value = label + 15;
    while (isSpaceOrTab(*value))
        ++value;
    int run = int(strcspn(value, "\r\n "));
    if (run > ContentLengthLimitDigits ||
        (run == ContentLengthLimitDigits && memcmp(value, ContentLengthLimit, ContentLengthLimitDigits) >= 0)) {
        failRequest(request, BodyTooLarge);
        return true;
    }
    // At most 19 characters below the limit: the value fits.
    const char* at = value;
    bool negative = *at == '-';
    if (*at == '-' || *at == '+')
        ++at;
    int64_t length = 0;
    while (*at >= '0' && *at <= '9')
        length = length * 10 + (*at++ - '0');
    request->totalSize = negative ? -length : length;
    return true;
}

} // namespace

void readHeadersStep(HttpRequest* request)
{
    HttpBuffer* text = &request->recvBuffer;
    ReceiveStatus status = receiveReplyText(request, HeaderBlockSize);
    if (status == Failed || (status == NothingYet && text->readPos >= text->length))
        return;
    HeadEnd end;
    if (!findHeadEnd(request, &end)) {
        awaitMoreReplyText(request, status);
        return;
    }
    int leftover = text->length - end.next;
    text->data[end.cut] = '\0';
    text->length = end.cut + 1;
    text->readPos = end.cut + 1;

    int statusClass = request->statusCode / 100;
    if (statusClass == 1) {
        startNextReply(request, end.next, leftover);
        return;
    }
    char* headerText = text->data + request->headerOffset;
    if (statusClass == 3 && takeRedirect(request, headerText))
        return;
    bool lengthGiven = readContentLength(request, headerText);
    if (request->completed)
        return;
    request->chunked = strstr(headerText, "Transfer-Encoding: chunked") != nullptr;
    if (request->chunked)
        resetChunkDecoder(request);

    request->state = ReadBody;
    if (lengthGiven && request->totalSize == 0) {
        completeRequest(request);
        return;
    }
    if (leftover > 0 && !decodeBody(request, text->data + end.next, leftover))
        return;
    if (status == Closed)
        endBodyAtClose(request);
}
