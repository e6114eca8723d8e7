/*
 * GetTickCount already is a 32-bit millisecond count that wraps, matching the POSIX ticks.
 */
#include "core/clock.h"

#include <windows.h>

namespace orvan {

uint32_t millisecondTicks()
{
    return GetTickCount();
}

void sleepMs(unsigned milliseconds)
{
    Sleep(milliseconds);
}

double processorSeconds()
{
    FILETIME created, exited, kernel, user;
    if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user))
        return 0;
    // FILETIME counts 100-nanosecond intervals.
    auto seconds = [](const FILETIME& time) {
        return double((uint64_t(time.dwHighDateTime) << 32) | time.dwLowDateTime) / 1e7;
    };
    return seconds(kernel) + seconds(user);
}

} // namespace orvan
