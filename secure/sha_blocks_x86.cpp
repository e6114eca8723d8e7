// SHA-1 and SHA-256 compression with the x86 SHA extensions (SHA1RNDS4,
// SHA256RNDS2 and their message-schedule helpers), compiled for that target
// only in these functions and used only when CPUID reports the instructions.
#include "secure/sha_blocks.h"

#if defined(__x86_64__) || defined(__i386__)

#include <cpuid.h>
#include <immintrin.h>

namespace orvan {

namespace {

bool processorHasShaExtensions()
{
    unsigned eax, ebx, ecx, edx;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx))
        return false;
    const bool ssse3 = ecx & (1u << 9), sse41 = ecx & (1u << 19);
    if (!__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx))
        return false;
    const bool sha = ebx & (1u << 29);
    return ssse3 && sse41 && sha;
}

#define SHA_TARGET __attribute__((target("sha,sse4.1,ssse3")))

// One group of four rounds. `saved` holds the state before the previous
// group; SHA1NEXTE derives this group's E from it (A rotated by 30) and adds
// the message words, so E never lives in a register of its own.
#define SHA1_GROUP(words, function)                            \
    {                                                          \
        __m128i e = _mm_sha1nexte_epu32(saved, words);         \
        saved = abcd;                                          \
        abcd = _mm_sha1rnds4_epu32(abcd, e, function);         \
    }
// W[g] from W[g-4], W[g-3], W[g-2], W[g-1] (four words each), into w0.
#define SHA1_SCHEDULE(w0, w1, w2, w3) w0 = _mm_sha1msg2_epu32(_mm_xor_si128(_mm_sha1msg1_epu32(w0, w1), w2), w3)

SHA_TARGET void sha1BlocksSha(uint32_t* state, const uint8_t* data, size_t blocks)
{
    // Reverses all 16 bytes: big-endian words, the first one in the top lane.
    const __m128i reverse = _mm_set_epi64x(0x0001020304050607LL, 0x08090a0b0c0d0e0fLL);
    __m128i abcd = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state)), 0x1B);
    __m128i e0 = _mm_set_epi32(int(state[4]), 0, 0, 0);
    for (; blocks > 0; --blocks, data += 64) {
        const __m128i abcdBefore = abcd, eBefore = e0;
        __m128i w0 = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data)), reverse);
        __m128i w1 = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16)), reverse);
        __m128i w2 = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 32)), reverse);
        __m128i w3 = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 48)), reverse);

        __m128i saved = abcd;
        abcd = _mm_sha1rnds4_epu32(abcd, _mm_add_epi32(e0, w0), 0);
        SHA1_GROUP(w1, 0)
        SHA1_GROUP(w2, 0)
        SHA1_GROUP(w3, 0)
        SHA1_SCHEDULE(w0, w1, w2, w3); SHA1_GROUP(w0, 0)
        SHA1_SCHEDULE(w1, w2, w3, w0); SHA1_GROUP(w1, 1)
        SHA1_SCHEDULE(w2, w3, w0, w1); SHA1_GROUP(w2, 1)
        SHA1_SCHEDULE(w3, w0, w1, w2); SHA1_GROUP(w3, 1)
        SHA1_SCHEDULE(w0, w1, w2, w3); SHA1_GROUP(w0, 1)
        SHA1_SCHEDULE(w1, w2, w3, w0); SHA1_GROUP(w1, 1)
        SHA1_SCHEDULE(w2, w3, w0, w1); SHA1_GROUP(w2, 2)
        SHA1_SCHEDULE(w3, w0, w1, w2); SHA1_GROUP(w3, 2)
        SHA1_SCHEDULE(w0, w1, w2, w3); SHA1_GROUP(w0, 2)
        SHA1_SCHEDULE(w1, w2, w3, w0); SHA1_GROUP(w1, 2)
        SHA1_SCHEDULE(w2, w3, w0, w1); SHA1_GROUP(w2, 2)
        SHA1_SCHEDULE(w3, w0, w1, w2); SHA1_GROUP(w3, 3)
        SHA1_SCHEDULE(w0, w1, w2, w3); SHA1_GROUP(w0, 3)
        SHA1_SCHEDULE(w1, w2, w3, w0); SHA1_GROUP(w1, 3)
        SHA1_SCHEDULE(w2, w3, w0, w1); SHA1_GROUP(w2, 3)
        SHA1_SCHEDULE(w3, w0, w1, w2); SHA1_GROUP(w3, 3)

        e0 = _mm_sha1nexte_epu32(saved, eBefore);
        abcd = _mm_add_epi32(abcd, abcdBefore);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_shuffle_epi32(abcd, 0x1B));
    state[4] = uint32_t(_mm_extract_epi32(e0, 3));
}

