#include "core/random.h"

namespace orvan {

namespace {
uint32_t state = 1;
}

void seedRandom(uint32_t seed)
{
    state = seed == 0 ? 1 : (seed & 0x7FFFFFFFu);
}

// Schrage-free multiplication: 16807 x state is split into 16-bit halves so
// nothing overflows 32 bits, and each fold of bit 31 back into the low end
// uses 2^31 = 1 (mod 2^31 - 1).
uint32_t nextRandom()
{
    uint32_t high = (state >> 16) * 16807u;
    uint32_t low = (state & 0xFFFFu) * 16807u + ((high & 0x7FFFu) << 16);
    if (low > 0x7FFFFFFFu)
        low = (low & 0x7FFFFFFFu) + 1;
    low += high >> 15;
    if (low > 0x7FFFFFFFu)
        low = (low & 0x7FFFFFFFu) + 1;
    state = low;
    return low;
}

uint32_t randomInRange(uint32_t low, uint32_t high)
{
    if (low == high)
        return low;
    return low + nextRandom() % (high - low);
}

} // namespace orvan
