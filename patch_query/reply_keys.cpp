#include "patch_query/patch_query_internal.h"

#include <cstring>

namespace orvan {

namespace {

constexpr size_t ValueCapacity = 2048;

char extractedValue[ValueCapacity];

} // namespace

const char* extractReplyValue(const char* reply, const char* key)
{
    const char* found = strstr(reply, key);
    if (!found)
        return nullptr;
    const char* value = found + strlen(key);
    // Nothing is trimmed: a value at the end of the reply keeps its line break.
    size_t length = strcspn(value, "\\");
    if (length > ValueCapacity - 1)
        length = ValueCapacity - 1;
    memcpy(extractedValue, value, length);
    extractedValue[length] = '\0';
    return extractedValue;
}

} // namespace orvan
