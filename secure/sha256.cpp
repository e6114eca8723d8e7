/*
 * Computes SHA-256 with a plain context record: sha256Init loads the starting state and zeroes the
 * bit count, sha256Update counts the new bits and hands the bytes to shaAbsorb, and sha256Final
 * pads through shaFinish, writes the digest and clears the context. The bytes waiting in `buffer`
 * are never counted separately; each call recomputes them from `bitCount`, so `bitCount` and
 * `buffer` must change together. Block compression goes through chosenBlocks, which picks the x86
 * version when the processor has it and the portable one otherwise.
 */
#include "secure/sha256.h"

#include "secure/byte_order.h"
#include "secure/sha_blocks.h"

#include <cstring>

namespace orvan {

namespace {

const uint32_t roundConstants[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

inline uint32_t rotateRight(uint32_t value, int bits)
{
    // `bits` must be 1 to 31, since a shift by 32 is undefined; every call in this file passes a
    // constant in that range.
    return (value >> bits) | (value << (32 - bits));
}

ShaBlockFunction chosenBlocks()
{
    // The processor check runs once.
    static const ShaBlockFunction accelerated = sha256BlocksAccelerated();
    // A null from the accelerated lookup falls back to the portable function, so callers always
    // get a usable pointer.
    return accelerated ? accelerated : sha256BlocksPortable;
}

} // namespace

// Eight rounds rotate the roles of a..h back to where they started; the
// schedule is a ring of 16 words, W[t] overwriting W[t - 16].
#define SHA256_SIGMA0(x) (rotateRight(x, 7) ^ rotateRight(x, 18) ^ ((x) >> 3))
#define SHA256_SIGMA1(x) (rotateRight(x, 17) ^ rotateRight(x, 19) ^ ((x) >> 10))
// For t of 16 or more, slot t & 15 still holds W[t-16], and the other slots give W[t-2], W[t-7]
// and W[t-15]. For t = 16, slot 0 becomes W[0] + SIGMA1(W[14]) + W[9] + SIGMA0(W[1]).
#define SHA256_W(t)                                                                                              \
    (t < 16 ? w[t]                                                                                               \
            : (w[(t) & 15] += SHA256_SIGMA1(w[((t) + 14) & 15]) + w[((t) + 9) & 15] + SHA256_SIGMA0(w[((t) + 1) & 15])))
// Each round writes only `d` and `h`; the next call passes the names shifted by one, so the new
// `h` acts as `a`. Uses the enclosing `round` variable, so it only works inside the loop below.
#define SHA256_ROUND(a, b, c, d, e, f, g, h, t)                                                           \
    {                                                                                                     \
        uint32_t t1 = h + (rotateRight(e, 6) ^ rotateRight(e, 11) ^ rotateRight(e, 25)) + (g ^ (e & (f ^ g))) \
            + roundConstants[round + (t)] + SHA256_W(round + (t));                                        \
        uint32_t t2 = (rotateRight(a, 2) ^ rotateRight(a, 13) ^ rotateRight(a, 22)) + ((a & b) | (c & (a | b))); \
        d += t1;                                                                                          \
        h = t1 + t2;                                                                                      \
    }

// Reads exactly 64 * `blocks` bytes; a count of zero leaves `state` unchanged.
void sha256BlocksPortable(uint32_t state[8], const uint8_t* data, size_t blocks)
{
    for (; blocks > 0; --blocks, data += 64) {
        uint32_t w[16];
        for (int i = 0; i < 16; ++i)
            w[i] = loadBigEndian32(data + 4 * i);
        uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
        uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
        for (int round = 0; round < 64; round += 8) {
            SHA256_ROUND(a, b, c, d, e, f, g, h, 0)
            SHA256_ROUND(h, a, b, c, d, e, f, g, 1)
            SHA256_ROUND(g, h, a, b, c, d, e, f, 2)
            SHA256_ROUND(f, g, h, a, b, c, d, e, 3)
            SHA256_ROUND(e, f, g, h, a, b, c, d, 4)
            SHA256_ROUND(d, e, f, g, h, a, b, c, 5)
            SHA256_ROUND(c, d, e, f, g, h, a, b, 6)
            SHA256_ROUND(b, c, d, e, f, g, h, a, 7)
        }
        // Adding the block's result to the incoming state chains one block into the next.
        state[0] += a;
        state[1] += b;
        state[2] += c;
        state[3] += d;
        state[4] += e;
        state[5] += f;
        state[6] += g;
        state[7] += h;
    }
}

// Lets the x86 version read the same table instead of keeping a copy.
const uint32_t* sha256RoundConstants()
{
    return roundConstants;
}

void sha256Init(Sha256Context* context)
{
    static const uint32_t initial[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                        0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    std::memcpy(context->state, initial, sizeof(initial));
    context->bitCount = 0;
}

void sha256Update(Sha256Context* context, const uint8_t* data, size_t length)
{
    if (length == 0)
        return;
    // Taken before the count grows: after 70 bytes, `bitCount` is 560, 560 >> 3 is 70, and 70 & 63
    // leaves 6 bytes waiting in `buffer`.
    size_t buffered = size_t(context->bitCount >> 3) & 63;
    context->bitCount += uint64_t(length) << 3;
    // The waiting count that shaAbsorb returns is dropped, because the next call derives it again
    // from `bitCount`.
    shaAbsorb(chosenBlocks(), context->state, context->buffer, buffered, data, length);
}

void sha256Final(uint8_t digest[32], Sha256Context* context)
{
    size_t buffered = size_t(context->bitCount >> 3) & 63;
    shaFinish(chosenBlocks(), context->state, context->buffer, buffered, context->bitCount);
    for (int i = 0; i < 8; ++i)
        storeBigEndian32(digest + 4 * i, context->state[i]);
    // Clears the state, count and buffered bytes together, so the context holds nothing of the
    // message afterwards.
    std::memset(context, 0, sizeof(*context));
}

} // namespace orvan
