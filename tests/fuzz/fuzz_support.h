// What the fuzz targets share: a check that turns a broken invariant into a
// finding, allocator hooks that count what the library still holds, and a
// connected pair of sockets for feeding a request.
#pragma once

#include "core/socket.h"

#include <cstddef>

// Reports the broken invariant and aborts: libFuzzer keeps the input as a
// finding; a replay run fails.
[[noreturn]] void invariantBroken(const char* what, const char* file, int line);
#define FUZZ_CHECK(condition)                                                                                          \
    do {                                                                                                               \
        if (!(condition))                                                                                              \
            invariantBroken(#condition, __FILE__, __LINE__);                                                           \
    } while (0)

// Routes the library's allocations through counting hooks (once; later calls
// do nothing).
void countAllocations();
// Blocks handed out through the hooks and not yet released.
long outstandingAllocations();

// Two connected stream sockets, both non-blocking: what one sends the other
// receives, and a close of one is an orderly end of data for the other.
// False when they could not be made.
bool openSocketPair(orvan::SocketHandle* first, orvan::SocketHandle* second);
