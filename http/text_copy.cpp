/*
 * Copies strings into memory from the allocator hooks, and scans byte ranges for a pattern by
 * letting memchr jump to each candidate first byte before comparing the whole pattern.
 */
#include "http/text_copy.h"

#include "core/allocator.h"

#include <cstring>

namespace orvan {

char* duplicateString(const char* text)
{
    if (!text)
        return nullptr;
    size_t size = strlen(text) + 1;
    char* copy = static_cast<char*>(allocate(size));
    if (copy)
        memcpy(copy, text, size);
    return copy;
}

const char* findBytes(const char* bytes, int count, const char* pattern, int patternLength)
{
    if (patternLength <= 0 || count < patternLength)
        return nullptr;
    // This is the last start where the whole pattern still fits; after memchr jumps ahead, ++at
    // resumes just past a failed candidate.
    const char* last = bytes + (count - patternLength);
    for (const char* at = bytes; at <= last; ++at) {
        at = static_cast<const char*>(memchr(at, pattern[0], size_t(last - at + 1)));
        if (!at)
            return nullptr;
        if (memcmp(at, pattern, size_t(patternLength)) == 0)
            return at;
    }
    return nullptr;
}

} // namespace orvan
