// Bounded text helpers.
#pragma once

#include <cstddef>

namespace orvan {

// Copies at most `destinationSize` - 1 bytes of `source`, stores a NUL after
// them and returns the count copied. `destinationSize` must be at least 1.
size_t copyBounded(char* destination, const char* source, size_t destinationSize);

} // namespace orvan
