// Pieces of the patch query that tests reach directly.
#pragma once

namespace orvan {

// The value that follows the first occurrence of `key` (backslashes included)
// in `reply`, up to the next backslash or the end, cut to 2047 characters.
// Null when the key is absent. The value lives in one static buffer that the
// next call overwrites.
const char* extractReplyValue(const char* reply, const char* key);

} // namespace orvan