// Four rounds: SHA256RNDS2 does two with the low two words of `words + K`.
#define SHA256_FOUR(words, index)                                                                         \
    {                                                                                                     \
        __m128i sum = _mm_add_epi32(words, _mm_loadu_si128(reinterpret_cast<const __m128i*>(k + 4 * (index)))); \
        cdgh = _mm_sha256rnds2_epu32(cdgh, abef, sum);                                                    \
        abef = _mm_sha256rnds2_epu32(abef, cdgh, _mm_shuffle_epi32(sum, 0x0E));                           \
    }
// W[g] = msg2(msg1(W[g-4], W[g-3]) + the words W[t-7] (across W[g-2] and
// W[g-1]), W[g-1]), into w0.
#define SHA256_SCHEDULE(w0, w1, w2, w3) \
    w0 = _mm_sha256msg2_epu32(_mm_add_epi32(_mm_sha256msg1_epu32(w0, w1), _mm_alignr_epi8(w3, w2, 4)), w3)

SHA_TARGET void sha256BlocksSha(uint32_t* state, const uint8_t* data, size_t blocks)
{
    const uint32_t* k = sha256RoundConstants();
    // Byte swap within each word: big-endian words in message order.
    const __m128i swap = _mm_set_epi64x(0x0c0d0e0f08090a0bLL, 0x0405060700010203LL);
    // The instructions keep the state as the pairs ABEF and CDGH.
    __m128i dcba = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state)), 0xB1);
    __m128i efgh = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state + 4)), 0x1B);
    __m128i abef = _mm_alignr_epi8(dcba, efgh, 8);
    __m128i cdgh = _mm_blend_epi16(efgh, dcba, 0xF0);
    for (; blocks > 0; --blocks, data += 64) {
        const __m128i abefBefore = abef, cdghBefore = cdgh;
        __m128i w0 = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data)), swap);
        __m128i w1 = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16)), swap);
        __m128i w2 = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 32)), swap);
        __m128i w3 = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 48)), swap);
        SHA256_FOUR(w0, 0)
        SHA256_FOUR(w1, 1)
        SHA256_FOUR(w2, 2)
        SHA256_FOUR(w3, 3)
        for (int group = 4; group < 16; group += 4) {
            SHA256_SCHEDULE(w0, w1, w2, w3); SHA256_FOUR(w0, group)
            SHA256_SCHEDULE(w1, w2, w3, w0); SHA256_FOUR(w1, group + 1)
            SHA256_SCHEDULE(w2, w3, w0, w1); SHA256_FOUR(w2, group + 2)
            SHA256_SCHEDULE(w3, w0, w1, w2); SHA256_FOUR(w3, group + 3)
        }
        abef = _mm_add_epi32(abef, abefBefore);
        cdgh = _mm_add_epi32(cdgh, cdghBefore);
    }
    __m128i feba = _mm_shuffle_epi32(abef, 0x1B);
    __m128i dchg = _mm_shuffle_epi32(cdgh, 0xB1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_blend_epi16(feba, dchg, 0xF0));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state + 4), _mm_alignr_epi8(dchg, feba, 8));
}

} // namespace

ShaBlockFunction sha1BlocksAccelerated()
{
    return processorHasShaExtensions() ? sha1BlocksSha : nullptr;
}

ShaBlockFunction sha256BlocksAccelerated()
{
    return processorHasShaExtensions() ? sha256BlocksSha : nullptr;
}

} // namespace orvan

#else

namespace orvan {

ShaBlockFunction sha1BlocksAccelerated()
{
    return nullptr;
}

ShaBlockFunction sha256BlocksAccelerated()
{
    return nullptr;
}

} // namespace orvan

#endif
