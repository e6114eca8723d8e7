// Pieces of the patch query that tests reach directly.
#pragma once

// Replaces the service base URL ("http://<host>/motd/vercheck.asp" of this
// build) for later queries; null goes back to the build's own. Tests only: the
// product never changes where it asks.
void setPatchQueryBaseUrl(const char* baseUrl);

// The value that follows the first occurrence of `key` (backslashes included)
// in `reply`, up to the next backslash or the end, cut to 2047 characters.
// Null when the key is absent. The value lives in one static buffer that the
// next call overwrites.
const char* extractReplyValue(const char* reply, const char* key);
