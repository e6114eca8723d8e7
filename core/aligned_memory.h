// Aligned blocks, the one allocation whose call differs between systems.
#pragma once

#include <cstddef>

namespace orvan {

// `size` bytes at a multiple of `alignment` (a power of two, at least the
// size of a pointer); null on failure. Such a block is released by the
// platform's matching call, which the allocator table does not offer: hence
// nothing in the library asks for one.
void* alignedAllocation(size_t alignment, size_t size);

} // namespace orvan
