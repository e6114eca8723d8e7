#include "core/aligned_memory.h"

#include <malloc.h>

void* alignedAllocation(size_t alignment, size_t size)
{
    return _aligned_malloc(size, alignment);
}
