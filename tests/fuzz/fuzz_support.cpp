/*
 * Implements the shared fuzz support: a failed check is printed with its place before aborting,
 * and countAllocations installs malloc-backed hooks that keep liveBlocks, the count
 * outstandingAllocations reports.
 */
#include "tests/fuzz/fuzz_support.h"

#include "core/allocator.h"

#include <cstdio>
#include <cstdlib>

using namespace orvan;

namespace {

long liveBlocks;

void* countedAllocate(size_t size)
{
    void* memory = malloc(size);
    if (memory)
        ++liveBlocks;
    return memory;
}

void countedRelease(void* memory)
{
    if (memory)
        --liveBlocks;
    free(memory);
}

void* countedReallocate(void* memory, size_t size)
{
    void* moved = realloc(memory, size);
    // A null block makes realloc a fresh allocation, so only that case counts; moving an existing
    // block leaves the count unchanged.
    if (moved && !memory)
        ++liveBlocks;
    return moved;
}

} // namespace

void invariantBroken(const char* what, const char* file, int line)
{
    fprintf(stderr, "%s:%d: invariant broken: %s\n", file, line, what);
    fflush(stderr);
    abort();
}

void countAllocations()
{
    AllocatorHooks& hooks = allocatorHooks();
    // Hooks already installed means later calls return here.
    if (hooks.allocateHook == &countedAllocate)
        return;
    hooks.allocateHook = &countedAllocate;
    hooks.releaseHook = &countedRelease;
    hooks.reallocateHook = &countedReallocate;
}

long outstandingAllocations()
{
    return liveBlocks;
}
