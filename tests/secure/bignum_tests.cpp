/*
 * Tests the fixed-capacity big-integer routines: loading and storing bytes, add, subtract, compare
 * and multiply on word arrays, division and its single quotient step, the Montgomery constant and
 * product, and modular exponentiation. The helpers build a BigInt from hex text or from one word,
 * render it back as hex covering all wordCount words, and normalise a copy to read a small value.
 * Most checks pair a return code, 1 for success and 0 for refusal, with the value, and several
 * check whether leading zero words are kept or stripped.
 */
#include "secure/bignum.h"
#include "tests/secure/hex.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace orvan;

namespace {

// The EXPECT reports a failed load but still returns the value, so the test carries on.
BigInt fromHexText(const std::string& hex)
{
    std::vector<uint8_t> bytes = fromHex(hex);
    BigInt value;
    EXPECT_EQ(bigFromBytes(&value, bytes.data(), bytes.size()), 1);
    return value;
}

// wordCount is always 1, even for zero; the tests that want an empty value set wordCount to 0
// themselves.
BigInt small(uint32_t word)
{
    BigInt value;
    value.wordCount = 1;
    value.words[0] = word;
    return value;
}

// Writes 4 bytes per word, leading zero words included, so the hex shows the word count as well as
// the value. One word holding 0x10203 gives "00010203".
std::string hexOf(const BigInt& value)
{
    std::vector<uint8_t> bytes(4 * value.wordCount);
    bigToBytes(&value, bytes.data());
    return toHex(bytes);
}

// Works on a copy, so the caller keeps its wordCount. It reads only words[0], so it fits values
// that normalise to at most one word, and an empty value reads as 0.
uint32_t normalisedValue(BigInt value)
{
    bigNormalize(&value);
    return value.wordCount == 0 ? 0 : value.words[0];
}

} // namespace

TEST(BigBytes, LoadAndStoreKeepWordCountAndLeadingZeros)
{
    const uint8_t three[] = {0x01, 0x02, 0x03};
    BigInt value;
    // Three bytes take one word, padded with a leading zero byte.
    ASSERT_EQ(bigFromBytes(&value, three, 3), 1);
    EXPECT_EQ(value.wordCount, 1u);
    EXPECT_EQ(value.words[0], 0x00010203u);
    EXPECT_EQ(hexOf(value), "00010203");

    value = fromHexText("00000000aabbccdd11223344");
    EXPECT_EQ(value.wordCount, 3u);
    EXPECT_EQ(hexOf(value), "00000000aabbccdd11223344");
    uint8_t fixed[10];
    // The 12 bytes hold 8 significant ones, so 10 output bytes get two leading zeros.
    ASSERT_EQ(bigToFixedBytes(&value, fixed, 10), 1);
    EXPECT_EQ(toHex(fixed, 10), "0000aabbccdd11223344");
    EXPECT_EQ(bigToFixedBytes(&value, fixed, 7), 0) << "eight significant bytes do not fit in seven";
    // Normalising drops the zero top word, so the count goes from 3 to 2.
    bigNormalize(&value);
    EXPECT_EQ(value.wordCount, 2u);

    // One byte past 4×BigIntWords is refused and leaves the target untouched. Exactly
    // 4×BigIntWords fills every word.
    std::vector<uint8_t> tooLong(4 * BigIntWords + 1, 1);
    BigInt untouched = small(7);
    EXPECT_EQ(bigFromBytes(&untouched, tooLong.data(), tooLong.size()), 0);
    EXPECT_EQ(untouched.words[0], 7u);
    EXPECT_EQ(bigFromBytes(&value, tooLong.data(), tooLong.size() - 1), 1);
    EXPECT_EQ(value.wordCount, BigIntWords);

    BigInt reversed = fromHexText("0102030405060708090a0b0c");
    // As hexOf shows it, the whole byte string is reversed, not just the bytes within each word.
    reverseWordBytes(&reversed);
    EXPECT_EQ(hexOf(reversed), "0c0b0a090807060504030201");
}

