#include "secure/bignum.h"

#include "secure/montgomery.h"

#include <cstring>

namespace orvan {

namespace {

uint32_t normalisedCount(const uint32_t* words, uint32_t count)
{
    while (count > 0 && words[count - 1] == 0)
        --count;
    return count;
}

void setZero(BigInt* value)
{
    value->wordCount = 0;
}

void setWords(BigInt* value, const uint32_t* words, uint32_t count)
{
    std::memmove(value->words, words, count * sizeof(uint32_t));
    value->wordCount = count;
}

int countLeadingZeros(uint32_t word)
{
    return __builtin_clz(word);
}

} // namespace

int bigFromBytes(BigInt* out, const uint8_t* bytes, size_t length)
{
    if (length > 4 * size_t(BigIntWords))
        return 0;
    uint32_t count = uint32_t((length + 3) / 4);
    // Word i takes the bytes that end 4i bytes before the end of the string;
    // the top word takes what is left over (1 to 4 bytes).
    for (uint32_t i = 0; i < count; ++i) {
        size_t end = length - 4 * size_t(i);
        size_t start = end >= 4 ? end - 4 : 0;
        uint32_t word = 0;
        for (size_t at = start; at < end; ++at)
            word = word << 8 | bytes[at];
        out->words[i] = word;
    }
    out->wordCount = count;
    return 1;
}

int bigToBytes(const BigInt* value, uint8_t* out)
{
    for (uint32_t i = 0; i < value->wordCount; ++i) {
        uint32_t word = value->words[value->wordCount - 1 - i];
        out[4 * i] = uint8_t(word >> 24);
        out[4 * i + 1] = uint8_t(word >> 16);
        out[4 * i + 2] = uint8_t(word >> 8);
        out[4 * i + 3] = uint8_t(word);
    }
    return 1;
}

int bigToFixedBytes(const BigInt* value, uint8_t* out, size_t length)
{
    uint32_t count = normalisedCount(value->words, value->wordCount);
    size_t needed = 4 * size_t(count);
    if (count > 0)
        needed -= size_t(countLeadingZeros(value->words[count - 1]) / 8);
    if (needed > length)
        return 0;
    for (size_t i = 0; i < length; ++i) {
        size_t byteIndex = length - 1 - i; // from the least significant end
        size_t word = byteIndex / 4;
        out[i] = word < count ? uint8_t(value->words[word] >> (8 * (byteIndex % 4))) : 0;
    }
    return 1;
}

int reverseWordBytes(BigInt* value)
{
    uint32_t* words = value->words;
    for (uint32_t low = 0, high = value->wordCount; low < high; ++low) {
        --high;
        uint32_t lowWord = __builtin_bswap32(words[low]);
        words[low] = __builtin_bswap32(words[high]);
        words[high] = lowWord; // when low == high the word swaps with itself
    }
    return 1;
}

int bigNormalize(BigInt* value)
{
    value->wordCount = normalisedCount(value->words, value->wordCount);
    return 1;
}

int bigCompare(const uint32_t* a, uint32_t aCount, const uint32_t* b, uint32_t bCount)
{
    aCount = normalisedCount(a, aCount);
    bCount = normalisedCount(b, bCount);
    if (aCount != bCount)
        return aCount < bCount ? -1 : 1;
    for (uint32_t i = aCount; i > 0; --i) {
        if (a[i - 1] != b[i - 1])
            return a[i - 1] < b[i - 1] ? -1 : 1;
    }
    return 0;
}

int bigAdd(const uint32_t* a, uint32_t aCount, const uint32_t* b, uint32_t bCount, uint32_t* out,
           uint32_t* outCount, uint32_t capacity)
{
    if (capacity < aCount || capacity < bCount)
        return 0;
    uint32_t count = aCount > bCount ? aCount : bCount;
    // Each word sum is below 2 x 2^32, so the carry out of a word is 0 or 1.
    uint64_t carry = 0;
    for (uint32_t i = 0; i < count; ++i) {
        uint64_t sum = carry + (i < aCount ? a[i] : 0) + (i < bCount ? b[i] : 0);
        out[i] = uint32_t(sum);
        carry = sum >> 32;
    }
    if (carry) {
        if (count >= capacity)
            return 0;
        out[count++] = 1;
    }
    *outCount = count;
    return 1;
}

int bigSubtract(const uint32_t* b, uint32_t bCount, const uint32_t* a, uint32_t aCount, uint32_t* out,
                uint32_t* outCount)
{
    if (bigCompare(a, aCount, b, bCount) < 0)
        return 0;
    // b <= a, so b has no non-zero word at or above aCount and the last
    // borrow is 0.
    uint32_t borrow = 0;
    for (uint32_t i = 0; i < aCount; ++i) {
        uint64_t difference = uint64_t(a[i]) - (i < bCount ? b[i] : 0) - borrow;
        out[i] = uint32_t(difference);
        borrow = uint32_t(difference >> 63);
    }
    *outCount = aCount;
    return 1;
}

int bigMultiply(uint32_t capacity, const uint32_t* a, uint32_t aCount, const uint32_t* b, uint32_t bCount,
                uint32_t* out, uint32_t* outCount)
{
    aCount = normalisedCount(a, aCount);
    bCount = normalisedCount(b, bCount);
    if (aCount == 0 || bCount == 0) {
        *outCount = 0;
        return 1;
    }
    if (aCount + bCount > capacity || aCount + bCount > BigWorkWords)
        return 0;
    uint32_t product[BigWorkWords];
    std::memset(product, 0, (aCount + bCount) * sizeof(uint32_t));
    for (uint32_t j = 0; j < bCount; ++j) {
        uint64_t factor = b[j];
        if (factor == 0)
            continue;
        // product[i + j] + a[i] x b[j] + carry <= (2^32 - 1) + (2^32 - 1)^2
        // + (2^32 - 1) = 2^64 - 1: the sum never overflows 64 bits.
        uint64_t carry = 0;
        for (uint32_t i = 0; i < aCount; ++i) {
            uint64_t sum = product[i + j] + a[i] * factor + carry;
            product[i + j] = uint32_t(sum);
            carry = sum >> 32;
        }
        product[aCount + j] = uint32_t(carry);
    }
    uint32_t count = normalisedCount(product, aCount + bCount);
    std::memcpy(out, product, count * sizeof(uint32_t));
    *outCount = count;
    return 1;
}

int bigQuotientStep(uint32_t* window, uint32_t* windowCount, const uint32_t* divisor, uint32_t divisorCount,
                    uint32_t* quotientWord)
{
    const uint32_t n = divisorCount;
    if (n == 0 || n > BigWorkWords || *windowCount > n + 1 || (divisor[n - 1] & 0x80000000u) == 0)
        return 0;
    for (uint32_t i = *windowCount; i <= n; ++i)
        window[i] = 0;
    // window < divisor x 2^32 means its top n words are below the divisor.
    if (bigCompare(window + 1, n, divisor, n) >= 0)
        return 0;

    // D3: estimate from the top two window words and the top divisor word.
    // With the divisor's top bit set, the estimate exceeds the true digit by
    // at most 2 (Knuth, Theorem 4.3.1B); the test against the second divisor
    // word removes nearly every excess, and D6 below the rest.
    const uint64_t top = uint64_t(window[n]) << 32 | window[n - 1];
    uint64_t estimate = top / divisor[n - 1];
    uint64_t rest = top % divisor[n - 1];
    while (estimate > 0xFFFFFFFFu
           || (n >= 2 && estimate * divisor[n - 2] > (rest << 32 | window[n - 2]))) {
        --estimate;
        rest += divisor[n - 1];
        if (rest > 0xFFFFFFFFu)
            break;
    }

    // D4: window -= estimate x divisor, word by word. `carry` is the high
    // part of the running product (below 2^32), `borrow` 0 or 1.
    uint64_t carry = 0;
    uint32_t borrow = 0;
    for (uint32_t i = 0; i < n; ++i) {
        uint64_t product = estimate * divisor[i] + carry;
        carry = product >> 32;
        uint64_t difference = uint64_t(window[i]) - uint32_t(product) - borrow;
        window[i] = uint32_t(difference);
        borrow = uint32_t(difference >> 63);
    }
    uint64_t difference = uint64_t(window[n]) - carry - borrow;
    window[n] = uint32_t(difference);

    // D6: the estimate was one too large (rare): add the divisor back once;
    // the carry out of the top word cancels the borrow that went below zero.
    if (difference >> 63) {
        --estimate;
        uint64_t sum = 0;
        for (uint32_t i = 0; i < n; ++i) {
            sum = (sum >> 32) + window[i] + divisor[i];
            window[i] = uint32_t(sum);
        }
        window[n] += uint32_t(sum >> 32);
    }
    *quotientWord = uint32_t(estimate);
    *windowCount = n + 1;
    return 1;
}

int bigDivide(const BigInt* divisor, const uint32_t* dividend, uint32_t dividendCount, BigInt* quotient,
              BigInt* remainder)
{
    const uint32_t n = normalisedCount(divisor->words, divisor->wordCount);
    const uint32_t count = normalisedCount(dividend, dividendCount);
    if (count > BigWorkWords || (quotient && count > BigIntWords))
        return 0;
    if (n == 0 || count == 0) {
        if (quotient)
            setZero(quotient);
        setZero(remainder);
        return n != 0;
    }
    if (count < n || bigCompare(dividend, count, divisor->words, n) < 0) {
        setWords(remainder, dividend, count);
        if (quotient)
            setZero(quotient);
        return 1;
    }

    // Shift both so that the divisor's top bit is set (the quotient does not
    // change; the remainder is shifted back at the end). The dividend gains
    // one word for the bits shifted out of its top.
    const int shift = countLeadingZeros(divisor->words[n - 1]);
    uint32_t normalDivisor[BigIntWords];
    uint32_t work[BigWorkWords + 1];
    for (uint32_t i = n; i-- > 0;)
        normalDivisor[i] = shift ? divisor->words[i] << shift | (i > 0 ? divisor->words[i - 1] >> (32 - shift) : 0)
                                 : divisor->words[i];
    work[count] = shift ? dividend[count - 1] >> (32 - shift) : 0;
    for (uint32_t i = count; i-- > 0;)
        work[i] = shift ? dividend[i] << shift | (i > 0 ? dividend[i - 1] >> (32 - shift) : 0) : dividend[i];

    // The window of n + 1 words slides from the top down one word at a time;
    // each position yields one quotient word. The window starts below
    // divisor x 2^32 because its top word is the shifted-out bits (fewer
    // than the divisor's), and each step leaves the window below the
    // divisor, so the next, one word lower, is again below divisor x 2^32.
    uint32_t quotientWords[BigWorkWords];
    const uint32_t positions = count - n + 1;
    for (uint32_t j = positions; j-- > 0;) {
        uint32_t windowCount = n + 1;
        if (!bigQuotientStep(work + j, &windowCount, normalDivisor, n, &quotientWords[j]))
            return 0; // cannot happen: the preconditions hold by the argument above
    }

    for (uint32_t i = 0; i < n; ++i)
        remainder->words[i] = shift ? work[i] >> shift | work[i + 1] << (32 - shift) : work[i];
    remainder->wordCount = normalisedCount(remainder->words, n);
    if (quotient)
        setWords(quotient, quotientWords, normalisedCount(quotientWords, positions));
    return 1;
}

int bigMod(const BigInt* a, const BigInt* m, BigInt* quotient, BigInt* out)
{
    return bigDivide(m, a->words, a->wordCount, quotient, out);
}

int bigSquareMod(const BigInt* a, const BigInt* m, BigInt* out)
{
    const uint32_t n = normalisedCount(a->words, a->wordCount);
    uint32_t square[BigWorkWords];
    std::memset(square, 0, 2 * n * sizeof(uint32_t));
    // Cross products a[i] x a[j], i < j, summed once; each row's carry lands
    // in a word not yet written by that row, and the bound of bigMultiply
    // keeps every sum within 64 bits.
    for (uint32_t i = 0; i + 1 < n; ++i) {
        uint64_t carry = 0;
        for (uint32_t j = i + 1; j < n; ++j) {
            uint64_t sum = square[i + j] + uint64_t(a->words[i]) * a->words[j] + carry;
            square[i + j] = uint32_t(sum);
            carry = sum >> 32;
        }
        square[i + n] = uint32_t(carry);
    }
    // Doubled: the cross sum is below a^2 / 2 < 2^(64n - 1), so the shift
    // out of the top word is zero.
    for (uint32_t i = 2 * n; i-- > 1;)
        square[i] = square[i] << 1 | square[i - 1] >> 31;
    if (n > 0)
        square[0] <<= 1;
    // Plus the squares a[i]^2 at word 2i. The total is a^2 < 2^(64n), so the
    // final carry out of word 2n - 1 is zero.
    uint64_t carry = 0;
    for (uint32_t i = 0; i < n; ++i) {
        uint64_t product = uint64_t(a->words[i]) * a->words[i];
        uint64_t low = uint64_t(square[2 * i]) + uint32_t(product) + carry;
        square[2 * i] = uint32_t(low);
        uint64_t high = uint64_t(square[2 * i + 1]) + (product >> 32) + (low >> 32);
        square[2 * i + 1] = uint32_t(high);
        carry = high >> 32;
    }
    return bigDivide(m, square, 2 * n, nullptr, out);
}

int montgomeryConstant(const BigInt* m, uint32_t* out)
{
    if (m->wordCount == 0 || (m->words[0] & 1) == 0)
        return 0;
    *out = montgomeryNegativeInverse<uint32_t>(m->words[0]);
    return 1;
}

int montgomeryMultiply(const BigInt* a, const BigInt* b, const BigInt* m, uint32_t nPrime, BigInt* out)
{
    const uint32_t k = normalisedCount(m->words, m->wordCount);
    if (k == 0 || (m->words[0] & 1) == 0 || bigCompare(a->words, a->wordCount, m->words, k) >= 0
        || bigCompare(b->words, b->wordCount, m->words, k) >= 0) {
        setZero(out);
        return 0;
    }
    uint32_t left[BigIntWords], right[BigIntWords];
    const uint32_t aCount = normalisedCount(a->words, a->wordCount);
    const uint32_t bCount = normalisedCount(b->words, b->wordCount);
    for (uint32_t i = 0; i < k; ++i) {
        left[i] = i < aCount ? a->words[i] : 0;
        right[i] = i < bCount ? b->words[i] : 0;
    }
    montgomeryProduct<uint32_t, uint64_t>(left, right, m->words, k, nPrime, out->words);
    out->wordCount = k;
    return 1;
}

namespace {

#if defined(__SIZEOF_INT128__)
typedef uint64_t ExpLimb;
typedef unsigned __int128 ExpWide;
#else
typedef uint32_t ExpLimb;
typedef uint64_t ExpWide;
#endif
constexpr uint32_t WordsPerLimb = sizeof(ExpLimb) / sizeof(uint32_t);
constexpr uint32_t MaxLimbs = (BigModulusWords + WordsPerLimb - 1) / WordsPerLimb;

// Word array (count words) to `limbs` limbs, zero-extended.
void toLimbs(const uint32_t* words, uint32_t count, ExpLimb* limbs, uint32_t limbCount)
{
    for (uint32_t i = 0; i < limbCount; ++i) {
        ExpLimb limb = 0;
        for (uint32_t part = 0; part < WordsPerLimb; ++part) {
            uint32_t word = i * WordsPerLimb + part;
            if (word < count)
                limb |= ExpLimb(words[word]) << (32 * part);
        }
        limbs[i] = limb;
    }
}

void fromLimbs(const ExpLimb* limbs, uint32_t count, uint32_t* words)
{
    for (uint32_t word = 0; word < count; ++word)
        words[word] = uint32_t(limbs[word / WordsPerLimb] >> (32 * (word % WordsPerLimb)));
}

void setSmall(BigInt* value, uint32_t word)
{
    value->words[0] = word;
    value->wordCount = word ? 1 : 0;
}

} // namespace

int bigModExp(const BigInt* base, const BigInt* exponent, const BigInt* modulus, BigInt* out)
{
    BigInt b = *base, e = *exponent, m = *modulus;
    bigNormalize(&b);
    bigNormalize(&e);
    bigNormalize(&m);
    if (m.wordCount == 0) {
        setSmall(out, 0);
        return 0;
    }
    if (m.wordCount == 1 && m.words[0] == 1) {
        setSmall(out, 0);
        return 1;
    }
    if (e.wordCount == 0) {
        setSmall(out, 1);
        return 1;
    }
    if ((m.words[0] & 1) == 0 || m.wordCount > BigModulusWords) {
        setSmall(out, 0);
        return 0;
    }
    if (bigCompare(b.words, b.wordCount, m.words, m.wordCount) >= 0) {
        if (!bigMod(&b, &m, nullptr, &b)) {
            setSmall(out, 0);
            return 0;
        }
        if (b.wordCount == 0) {
            setSmall(out, 0);
            return 1;
        }
    }

    // The Montgomery domain uses R = 2^(32 x words of the limbs), which is
    // 2^(32k) with 32-bit limbs and the next even word count with 64-bit
    // ones; the result does not depend on R. R^2 mod m comes from one
    // division: R^2 has 2 x (k + 1) + 1 <= BigWorkWords words (k <=
    // BigModulusWords), and the remainder is below m.
    const uint32_t k = m.wordCount;
    const uint32_t limbs = (k + WordsPerLimb - 1) / WordsPerLimb;
    uint32_t rSquared[BigWorkWords];
    const uint32_t rSquaredCount = 2 * limbs * WordsPerLimb + 1;
    std::memset(rSquared, 0, rSquaredCount * sizeof(uint32_t));
    rSquared[rSquaredCount - 1] = 1;
    BigInt rSquaredModM;
    if (!bigDivide(&m, rSquared, rSquaredCount, nullptr, &rSquaredModM)) {
        setSmall(out, 0);
        return 0;
    }

    ExpLimb modulusLimbs[MaxLimbs], baseLimbs[MaxLimbs], rSquaredLimbs[MaxLimbs], accumulator[MaxLimbs];
    toLimbs(m.words, k, modulusLimbs, limbs);
    toLimbs(b.words, b.wordCount, baseLimbs, limbs);
    toLimbs(rSquaredModM.words, rSquaredModM.wordCount, rSquaredLimbs, limbs);
    const ExpLimb nPrime = montgomeryNegativeInverse<ExpLimb>(modulusLimbs[0]);

    // base x R mod m: the base in the Montgomery domain.
    ExpLimb montgomeryBase[MaxLimbs];
    montgomeryProduct<ExpLimb, ExpWide>(baseLimbs, rSquaredLimbs, modulusLimbs, limbs, nPrime, montgomeryBase);

    // Left to right, square and multiply. The accumulator starts as the base
    // for the top set bit (one squared, times the base), which saves two
    // products over starting from R mod m (one in the domain).
    uint32_t bit = 32 * e.wordCount - 1 - uint32_t(__builtin_clz(e.words[e.wordCount - 1]));
    std::memcpy(accumulator, montgomeryBase, limbs * sizeof(ExpLimb));
    while (bit-- > 0) {
        montgomerySquare<ExpLimb, ExpWide>(accumulator, modulusLimbs, limbs, nPrime, accumulator);
        if ((e.words[bit / 32] >> (bit % 32)) & 1)
            montgomeryProduct<ExpLimb, ExpWide>(accumulator, montgomeryBase, modulusLimbs, limbs, nPrime, accumulator);
    }
    // Times 1 leaves the domain: a R x 1 x R^-1 = a.
    ExpLimb one[MaxLimbs] = {1};
    montgomeryProduct<ExpLimb, ExpWide>(accumulator, one, modulusLimbs, limbs, nPrime, accumulator);
    fromLimbs(accumulator, k, out->words);
    out->wordCount = k;
    return 1;
}

} // namespace orvan
