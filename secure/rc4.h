// RC4 stream cipher (the alleged RC4 key schedule and keystream). The state
// is a plain record so the SSL engine can keep one per direction in its
// session.
//
// Contract: `rc4SetKey` resets the state (i = j = 0, identity permutation)
// and runs the key schedule cycling through `keyLength` key bytes; a null key
// or a length of 0 leaves the state untouched. `rc4Crypt` XORs `length` bytes
// of `input` with the keystream into `output` and advances the state, so
// consecutive calls continue one keystream; `output` may equal `input` (in
// place) but may not otherwise overlap it. A length of 0 or less does nothing.
#pragma once

#include <cstddef>
#include <cstdint>

namespace orvan {

struct Rc4State {
    uint8_t i;
    uint8_t j;
    uint8_t permutation[256];
};

void rc4SetKey(Rc4State* state, const uint8_t* key, size_t keyLength);
void rc4Crypt(Rc4State* state, const uint8_t* input, uint8_t* output, long length);

} // namespace orvan
