/*
 * The Windows call takes size before alignment, the reverse order.
 */
#include "core/aligned_memory.h"

#include <malloc.h>

namespace orvan {

void* alignedAllocation(size_t alignment, size_t size)
{
    return _aligned_malloc(size, alignment);
}

} // namespace orvan
