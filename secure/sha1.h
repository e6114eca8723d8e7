// SHA-1 (FIPS 180-1) with the context and result codes of RFC 3174. The
// context is a plain record so the SSL engine can keep a running transcript
// hash inside its session.
//
// Contract: `sha1Input` takes any number of bytes in any split; the digest
// depends only on their concatenation. `sha1Result` pads once and writes
// H0..H4 big-endian (20 bytes); a second call writes the same digest. Input
// after a result is refused (Sha1StateError) and marks the context corrupted,
// as does a message longer than 2^64 - 1 bits (Sha1InputTooLong); a corrupted
// context answers every later call with its code until `sha1Reset`. Input and
// digest may not overlap the context.
#pragma once

#include <cstddef>
#include <cstdint>

namespace orvan {

enum Sha1Status : int {
    Sha1Success = 0,
    Sha1Null = 1,          // a null context, data or digest
    Sha1InputTooLong = 2,  // more than 2^64 - 1 bits of input
    Sha1StateError = 3,    // input after the result was computed
};

struct Sha1Context {
    uint32_t intermediateHash[5];
    uint32_t lengthLow;  // message length in bits, low word
    uint32_t lengthHigh; // and high word
    int16_t blockIndex;  // bytes waiting in messageBlock
    uint8_t messageBlock[64];
    int32_t computed;  // 1 once sha1Result has padded the message
    int32_t corrupted; // 0, or the Sha1Status that spoiled the context
};

int sha1Reset(Sha1Context* context);
int sha1Input(Sha1Context* context, const uint8_t* data, size_t length);
int sha1Result(Sha1Context* context, uint8_t digest[20]);

} // namespace orvan
