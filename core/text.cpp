/*
 * Copies a C string into a buffer of known size, cutting it to fit and ending it with a NUL.
 */
#include "core/text.h"

#include <cstring>

namespace orvan {

size_t copyBounded(char* destination, const char* source, size_t destinationSize)
{
    size_t count = strlen(source);
    if (count > destinationSize - 1)
        count = destinationSize - 1;
    memcpy(destination, source, count);
    destination[count] = '\0';
    return count;
}

} // namespace orvan
