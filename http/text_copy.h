// Small text helpers of the HTTP client.
#pragma once

namespace orvan {

// A copy made with the allocator hooks; null for a null text or when memory
// is short.
char* duplicateString(const char* text);
// The first occurrence of `pattern` (`patternLength` bytes) within `count`
// bytes at `bytes`, or null. Unlike strstr it looks past NUL bytes, which a
// server may send anywhere.
const char* findBytes(const char* bytes, int count, const char* pattern, int patternLength);

} // namespace orvan
