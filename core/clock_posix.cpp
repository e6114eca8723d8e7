/*
 * Monotonic ticks, resumable sleeps and process CPU time for POSIX.
 */
#include "core/clock.h"

#include <time.h>

namespace orvan {

uint32_t millisecondTicks()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    uint64_t milliseconds = uint64_t(now.tv_sec) * 1000u + uint64_t(now.tv_nsec) / 1000000u;
    // Truncation to 32 bits gives the wrap the header describes.
    return uint32_t(milliseconds);
}

void sleepMs(unsigned milliseconds)
{
    timespec delay;
    delay.tv_sec = milliseconds / 1000;
    delay.tv_nsec = long(milliseconds % 1000) * 1000000L;
    // When interrupted, nanosleep writes the time still left into delay, so the loop sleeps only
    // the remainder.
    while (nanosleep(&delay, &delay) != 0) {
    }
}

double processorSeconds()
{
    timespec used;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &used);
    return double(used.tv_sec) + double(used.tv_nsec) / 1e9;
}

} // namespace orvan
