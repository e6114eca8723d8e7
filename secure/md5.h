// MD5 (RFC 1321). The context is a plain record so the SSL engine can keep
// running transcript hashes inside its session.
//
// Contract: `md5Update` takes any number of bytes in any split; the digest
// depends only on their concatenation. `md5Final` writes 16 bytes (the state
// words little-endian, as the RFC) and clears the whole context; call
// `md5Init` before using it again. Input and digest may not overlap the
// context. Nothing fails: message lengths wrap at 2^64 bits, as the RFC says.
#pragma once

#include <cstddef>
#include <cstdint>

namespace orvan {

struct Md5Context {
    uint32_t state[4];
    uint32_t count[2]; // message length in bits, low word first
    uint8_t buffer[64]; // the unfinished block
};

void md5Init(Md5Context* context);
void md5Update(Md5Context* context, const uint8_t* data, size_t length);
void md5Final(uint8_t digest[16], Md5Context* context);

} // namespace orvan