TEST(BigArithmetic, AddSubtractMultiplyCarriesAndLimits)
{
    const uint32_t allOnes[] = {0xFFFFFFFFu, 0xFFFFFFFFu};
    const uint32_t one[] = {1};
    uint32_t out[4];
    uint32_t count = 0;
    // 2^64−1 plus 1 is 2^64, which needs a third word. Capacity 2 cannot hold that carry, and
    // capacity 1 is below the operand count.
    ASSERT_EQ(bigAdd(allOnes, 2, one, 1, out, &count, 3), 1);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(out[0], 0u);
    EXPECT_EQ(out[2], 1u);
    EXPECT_EQ(bigAdd(allOnes, 2, one, 1, out, &count, 2), 0) << "the carry word does not fit";
    EXPECT_EQ(bigAdd(allOnes, 2, one, 1, out, &count, 1), 0) << "capacity below a count";

    const uint32_t big[] = {0, 0, 1};
    // The first array is taken from the second: 2^64 − 1 leaves two all-ones words and a zero top
    // word, and count stays 3. The reverse order would go negative, so it is refused with out
    // untouched.
    ASSERT_EQ(bigSubtract(one, 1, big, 3, out, &count), 1);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(out[0], 0xFFFFFFFFu);
    EXPECT_EQ(out[1], 0xFFFFFFFFu);
    EXPECT_EQ(out[2], 0u);
    out[0] = 42;
    EXPECT_EQ(bigSubtract(big, 3, one, 1, out, &count), 0) << "would go negative";
    EXPECT_EQ(out[0], 42u);
    const uint32_t paddedOne[] = {1, 0, 0};
    ASSERT_EQ(bigSubtract(paddedOne, 3, one, 1, out, &count), 1) << "leading zero words of b are no obstacle";
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(out[0], 0u);

    // Leading zero words are ignored, and a zero-count operand compares below 1.
    EXPECT_EQ(bigCompare(paddedOne, 3, one, 1), 0);
    EXPECT_EQ(bigCompare(big, 3, allOnes, 2), 1);
    EXPECT_EQ(bigCompare(one, 0, one, 1), -1);

    // (2^64 - 1)^2 = 2^128 - 2^65 + 1
    ASSERT_EQ(bigMultiply(4, allOnes, 2, allOnes, 2, out, &count), 1);
    EXPECT_EQ(count, 4u);
    EXPECT_EQ(out[0], 1u);
    EXPECT_EQ(out[1], 0u);
    EXPECT_EQ(out[2], 0xFFFFFFFEu);
    EXPECT_EQ(out[3], 0xFFFFFFFFu);
    // The first argument is the capacity: a 4-word product does not fit in 3. Zero words are
    // normalised away before the size check, and a zero-count operand gives count 0.
    EXPECT_EQ(bigMultiply(3, allOnes, 2, allOnes, 2, out, &count), 0);
    ASSERT_EQ(bigMultiply(3, allOnes, 2, paddedOne, 3, out, &count), 1) << "counts are normalised first";
    EXPECT_EQ(count, 2u);
    ASSERT_EQ(bigMultiply(3, allOnes, 2, one, 0, out, &count), 1);
    EXPECT_EQ(count, 0u);
}

