#include "secure/rc4.h"

#include <cstring>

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

// One keystream byte: the swap of S[i] and S[j], then S[S[i] + S[j]].
#define RC4_NEXT(out)                         \
    {                                         \
        i = uint8_t(i + 1);                   \
        uint8_t si = s[i];                    \
        j = uint8_t(j + si);                  \
        uint8_t sj = s[j];                    \
        s[i] = sj;                            \
        s[j] = si;                            \
        out = s[uint8_t(si + sj)];            \
    }

void rc4Crypt(Rc4State* state, const uint8_t* input, uint8_t* output, long length)
{
    if (length <= 0)
        return;
    uint8_t* s = state->permutation;
    uint8_t i = state->i, j = state->j;
    size_t remaining = size_t(length);
    // Eight keystream bytes gathered into one word, then one XOR with eight
    // input bytes: the word-wide load and store replace sixteen byte ones.
    while (remaining >= 8) {
        uint8_t k[8];
        RC4_NEXT(k[0]) RC4_NEXT(k[1]) RC4_NEXT(k[2]) RC4_NEXT(k[3])
        RC4_NEXT(k[4]) RC4_NEXT(k[5]) RC4_NEXT(k[6]) RC4_NEXT(k[7])
        uint64_t keystream, text;
        std::memcpy(&keystream, k, 8);
        std::memcpy(&text, input, 8);
        text ^= keystream;
        std::memcpy(output, &text, 8);
        input += 8;
        output += 8;
        remaining -= 8;
    }
    for (; remaining > 0; --remaining) {
        uint8_t k;
        RC4_NEXT(k)
        *output++ = uint8_t(*input++ ^ k);
    }
    state->i = i;
    state->j = j;
}
