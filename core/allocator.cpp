/*
 * Forwards each allocation through a table filled with the standard functions at start.
 * allocatorHooks hands out the table itself, so tests can overwrite its entries.
 */
#include "core/allocator.h"
#include "core/aligned_memory.h"

#include <cstdlib>

namespace orvan {

namespace {

AllocatorHooks hooks = defaultAllocatorHooks();

} // namespace

AllocatorHooks defaultAllocatorHooks()
{
    return AllocatorHooks{&malloc, &free, &realloc, &alignedAllocation};
}

AllocatorHooks& allocatorHooks()
{
    return hooks;
}

void* allocate(size_t size)
{
    return hooks.allocateHook(size);
}

void* reallocate(void* memory, size_t newSize)
{
    return hooks.reallocateHook(memory, newSize);
}

void release(void* memory)
{
    if (memory)
        hooks.releaseHook(memory);
}

} // namespace orvan
