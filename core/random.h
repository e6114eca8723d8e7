// The Park-Miller minimal standard generator (16807 x state mod 2^31 - 1).
// One unguarded process-wide state, 1 at start: use it from one thread.
#pragma once

#include <cstdint>

namespace orvan {

// 0 sets the state to 1; any other seed sets it to its low 31 bits.
void seedRandom(uint32_t seed);
// The next state, a 31-bit value. From the state 1 the first result is 16807.
uint32_t nextRandom();
// A value in [low, high); low itself without drawing when low equals high.
uint32_t randomInRange(uint32_t low, uint32_t high);

} // namespace orvan
