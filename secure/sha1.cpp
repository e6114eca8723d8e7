/*
 * Computes SHA-1 digests over the RFC 3174 context. Each 64-byte block goes through one block
 * function, picked once: the processor-accelerated one when sha1BlocksAccelerated offers it,
 * otherwise sha1BlocksPortable. sha1Input keeps the 64-bit bit count and hands the bytes, the
 * partial block and that function to shaAbsorb. sha1Result hands the same things and the count to
 * shaFinish once, then sets computed. The computed and corrupted flags enforce the order reset,
 * input any number of times, then result; only sha1Reset clears them.
 */
#include "secure/sha1.h"

#include "secure/byte_order.h"
#include "secure/sha_blocks.h"

#include <cstring>

namespace orvan {

namespace {

inline uint32_t rotateLeft(uint32_t value, int bits)
{
    // Called only with 1, 5 and 30; a bits of 0 would shift by 32, which C++ leaves undefined.
    return (value << bits) | (value >> (32 - bits));
}

ShaBlockFunction chosenBlocks()
{
    // The processor check runs once.
    static const ShaBlockFunction accelerated = sha1BlocksAccelerated();
    // A null pointer from the check selects the portable function for every later call as well.
    return accelerated ? accelerated : sha1BlocksPortable;
}

} // namespace

// The 80-word schedule is kept as a ring of 16: W[t] overwrites W[t - 16].
#define SHA1_W(t) (w[(t) & 15] = rotateLeft(w[((t) + 13) & 15] ^ w[((t) + 8) & 15] ^ w[((t) + 2) & 15] ^ w[(t) & 15], 1))
// No values move between rounds: each round adds into e and rotates b, and the caller passes the
// five names in rotated order.
#define SHA1_ROUND(a, b, c, d, e, f, k, word)                 \
    e += rotateLeft(a, 5) + (f) + (k) + (word);                \
    b = rotateLeft(b, 30);
// Equals (b & c) | (~b & d): where a bit of b is 1 it picks c, else d.
#define SHA1_CH(b, c, d) ((d) ^ ((b) & ((c) ^ (d))))
#define SHA1_PARITY(b, c, d) ((b) ^ (c) ^ (d))
// Equals the bitwise majority of b, c and d.
#define SHA1_MAJ(b, c, d) (((b) & (c)) | ((d) & ((b) | (c))))

// Five rounds rotate the roles of a..e back to where they started, so each
// group of five is written out once and the group repeats.
#define SHA1_FIVE(t, f, k, wordOf)                              \
    SHA1_ROUND(a, b, c, d, e, f(b, c, d), k, wordOf(t))         \
    SHA1_ROUND(e, a, b, c, d, f(a, b, c), k, wordOf((t) + 1))   \
    SHA1_ROUND(d, e, a, b, c, f(e, a, b), k, wordOf((t) + 2))   \
    SHA1_ROUND(c, d, e, a, b, f(d, e, a), k, wordOf((t) + 3))   \
    SHA1_ROUND(b, c, d, e, a, f(c, d, e), k, wordOf((t) + 4))
#define SHA1_W_INITIAL(t) w[t]

void sha1BlocksPortable(uint32_t state[5], const uint8_t* data, size_t blocks)
{
    for (; blocks > 0; --blocks, data += 64) {
        // A ring of 16 slots for SHA1_W. For t = 16 it reads slots 13, 8, 2 and 0 (W[13], W[8],
        // W[2], W[0]) and stores W[16] in slot 0, which round 0 no longer needs.
        uint32_t w[16];
        for (int i = 0; i < 16; ++i)
            w[i] = loadBigEndian32(data + 4 * i);
        uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
        // Rounds 0 to 14 read the loaded words. Round 15 still does, but rounds 16 to 19 need
        // scheduled words, so rounds 15 to 19 are written out one by one.
        SHA1_FIVE(0, SHA1_CH, 0x5A827999u, SHA1_W_INITIAL)
        SHA1_FIVE(5, SHA1_CH, 0x5A827999u, SHA1_W_INITIAL)
        SHA1_FIVE(10, SHA1_CH, 0x5A827999u, SHA1_W_INITIAL)
        SHA1_ROUND(a, b, c, d, e, SHA1_CH(b, c, d), 0x5A827999u, w[15])
        SHA1_ROUND(e, a, b, c, d, SHA1_CH(a, b, c), 0x5A827999u, SHA1_W(16))
        SHA1_ROUND(d, e, a, b, c, SHA1_CH(e, a, b), 0x5A827999u, SHA1_W(17))
        SHA1_ROUND(c, d, e, a, b, SHA1_CH(d, e, a), 0x5A827999u, SHA1_W(18))
        SHA1_ROUND(b, c, d, e, a, SHA1_CH(c, d, e), 0x5A827999u, SHA1_W(19))
        SHA1_FIVE(20, SHA1_PARITY, 0x6ED9EBA1u, SHA1_W)
        SHA1_FIVE(25, SHA1_PARITY, 0x6ED9EBA1u, SHA1_W)
        SHA1_FIVE(30, SHA1_PARITY, 0x6ED9EBA1u, SHA1_W)
        SHA1_FIVE(35, SHA1_PARITY, 0x6ED9EBA1u, SHA1_W)
        SHA1_FIVE(40, SHA1_MAJ, 0x8F1BBCDCu, SHA1_W)
        SHA1_FIVE(45, SHA1_MAJ, 0x8F1BBCDCu, SHA1_W)
        SHA1_FIVE(50, SHA1_MAJ, 0x8F1BBCDCu, SHA1_W)
        SHA1_FIVE(55, SHA1_MAJ, 0x8F1BBCDCu, SHA1_W)
        SHA1_FIVE(60, SHA1_PARITY, 0xCA62C1D6u, SHA1_W)
        SHA1_FIVE(65, SHA1_PARITY, 0xCA62C1D6u, SHA1_W)
        SHA1_FIVE(70, SHA1_PARITY, 0xCA62C1D6u, SHA1_W)
        SHA1_FIVE(75, SHA1_PARITY, 0xCA62C1D6u, SHA1_W)
        state[0] += a;
        state[1] += b;
        state[2] += c;
        state[3] += d;
        state[4] += e;
    }
}

int sha1Reset(Sha1Context* context)
{
    // A null context is reported without writing anything.
    if (!context)
        return Sha1Null;
    context->intermediateHash[0] = 0x67452301u;
    context->intermediateHash[1] = 0xEFCDAB89u;
    context->intermediateHash[2] = 0x98BADCFEu;
    context->intermediateHash[3] = 0x10325476u;
    context->intermediateHash[4] = 0xC3D2E1F0u;
    context->lengthLow = 0;
    context->lengthHigh = 0;
    context->blockIndex = 0;
    // Only here do computed and corrupted return to 0.
    context->computed = 0;
    context->corrupted = 0;
    return Sha1Success;
}

int sha1Input(Sha1Context* context, const uint8_t* data, size_t length)
{
    // A zero length succeeds even with a null context or data, and leaves a computed or corrupted
    // context unchanged.
    if (length == 0)
        return Sha1Success;
    if (!context || !data)
        return Sha1Null;
    if (context->computed) {
        context->corrupted = Sha1StateError;
        return Sha1StateError;
    }
    if (context->corrupted)
        return context->corrupted;

    // The bit length is a 64-bit count in two words. Refuse input that would
    // carry it past 2^64 - 1 bits; on a 32-bit build length << 3 alone fits
    // in 35 bits, and on a 64-bit one the top 3 bits of length are checked.
    uint64_t bits = uint64_t(context->lengthHigh) << 32 | context->lengthLow;
    uint64_t added = uint64_t(length) << 3;
    // Example: with bits = 2^64 - 8 and length 2, added is 16 and the sum wraps to 8, which is
    // below bits, so the input is refused and nothing is absorbed.
    if ((uint64_t(length) >> 61) != 0 || bits + added < bits) {
        context->corrupted = Sha1InputTooLong;
        return Sha1InputTooLong;
    }
    bits += added;
    context->lengthLow = uint32_t(bits);
    context->lengthHigh = uint32_t(bits >> 32);

    // The result is the count of bytes left waiting in messageBlock, which shaFinish needs later.
    context->blockIndex = int16_t(shaAbsorb(chosenBlocks(), context->intermediateHash, context->messageBlock,
                                            size_t(context->blockIndex), data, length));
    return Sha1Success;
}

int sha1Result(Sha1Context* context, uint8_t digest[20])
{
    if (!context || !digest)
        return Sha1Null;
    if (context->corrupted)
        return context->corrupted;
    // A second call skips the padding and writes the same digest again from intermediateHash.
    if (!context->computed) {
        shaFinish(chosenBlocks(), context->intermediateHash, context->messageBlock, size_t(context->blockIndex),
                  uint64_t(context->lengthHigh) << 32 | context->lengthLow);
        // RFC 3174 wipes the message and its length once it is padded.
        std::memset(context->messageBlock, 0, 64);
        context->lengthLow = 0;
        context->lengthHigh = 0;
        context->blockIndex = 0;
        context->computed = 1;
    }
    for (int i = 0; i < 5; ++i)
        storeBigEndian32(digest + 4 * i, context->intermediateHash[i]);
    return Sha1Success;
}

} // namespace orvan
