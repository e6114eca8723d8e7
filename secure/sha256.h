// SHA-256 (FIPS 180-4), in the style of the MD5 module: a plain context
// record, init, update, final.
//
// Contract: `sha256Update` takes any number of bytes in any split; the digest
// depends only on their concatenation. `sha256Final` pads, writes the eight
// state words big-endian (32 bytes) and clears the whole context; call
// `sha256Init` before using it again. Input and digest may not overlap the
// context. Nothing fails: the bit count wraps at 2^64 bits (the standard's
// limit is 2^64 - 1 bits; no caller comes near it).
#pragma once

#include <cstddef>
#include <cstdint>

namespace orvan {

struct Sha256Context {
    uint32_t state[8];
    uint64_t bitCount;
    uint8_t buffer[64]; // the unfinished block
};

void sha256Init(Sha256Context* context);
void sha256Update(Sha256Context* context, const uint8_t* data, size_t length);
void sha256Final(uint8_t digest[32], Sha256Context* context);

} // namespace orvan
