/*
 * posix_memalign signals failure by its return code, which becomes the null promised.
 */
#include "core/aligned_memory.h"

#include <cstdlib>

namespace orvan {

void* alignedAllocation(size_t alignment, size_t size)
{
    void* memory = nullptr;
    return posix_memalign(&memory, alignment, size) == 0 ? memory : nullptr;
}

} // namespace orvan
