// The URL parser, on any text up to its first NUL. Checked against an
// independent reading of the same rules: a lower-case "http://" or "https://"
// scheme, the host up to the first ":" or "/", a port read as atoi reads it
// and taken modulo 65536 (0 refused) or the scheme's default, and a path from
// the first "/" after the host (after the port, when there is one) with every
// space sent as "+", or "/". A parsed URL also survives the round trip through
// the absolute form that a relative redirect builds ("http://host:port" and a
// path): the same host, port and path come back. Nothing stays allocated.
#include "core/allocator.h"
#include "http/url.h"
#include "tests/fuzz/fuzz_support.h"

#include <cstdint>
#include <cstring>
#include <string>

using namespace orvan;

namespace {

struct Parsed {
    UrlParse outcome;
    int secure;
    std::string host, path;
    uint16_t port;
};

Parsed parse(const std::string& url)
{
    HttpRequest request{};
    request.url = const_cast<char*>(url.c_str());
    Parsed parsed;
    parsed.outcome = parseUrl(&request);
    parsed.secure = request.secure;
    parsed.port = request.port;
    if (request.host)
        parsed.host = request.host;
    if (request.path)
        parsed.path = request.path;
    // The request owns the copies; url stays the caller's.
    release(request.host);
    release(request.path);
    if (parsed.outcome == UrlParsed) {
        FUZZ_CHECK(request.host != nullptr && request.path != nullptr);
        // The copies end where the text says, with nothing beyond the URL.
        FUZZ_CHECK(parsed.host.size() + parsed.path.size() <= url.size() + 1);
    }
    return parsed;
}

// atoi's reading of the port's leading digits, modulo 65536.
uint16_t expectedPort(const std::string& text)
{
    size_t at = 0;
    while (at < text.size() && (text[at] == ' ' || (text[at] >= '\t' && text[at] <= '\r')))
        ++at;
    bool negative = at < text.size() && text[at] == '-';
    if (at < text.size() && (text[at] == '-' || text[at] == '+'))
        ++at;
    uint32_t value = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at)
        value = (value * 10 + uint32_t(text[at] - '0')) % 65536;
    return uint16_t(negative ? (65536 - value) % 65536 : value);
}

std::string plusForSpace(std::string path)
{
    for (char& c : path)
        if (c == ' ')
            c = '+';
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    countAllocations();
    std::string url(reinterpret_cast<const char*>(data), size);
    url = url.c_str(); // the parser sees the text up to its first NUL

    Parsed parsed = parse(url);
    FUZZ_CHECK(outstandingAllocations() == 0);

    bool plain = url.compare(0, 7, "http://") == 0;
    bool secure = url.compare(0, 8, "https://") == 0;
    if (!plain && !secure) {
        FUZZ_CHECK(parsed.outcome == UrlRejected);
        return 0;
    }
    std::string rest = url.substr(plain ? 7 : 8);
    size_t hostEnd = rest.find_first_of(":/");
    std::string host = rest.substr(0, hostEnd);
    std::string afterHost = hostEnd == std::string::npos ? "" : rest.substr(hostEnd);
    uint16_t port = secure ? 443 : 80;
    std::string path = afterHost.empty() ? "/" : afterHost;
    if (!afterHost.empty() && afterHost[0] == ':') {
        port = expectedPort(afterHost.substr(1));
        size_t slash = afterHost.find('/');
        path = slash == std::string::npos ? "/" : afterHost.substr(slash);
    }
    if (port == 0) {
        FUZZ_CHECK(parsed.outcome == UrlRejected);
        return 0;
    }
    FUZZ_CHECK(parsed.outcome == UrlParsed);
    FUZZ_CHECK(parsed.secure == (secure ? 1 : 0));
    FUZZ_CHECK(parsed.host == host);
    FUZZ_CHECK(parsed.host.find_first_of(":/") == std::string::npos);
    FUZZ_CHECK(parsed.port == port);
    FUZZ_CHECK(parsed.path == plusForSpace(path));
    FUZZ_CHECK(parsed.path[0] == '/' && parsed.path.find(' ') == std::string::npos);

    std::string absolute = "http://" + parsed.host + ":" + std::to_string(parsed.port) + parsed.path;
    Parsed again = parse(absolute);
    FUZZ_CHECK(again.outcome == UrlParsed);
    FUZZ_CHECK(again.secure == 0);
    FUZZ_CHECK(again.host == parsed.host);
    FUZZ_CHECK(again.port == parsed.port);
    FUZZ_CHECK(again.path == parsed.path);
    FUZZ_CHECK(outstandingAllocations() == 0);
    return 0;
}
