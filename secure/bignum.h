// Fixed-capacity unsigned big numbers and the arithmetic that RSA's public
// operation needs. No heap: every value and work area lives in the caller's
// frame or this module's locals.
//
// Conventions for the whole module:
// - A BigInt holds its value in `words`, least significant word first;
//   only the first `wordCount` words belong to it. Zero is wordCount 0.
//   Leading zero words are allowed; comparisons and arithmetic ignore them
//   (`bigNormalize` removes them).
// - Word arrays passed with a count are read only below that count.
// - Every operation returns 1 for success and 0 for failure, except
//   `bigCompare` (-1, 0, 1). On failure an output is either untouched or
//   holds zero, as each entry says; never a wrong value reported as right.
// - Outputs may be the same objects as inputs unless an entry says
//   otherwise: inputs are read (or copied) before an output is written.
// - Capacities: BigIntWords words per BigInt, enough for a 4096-bit modulus
//   plus the word that R = 2^(32k) needs beyond a k-word modulus; work areas
//   for products and dividends hold BigWorkWords = 2 x BigIntWords words.
#pragma once

#include <cstddef>
#include <cstdint>

namespace orvan {

constexpr uint32_t BigIntWords = 129;
constexpr uint32_t BigWorkWords = 2 * BigIntWords;
// The largest modulus `bigModExp` accepts: R needs one word more.
constexpr uint32_t BigModulusWords = BigIntWords - 1;

struct BigInt {
    uint32_t wordCount;
    uint32_t words[BigIntWords];
};

// The value of `length` big-endian bytes; wordCount = ceil(length / 4)
// (leading zero bytes give leading zero words). Fails, leaving `out`
// untouched, when the bytes need more than BigIntWords words.
int bigFromBytes(BigInt* out, const uint8_t* bytes, size_t length);
// Writes 4 x wordCount bytes, most significant first, leading zero words
// included: the length follows wordCount, not the value. Always 1.
int bigToBytes(const BigInt* value, uint8_t* out);
// Writes exactly `length` bytes, most significant first, zero-padded on the
// left. Fails (writing nothing) when the value needs more bytes than that.
int bigToFixedBytes(const BigInt* value, uint8_t* out, size_t length);
// Reverses the order of all 4 x wordCount bytes of the value, seen as a
// big-endian octet string: words swap ends and each word is byte-swapped.
// Always 1.
int reverseWordBytes(BigInt* value);
// Lowers wordCount while the top word is zero. Always 1.
int bigNormalize(BigInt* value);

// -1, 0 or 1 for a < b, a = b, a > b, leading zero words ignored.
int bigCompare(const uint32_t* a, uint32_t aCount, const uint32_t* b, uint32_t bCount);
// out = a + b with *outCount = max(aCount, bCount), one more if the final
// carry needs a word. Fails (out unspecified) when `capacity` is below either
// count or the carry word would not fit in `capacity` words.
int bigAdd(const uint32_t* a, uint32_t aCount, const uint32_t* b, uint32_t bCount, uint32_t* out,
           uint32_t* outCount, uint32_t capacity);
// out = a - b (note the order: b first) with *outCount = aCount. Fails,
// leaving out untouched, when b > a.
int bigSubtract(const uint32_t* b, uint32_t bCount, const uint32_t* a, uint32_t aCount, uint32_t* out,
                uint32_t* outCount);
// out = a x b, normalised. With na and nb the normalised counts, the product
// may need na + nb words: the operation fails (out untouched) when that
// exceeds `capacity` or BigWorkWords, even if the top word would be zero.
// `out` needs room for na + nb words.
int bigMultiply(uint32_t capacity, const uint32_t* a, uint32_t aCount, const uint32_t* b, uint32_t bCount,
                uint32_t* out, uint32_t* outCount);
// One quotient digit of long division (Knuth's algorithm D, steps D3 to D6).
// `window` holds divisorCount + 1 words (words at and above *windowCount are
// taken as zero and written); `divisor` has divisorCount >= 1 words with the
// top bit of its top word set; the window must be below divisor x 2^32.
// Sets *quotientWord = floor(window / divisor) and reduces the window by
// quotientWord x divisor, *windowCount = divisorCount + 1. Fails (nothing
// written) when a precondition does not hold.
int bigQuotientStep(uint32_t* window, uint32_t* windowCount, const uint32_t* divisor, uint32_t divisorCount,
                    uint32_t* quotientWord);
// quotient = floor(dividend / divisor), remainder = the rest, both
// normalised; `quotient` may be null. Fails for a zero divisor (both set to
// zero), for a dividend above BigWorkWords words, and when a quotient is
// asked for and the normalised dividend exceeds BigIntWords words.
int bigDivide(const BigInt* divisor, const uint32_t* dividend, uint32_t dividendCount, BigInt* quotient,
              BigInt* remainder);
// bigDivide of a by m.
int bigMod(const BigInt* a, const BigInt* m, BigInt* quotient, BigInt* out);
// out = a^2 mod m. Fails as bigDivide (zero m).
int bigSquareMod(const BigInt* a, const BigInt* m, BigInt* out);

// n' = -m0^-1 mod 2^32 for the lowest word m0 of m. Fails for an even
// (or zero) m, which has no inverse.
int montgomeryConstant(const BigInt* m, uint32_t* out);
// out = a x b x R^-1 mod m with R = 2^(32k), k the normalised count of m,
// and out->wordCount = k (leading zero words kept, so bigToBytes gives 4k
// bytes). m must be odd with k <= BigIntWords, n' = montgomeryConstant(m),
// and a, b < m; otherwise the operation fails and out is zero.
int montgomeryMultiply(const BigInt* a, const BigInt* b, const BigInt* m, uint32_t nPrime, BigInt* out);
// out = base^exponent mod modulus. Modulus 1 gives 0; exponent 0 gives 1
// (whatever the modulus, save zero); these succeed. A zero or even modulus
// (with a non-zero exponent), or one above BigModulusWords words, fails with
// out = 0. On success after the exponentiation out->wordCount is the
// modulus's normalised count.
int bigModExp(const BigInt* base, const BigInt* exponent, const BigInt* modulus, BigInt* out);

} // namespace orvan
