#include "core/allocator.h"
#include "core/config.h"

#include <cstdlib>

namespace {

// Memory from this hook is released with the platform's matching call, not
// with releaseHook; nothing in the library uses it.
void* alignedAllocation(size_t alignment, size_t size)
{
#if ORVAN_WINDOWS
    return _aligned_malloc(size, alignment);
#else
    void* memory = nullptr;
    return posix_memalign(&memory, alignment, size) == 0 ? memory : nullptr;
#endif
}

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
