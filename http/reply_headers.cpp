// The header block: where it ends, and in a final reply the redirect and the
// two headers that shape the body (Content-Length, chunked transfer coding).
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

namespace orvan {

namespace {

// The largest Content-Length accepted is one below this, so that the count
// of bytes received can always reach it.
constexpr const char* ContentLengthLimit = "9223372036854775807";
constexpr int ContentLengthLimitDigits = 19;

bool isSpaceOrTab(char c)
{
    return c == ' ' || c == '\t';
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
// The value is a plain decimal number, with blanks around it: anything else
// (a sign, a letter, no digit at all) leaves the body's length unknown, and
// guessing one could cut or run on the body, so the reply is malformed.
bool readContentLength(HttpRequest* request, const char* headerText)
{
    // Only as a header's name: with its value read strictly, a longer name
    // that ends in it (X-Content-Length) must not be taken for it.
    const char* label = headerText;
    while ((label = strstr(label, "Content-Length:")) && label != headerText && label[-1] != '\n')
        ++label;
    if (!label)
        return false;
    const char* value = label + 15;
    while (isSpaceOrTab(*value))
        ++value;
    int digits = 0;
    while (value[digits] >= '0' && value[digits] <= '9')
        ++digits;
    const char* after = value + digits;
    while (isSpaceOrTab(*after))
        ++after;
    if (digits == 0 || (*after != '\r' && *after != '\n' && *after != '\0')) {
        failRequest(request, MalformedReply);
        return true;
    }
    if (digits > ContentLengthLimitDigits ||
        (digits == ContentLengthLimitDigits && memcmp(value, ContentLengthLimit, ContentLengthLimitDigits) >= 0)) {
        failRequest(request, BodyTooLarge);
        return true;
    }
    // At most 19 digits below the limit: the value fits.
    int64_t length = 0;
    for (int i = 0; i < digits; ++i)
        length = length * 10 + (value[i] - '0');
    request->totalSize = length;
    return true;
}

} // namespace

// The block ends at its first empty line: an LF followed by LF or by CRLF.
// The first of them counts whichever form it takes, so where the block ends
// does not depend on how much of the reply has arrived. The search starts at
// the status line's LF, so a block without header lines ends there, and it
// resumes two bytes before the bytes not searched yet, where an LF whose
// next bytes had not come yet may stand.
bool findHeadEnd(HttpRequest* request, HeadEnd* end)
{
    HttpBuffer* text = &request->recvBuffer;
    const char* data = text->data;
    int from = request->reply.headerOffset - 1;
    if (text->readPos - 2 > from)
        from = text->readPos - 2;
    while (from < text->length) {
        const char* lineFeed = static_cast<const char*>(memchr(data + from, '\n', size_t(text->length - from)));
        if (!lineFeed)
            return false;
        int at = int(lineFeed - data);
        int left = text->length - at - 1;
        if (left >= 1 && data[at + 1] == '\n') {
            *end = {at + 1, at + 2};
            return true;
        }
        if (left >= 2 && data[at + 1] == '\r' && data[at + 2] == '\n') {
            *end = {at + 1, at + 3};
            return true;
        }
        if (left == 0 || (left == 1 && data[at + 1] == '\r'))
            return false; // the bytes that decide have not come yet
        from = at + 1;
    }
    return false;
}

void takeFinalHead(HttpRequest* request, const HeadEnd& end, ReceiveStatus status)
{
    HttpBuffer* text = &request->recvBuffer;
    int leftover = text->length - end.next;
    text->data[end.cut] = '\0';
    text->length = end.cut + 1;
    text->readPos = end.cut + 1;

    char* headerText = text->data + request->reply.headerOffset;
    if (request->reply.statusCode / 100 == 3 && takeRedirect(request, headerText))
        return;
    // A chunked body carries its own framing, and HTTP/1.1 lets it override
    // Content-Length, which is then not even read.
    request->reply.chunked = strstr(headerText, "Transfer-Encoding: chunked") != nullptr;
    bool lengthGiven = !request->reply.chunked && readContentLength(request, headerText);
    if (request->completed)
        return;
    if (request->reply.chunked)
        resetChunkDecoder(request);

    request->state = ReadBody;
    if (lengthGiven && request->totalSize == 0) {
        completeRequest(request);
        return;
    }
    // A body of known length is given its memory once, before its first byte.
    if (lengthGiven && request->kind == ToMemory && !reserveBuffer(&request->bodyBuffer, request->totalSize))
        return;
    if (leftover > 0 && !decodeBody(request, text->data + end.next, leftover))
        return;
    if (status == Closed)
        endBodyAtClose(request);
}

} // namespace orvan
