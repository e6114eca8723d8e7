/*
 * Counts every allocation, reallocation and release made through the library's allocator hooks,
 * and can refuse chosen allocations. The counters are file-level atomics that each constructor
 * zeroes. The constructor puts the three counting functions into allocatorHooks(), and the
 * destructor puts the defaults back, so counting lasts only as long as the object. failNth and
 * failFrom restart the count and set the target that shouldFail checks on each allocate or
 * reallocate.
 */
#include "tests/support/allocation_faults.h"

#include "core/allocator.h"

#include <atomic>
#include <cstdlib>

using namespace orvan;

namespace {

std::atomic<long> allocationCount{0};
std::atomic<long> failureCount{0};
std::atomic<long> liveBlocks{0};
std::atomic<long> releaseCount{0};
std::atomic<long> failAt{0};
std::atomic<bool> failOnward{false};

bool shouldFail()
{
    // Allocations and reallocations share one 1-based count: with failAt 3, the third call of
    // either kind is refused.
    long n = ++allocationCount;
    long target = failAt.load();
    // A target of 0 fails nothing; failOnward turns the single match into every call from the
    // target on.
    bool fail = target > 0 && (failOnward ? n >= target : n == target);
    if (fail)
        ++failureCount;
    return fail;
}

void* countedAllocate(size_t size)
{
    if (shouldFail())
        return nullptr;
    void* memory = malloc(size);
    if (memory)
        ++liveBlocks;
    return memory;
}

void countedRelease(void* memory)
{
    ++releaseCount;
    // A null release is counted in releases() but does not lower the number of live blocks.
    if (memory)
        --liveBlocks;
    free(memory);
}

void* countedReallocate(void* memory, size_t size)
{
    if (shouldFail())
        return nullptr;
    void* moved = realloc(memory, size);
    // Only a reallocation from null is a new block; moving an existing block keeps the live count
    // as it is.
    if (moved && !memory)
        ++liveBlocks;
    return moved;
}

} // namespace

AllocationFaults::AllocationFaults()
{
    allocationCount = 0;
    failureCount = 0;
    liveBlocks = 0;
    releaseCount = 0;
    failAt = 0;
    failOnward = false;
    AllocatorHooks hooks = defaultAllocatorHooks();
    hooks.allocateHook = &countedAllocate;
    hooks.releaseHook = &countedRelease;
    hooks.reallocateHook = &countedReallocate;
    allocatorHooks() = hooks;
}

AllocationFaults::~AllocationFaults()
{
    allocatorHooks() = defaultAllocatorHooks();
}

void AllocationFaults::failNth(long n)
{
    allocationCount = 0;
    failAt = n;
    failOnward = false;
}

void AllocationFaults::failFrom(long n)
{
    allocationCount = 0;
    failAt = n;
    failOnward = true;
}

long AllocationFaults::allocations() const
{
    return allocationCount;
}

long AllocationFaults::failures() const
{
    return failureCount;
}

long AllocationFaults::releases() const
{
    return releaseCount;
}

long AllocationFaults::outstanding() const
{
    return liveBlocks;
}
