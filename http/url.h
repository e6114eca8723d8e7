// URLs as the client reads them: "http://" or "https://" (lower case), a
// host, an optional ":" and port, and a path whose spaces are sent as "+".
#pragma once

#include "http/request.h"

namespace orvan {

enum UrlParse : int {
    UrlOutOfMemory = -1,
    UrlRejected = 0, // unknown scheme or port 0
    UrlParsed = 1,
};

constexpr char PlainScheme[] = "http://";
constexpr char SecureScheme[] = "https://";

// Fills secure, host, port and path from url (replacing host and path).
UrlParse parseUrl(HttpRequest* request);
// Whether `url` (may be null) begins with SecureScheme.
bool hasSecureScheme(const char* url);

} // namespace orvan