TEST(BigDivision, QuotientRemainderAndRefusals)
{
    // (2^96 + 5) / (2^32 + 1) with a divisor that needs normalising.
    BigInt dividend = fromHexText("01000000000000000000000005");
    BigInt divisor = fromHexText("0100000001");
    BigInt quotient, remainder;
    ASSERT_EQ(bigMod(&dividend, &divisor, &quotient, &remainder), 1);
    EXPECT_EQ(hexOf(quotient), "ffffffff00000001"); // 2^64 - 2^32 + 1
    // (2^32+1)(2^64−2^32+1) = 2^96+1, so 2^96+5 leaves 4.
    EXPECT_EQ(normalisedValue(remainder), 4u);

    // A zero divisor is refused and the remainder emptied. A zero dividend succeeds with an empty
    // remainder, and a dividend below the divisor gives an empty quotient and the dividend as the
    // remainder.
    BigInt zero = small(0);
    zero.wordCount = 0;
    EXPECT_EQ(bigMod(&dividend, &zero, &quotient, &remainder), 0);
    EXPECT_EQ(remainder.wordCount, 0u);
    ASSERT_EQ(bigMod(&zero, &divisor, &quotient, &remainder), 1);
    EXPECT_EQ(remainder.wordCount, 0u);
    BigInt seven = small(7);
    ASSERT_EQ(bigMod(&seven, &divisor, &quotient, &remainder), 1) << "dividend below the divisor";
    EXPECT_EQ(normalisedValue(remainder), 7u);
    EXPECT_EQ(quotient.wordCount, 0u);

    // A dividend of BigIntWords+1 words divided by 3 would need a quotient wider than a BigInt, so
    // it is refused. With no quotient requested, all BigWorkWords words are accepted.
    uint32_t huge[BigWorkWords];
    for (uint32_t& word : huge)
        word = 0x12345678u;
    BigInt three = small(3);
    EXPECT_EQ(bigDivide(&three, huge, BigIntWords + 1, &quotient, &remainder), 0) << "quotient would not fit";
    ASSERT_EQ(bigDivide(&three, huge, BigWorkWords, nullptr, &remainder), 1);

    // In place: the remainder may be the dividend or the divisor.
    ASSERT_EQ(bigMod(&dividend, &divisor, nullptr, &divisor), 1);
    // The in-place form gives the same remainder, 4, as the separate call above.
    EXPECT_EQ(normalisedValue(divisor), 4u);

    // Squares the dividend, then reduces modulo 7.
    ASSERT_EQ(bigSquareMod(&dividend, &seven, &remainder), 1);
    // 2^96 + 5 = 2^96 mod 7 + 5; 2^3 = 1 (mod 7), so 2^96 = 1 and the value is 6; 36 mod 7 = 1.
    EXPECT_EQ(normalisedValue(remainder), 1u);
}

TEST(BigQuotientStep, RefusesUnnormalisedDivisorsAndTooLargeWindows)
{
    // The divisor is 2^63, with the top bit of its top word set. The step subtracts q×divisor from
    // the window, so only 5 is left.
    uint32_t window[3] = {5, 0, 0x7FFFFFFFu};
    uint32_t windowCount = 3;
    const uint32_t normal[2] = {0, 0x80000000u};
    uint32_t q = 0;
    ASSERT_EQ(bigQuotientStep(window, &windowCount, normal, 2, &q), 1);
    EXPECT_EQ(q, 0xFFFFFFFEu); // (0x7FFFFFFF x 2^64 + 5) / 2^63
    EXPECT_EQ(window[0], 5u);
    EXPECT_EQ(window[1], 0u);
    EXPECT_EQ(window[2], 0u);

    // A top word of 0x80000000 would need a quotient of 2^32, which is more than a word. A divisor
    // whose top bit is clear is refused whatever the window.
    uint32_t tooLarge[3] = {0, 0, 0x80000000u};
    windowCount = 3;
    EXPECT_EQ(bigQuotientStep(tooLarge, &windowCount, normal, 2, &q), 0);
    const uint32_t unnormalised[2] = {0, 0x40000000u};
    windowCount = 1;
    EXPECT_EQ(bigQuotientStep(window, &windowCount, unnormalised, 2, &q), 0);
}

TEST(Montgomery, ConstantAndProduct)
{
    // Both values satisfy m×nPrime ≡ −1 (mod 2^32): 1×0xFFFFFFFF and 3×0x55555555 are both all
    // ones. An even modulus has no such constant and is refused.
    uint32_t nPrime = 0;
    BigInt m = small(1);
    ASSERT_EQ(montgomeryConstant(&m, &nPrime), 1);
    EXPECT_EQ(nPrime, 0xFFFFFFFFu);
    m = small(3);
    ASSERT_EQ(montgomeryConstant(&m, &nPrime), 1);
    EXPECT_EQ(nPrime, 0x55555555u);
    m = small(10);
    EXPECT_EQ(montgomeryConstant(&m, &nPrime), 0);

    // m = 497, R = 2^32: 100 x 200 x R^-1 mod 497 checked through R.
    m = small(497);
    ASSERT_EQ(montgomeryConstant(&m, &nPrime), 1);
    BigInt a = small(100), b = small(200), out;
    ASSERT_EQ(montgomeryMultiply(&a, &b, &m, nPrime, &out), 1);
    EXPECT_EQ(out.wordCount, 1u);
    // Multiplying the result by R again and reducing gives a×b mod m, which avoids computing R⁻¹.
    EXPECT_EQ(uint64_t(out.words[0]) * (uint64_t(1) << 32) % 497, 100u * 200u % 497);
    // An operand equal to m is refused, and out is left empty.
    BigInt tooBig = small(497);
    EXPECT_EQ(montgomeryMultiply(&tooBig, &b, &m, nPrime, &out), 0) << "operands must be below m";
    EXPECT_EQ(out.wordCount, 0u);

    // Leading zeros of the result are kept: k = 2 words even for a small value.
    BigInt twoWords = fromHexText("0000000100000001");
    // 2^32+1 takes two words, so the product of 0 with b keeps both.
    ASSERT_EQ(montgomeryConstant(&twoWords, &nPrime), 1);
    BigInt zeroValue = small(0);
    ASSERT_EQ(montgomeryMultiply(&zeroValue, &b, &twoWords, nPrime, &out), 1);
    EXPECT_EQ(out.wordCount, 2u);
}

