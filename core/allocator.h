// Every allocation of the networking library goes through one process-wide
// table of replaceable functions. Tests swap the table to fail the Nth
// allocation or to count what is still held.
#pragma once

#include <cstddef>

namespace orvan {

struct AllocatorHooks {
    void* (*allocateHook)(size_t size);
    void (*releaseHook)(void* memory);
    void* (*reallocateHook)(void* memory, size_t newSize);
    void* (*allocateAlignedHook)(size_t alignment, size_t size);
};

// The table in force. Replace it only while no library memory is held, or
// with hooks that can release what the previous ones allocated.
AllocatorHooks& allocatorHooks();
// The standard library's functions, for restoring the table.
AllocatorHooks defaultAllocatorHooks();

void* allocate(size_t size);
// On failure returns null and the old block stays valid.
void* reallocate(void* memory, size_t newSize);
// Null is ignored.
void release(void* memory);

} // namespace orvan
