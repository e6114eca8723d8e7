/*
 * Splits a request's URL into a secure flag, a host, a port and a path, storing host and path as
 * freshly allocated strings on the HttpRequest. parseUrl releases the old host and path first, so
 * it can run again on the same request. A failure part-way leaves whatever was already copied on
 * the request.
 */
#include "http/url.h"

#include "core/allocator.h"
#include "http/text_copy.h"

#include <cctype>
#include <cstring>

namespace orvan {

namespace {

constexpr uint16_t PlainPort = 80;
constexpr uint16_t SecurePort = 443;

// The port as atoi reads its leading digits (white space and a sign
// accepted), reduced modulo 65536. Digits are folded in as they come, so a
// long run cannot overflow.
uint16_t readPort(const char* text)
{
    while (isspace(static_cast<unsigned char>(*text)))
        ++text;
    bool negative = *text == '-';
    if (*text == '-' || *text == '+')
        ++text;
    uint16_t value = 0;
    while (*text >= '0' && *text <= '9')
        value = uint16_t(value * 10u + unsigned(*text++ - '0'));
    // A sign wraps too: "-1" reads as 65535.
    return negative ? uint16_t(0u - value) : value;
}

char* copyRange(const char* start, size_t count)
{
    char* copy = static_cast<char*>(allocate(count + 1));
    if (copy) {
        memcpy(copy, start, count);
        copy[count] = '\0';
    }
    return copy;
}

// Spaces are not allowed in a request line; they travel as "+".
char* copyPath(const char* path)
{
    char* copy = duplicateString(path);
    if (copy)
        for (char* at = copy; *at; ++at)
            if (*at == ' ')
                *at = '+';
    return copy;
}

template <size_t Size>
bool hasScheme(const char* url, const char (&scheme)[Size])
{
    // Size counts the terminating NUL, so only the scheme's visible characters are compared; a
    // null url never matches.
    return url && strncmp(url, scheme, Size - 1) == 0;
}

} // namespace

UrlParse parseUrl(HttpRequest* request)
{
    release(request->host);
    release(request->path);
    request->host = nullptr;
    request->path = nullptr;

    const char* url = request->url;
    const char* rest;
    if (hasScheme(url, PlainScheme)) {
        request->secure = 0;
        rest = url + sizeof PlainScheme - 1;
    } else if (hasScheme(url, SecureScheme)) {
        request->secure = 1;
        rest = url + sizeof SecureScheme - 1;
    } else {
        return UrlRejected;
    }

    size_t hostLength = strcspn(rest, ":/");
    request->host = copyRange(rest, hostLength);
    if (!request->host)
        return UrlOutOfMemory;
    const char* afterHost = rest + hostLength;

    const char* path;
    if (*afterHost == ':') {
        request->port = readPort(afterHost + 1);
        if (request->port == 0)
            return UrlRejected;
        path = strchr(afterHost, '/');
    } else {
        request->port = request->secure ? SecurePort : PlainPort;
        path = *afterHost == '/' ? afterHost : nullptr;
    }
    request->path = copyPath(path ? path : "/");
    return request->path ? UrlParsed : UrlOutOfMemory;
}

bool hasSecureScheme(const char* url)
{
    return hasScheme(url, SecureScheme);
}

} // namespace orvan
