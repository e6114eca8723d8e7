// Time. Ticks are a 32-bit millisecond count that wraps after about 49 days:
// compare them only by unsigned difference.
#pragma once

#include <cstdint>

namespace orvan {

uint32_t millisecondTicks();
void sleepMs(unsigned milliseconds);
// Processor time (user and system) this process has used, in seconds: for
// benchmarks on a shared machine, where wall time counts other programs too.
double processorSeconds();

} // namespace orvan
