// Tests only: replaces the source behind secureRandomBytes, so a test or a
// fuzz target can fix the "random" bytes of a run or make the source fail.
// The product never includes this header.
#pragma once

#include <cstddef>

namespace orvan {

// Same contract as secureRandomBytes; `context` is the pointer given below.
typedef int (*RandomSourceFunction)(void* context, void* out, size_t length);

// Installs `source` (with its `context`) for every later secureRandomBytes
// call; null restores the operating system's source. Not synchronised:
// install before the code under test runs.
void overrideRandomSource(RandomSourceFunction source, void* context);

} // namespace orvan
