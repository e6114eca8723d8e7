// Time. Ticks are a 32-bit millisecond count that wraps after about 49 days:
// compare them only by unsigned difference.
#pragma once

#include <cstdint>

uint32_t millisecondTicks();
void sleepMs(unsigned milliseconds);
