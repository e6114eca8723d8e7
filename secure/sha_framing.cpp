#include "secure/sha_blocks.h"

#include "secure/byte_order.h"

#include <cstring>

namespace orvan {

void shaFinish(ShaBlockFunction compress, uint32_t* state, uint8_t block[64], size_t buffered, uint64_t bitCount)
{
    // 80 00 .. up to 56 bytes mod 64, then the 64-bit length big-endian: a
    // tail past 55 bytes leaves no room for the length, which then takes a
    // block of its own.
    size_t index = buffered;
    block[index++] = 0x80;
    if (index > 56) {
        std::memset(block + index, 0, 64 - index);
        compress(state, block, 1);
        index = 0;
    }
    std::memset(block + index, 0, 56 - index);
    storeBigEndian64(block + 56, bitCount);
    compress(state, block, 1);
}

} // namespace orvan
