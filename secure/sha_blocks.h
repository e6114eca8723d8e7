// The compression functions of SHA-1 and SHA-256 over whole 64-byte blocks,
// shared by the digest modules: a portable version, and one with the x86 SHA
// instructions chosen at run time when the processor has them. Around them,
// the message framing both digests share: 64-byte blocks, the tail of the
// input kept until its block is full, and the same padding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace orvan {

typedef void (*ShaBlockFunction)(uint32_t* state, const uint8_t* data, size_t blocks);

void sha1BlocksPortable(uint32_t state[5], const uint8_t* data, size_t blocks);
void sha256BlocksPortable(uint32_t state[8], const uint8_t* data, size_t blocks);

// The 64 round constants K of SHA-256.
const uint32_t* sha256RoundConstants();

// The x86 SHA-extension versions, or null when this processor (or this
// build's target) has no SHA instructions. Decided once, on the first call.
ShaBlockFunction sha1BlocksAccelerated();
ShaBlockFunction sha256BlocksAccelerated();

// Feeds `length` bytes of the message to `compress`, after the `buffered`
// bytes (0 to 63) already waiting in `block`. Whole blocks run straight from
// `data`; what is left of a block waits in `block`. Returns the number of
// bytes waiting now (0 to 63). Inline: it runs on every input call, and a
// stream hashed in small pieces (record by record) would pay for a call.
inline size_t shaAbsorb(ShaBlockFunction compress, uint32_t* state, uint8_t block[64], size_t buffered,
                        const uint8_t* data, size_t length)
{
    if (buffered > 0) {
        size_t take = 64 - buffered;
        if (length < take) {
            std::memcpy(block + buffered, data, length);
            return buffered + length;
        }
        std::memcpy(block + buffered, data, take);
        compress(state, block, 1);
        data += take;
        length -= take;
    }
    // Whole blocks straight from the caller's bytes, without a copy.
    if (length >= 64)
        compress(state, data, length / 64);
    data += length & ~size_t(63);
    length &= 63;
    std::memcpy(block, data, length);
    return length;
}

// Ends the message of `bitCount` bits whose last `buffered` bytes wait in
// `block`: appends 0x80, zeros to 56 bytes mod 64 and the bit count as 64
// bits big-endian, and runs the last one or two blocks. `block` is left
// holding padding.
void shaFinish(ShaBlockFunction compress, uint32_t* state, uint8_t block[64], size_t buffered, uint64_t bitCount);

} // namespace orvan
