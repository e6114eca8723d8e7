// The compression functions of SHA-1 and SHA-256 over whole 64-byte blocks,
// shared by the digest modules: a portable version, and one with the x86 SHA
// instructions chosen at run time when the processor has them.
#pragma once

#include <cstddef>
#include <cstdint>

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

} // namespace orvan
