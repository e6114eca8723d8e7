#include "secure/rc4.h"

#include <cstring>

namespace orvan {

void rc4SetKey(Rc4State* state, const uint8_t* key, size_t keyLength)
{
    if (!key || keyLength == 0)
        return;
    uint8_t* s = state->permutation;
    for (int n = 0; n < 256; ++n)
        s[n] = uint8_t(n);
    uint8_t j = 0;
    size_t keyIndex = 0;
    for (int n = 0; n < 256; ++n) {
        uint8_t value = s[n];
        j = uint8_t(j + value + key[keyIndex]);
        s[n] = s[j];
        s[j] = value;
        if (++keyIndex == keyLength)
            keyIndex = 0;
    }
    state->i = 0;
    state->j = 0;
}

// Keystream bytes, one per step, with the next S[i] loaded before this
// step's stores: the loads of a step then wait on no store to memory. When
// this step's j is the next i, the store S[j] = S[i] replaced that byte, so
// the loaded value is corrected from the register (a conditional move).
#define RC4_STEP(out)                                      \
    {                                                      \
        const uint8_t si = next;                           \
        j = uint8_t(j + si);                               \
        const uint8_t sj = s[j];                           \
        const uint8_t following = uint8_t(i + 2);          \
        next = s[following];                               \
        i = uint8_t(i + 1);                                \
        s[i] = sj;                                         \
        s[j] = si;                                         \
        next = j == following ? si : next;                 \
        out = s[uint8_t(si + sj)];                         \
    }

void rc4Crypt(Rc4State* state, const uint8_t* input, uint8_t* output, long length)
{
    if (length <= 0)
        return;
    uint8_t* s = state->permutation;
    uint8_t i = state->i, j = state->j;
    uint8_t next = s[uint8_t(i + 1)];
    size_t remaining = size_t(length);
    // Eight keystream bytes gathered into one word, then one XOR with eight
    // input bytes: the word-wide load and store replace sixteen byte ones.
    while (remaining >= 8) {
        uint64_t keystream = 0;
        for (int n = 0; n < 8; ++n) {
            uint8_t k;
            RC4_STEP(k)
            keystream |= uint64_t(k) << (8 * n);
        }
        uint64_t text;
        std::memcpy(&text, input, 8);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
        keystream = __builtin_bswap64(keystream);
#endif
        text ^= keystream;
        std::memcpy(output, &text, 8);
        input += 8;
        output += 8;
        remaining -= 8;
    }
    for (; remaining > 0; --remaining) {
        uint8_t k;
        RC4_STEP(k)
        *output++ = uint8_t(*input++ ^ k);
    }
    state->i = i;
    state->j = j;
}

} // namespace orvan