TEST(ModularExponentiation, EdgeCases)
{
    // Each case runs twice, the second time with the output aliased to the base. Exponent 0 gives
    // 1 even for an even modulus, which is otherwise refused. 501 reduces to 4, so it gives the
    // same result as 4. For the last case, m = 2^32−1 and m−1 ≡ −1, so an odd power gives m−1
    // back.
    struct Case {
        const char* name;
        uint32_t base, exponent, modulus;
        int result;
        uint32_t value;
    } cases[] = {
        {"4^13 mod 497", 4, 13, 497, 1, 445},
        {"modulus 1", 5, 3, 1, 1, 0},
        {"exponent 0", 5, 0, 497, 1, 1},
        {"exponent 0, even modulus", 5, 0, 10, 1, 1},
        {"even modulus", 5, 3, 10, 0, 0},
        {"zero modulus", 5, 3, 0, 0, 0},
        {"base equal to the modulus", 497, 3, 497, 1, 0},
        {"base above the modulus", 497 + 4, 13, 497, 1, 445},
        {"zero base", 0, 3, 497, 1, 0},
        {"minus one to an odd power", 0xFFFFFFFEu, 0xFFFFFFFFu, 0xFFFFFFFFu, 1, 0xFFFFFFFEu},
    };
    for (const Case& c : cases) {
        BigInt base = small(c.base), exponent = small(c.exponent), modulus = small(c.modulus), out;
        EXPECT_EQ(bigModExp(&base, &exponent, &modulus, &out), c.result) << c.name;
        EXPECT_EQ(normalisedValue(out), c.value) << c.name;
        // The output may be the base.
        EXPECT_EQ(bigModExp(&base, &exponent, &modulus, &base), c.result) << c.name << " in place";
        EXPECT_EQ(normalisedValue(base), c.value) << c.name << " in place";
    }
}

TEST(ModularExponentiation, ModulusSizeLimit)
{
    // A modulus of all-ones words at the largest accepted size; the base is m−1.
    BigInt modulus;
    modulus.wordCount = BigModulusWords;
    for (uint32_t i = 0; i < modulus.wordCount; ++i)
        modulus.words[i] = 0xFFFFFFFFu;
    // (m - 1)^2 = 1 (mod m) for the largest modulus accepted.
    BigInt base = modulus, exponent = small(2), out;
    // The low word is all ones, so subtracting 1 needs no borrow.
    base.words[0] -= 1;
    ASSERT_EQ(bigModExp(&base, &exponent, &modulus, &out), 1);
    // The result keeps the modulus's word count until it is normalised.
    EXPECT_EQ(out.wordCount, BigModulusWords);
    EXPECT_EQ(normalisedValue(out), 1u);
    bigNormalize(&out);
    EXPECT_EQ(out.wordCount, 1u);

    modulus.wordCount = BigModulusWords + 1;
    // A nonzero extra word keeps the count from being normalised back down to the limit.
    modulus.words[BigModulusWords] = 1;
    EXPECT_EQ(bigModExp(&base, &exponent, &modulus, &out), 0) << "R would need a word beyond the capacity";
}
