// Fuzz target for the big-number operations: every result is checked
// against a deliberately plain reference (schoolbook arithmetic on byte
// strings, division bit by bit), and the operations' own limits and
// refusals are checked against their contracts.
//
// Input: byte 0 picks the operation, bytes 1 and 2 cut the rest into the
// operands (big-endian byte strings).
#include "secure/bignum.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace orvan;

namespace {

// Little-endian 32-bit digits, no leading (high) zero digits.
typedef std::vector<uint32_t> Digits;

// Keeps the invariant that the top digit is never zero, so zero is the empty vector and a longer
// vector is always the larger value.
Digits trimmed(Digits x)
{
    while (!x.empty() && x.back() == 0)
        x.pop_back();
    return x;
}

Digits fromBigEndian(const uint8_t* bytes, size_t length)
{
    // The last byte is least significant: byte i from the end goes to digit i/4 at shift 8×(i%4),
    // so bytes 01 02 03 04 05 give digits {0x02030405, 0x01}.
    Digits x((length + 3) / 4, 0);
    for (size_t i = 0; i < length; ++i)
        x[i / 4] |= uint32_t(bytes[length - 1 - i]) << (8 * (i % 4));
    return trimmed(x);
}

int compare(const Digits& a, const Digits& b)
{
    // Both operands are trimmed, so a digit count difference alone decides the order.
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    for (size_t i = a.size(); i-- > 0;)
        if (a[i] != b[i])
            return a[i] < b[i] ? -1 : 1;
    return 0;
}

Digits add(const Digits& a, const Digits& b)
{
    Digits sum;
    uint64_t carry = 0;
    // The loop runs on while a carry remains; 64 bits hold two 32-bit digits plus a carry, at most
    // 2^33 − 1.
    for (size_t i = 0; i < std::max(a.size(), b.size()) || carry; ++i) {
        carry += uint64_t(i < a.size() ? a[i] : 0) + (i < b.size() ? b[i] : 0);
        sum.push_back(uint32_t(carry));
        carry >>= 32;
    }
    return trimmed(sum);
}

// a - b for a >= b.
Digits subtract(const Digits& a, const Digits& b)
{
    Digits difference;
    uint64_t borrow = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        // If the subtrahend and borrow exceed a[i], the unsigned result wraps near 2^64 and bit 63
        // becomes the next borrow; for example 0 − 1 gives digit 0xFFFFFFFF with borrow 1.
        uint64_t value = uint64_t(a[i]) - (i < b.size() ? b[i] : 0) - borrow;
        borrow = value >> 63;
        difference.push_back(uint32_t(value));
    }
    return trimmed(difference);
}

Digits multiply(const Digits& a, const Digits& b)
{
    // Rows never overflow 64 bits: (2^32−1) + (2^32−1)² + (2^32−1) = 2^64 − 1.
    Digits product(a.size() + b.size() + 1, 0);
    for (size_t i = 0; i < a.size(); ++i) {
        uint64_t carry = 0;
        for (size_t j = 0; j < b.size(); ++j) {
            carry += product[i + j] + uint64_t(a[i]) * b[j];
            product[i + j] = uint32_t(carry);
            carry >>= 32;
        }
        // Row i−1 reached only index i−1+b.size(), so this top digit is still zero and assignment
        // is enough.
        product[i + b.size()] = uint32_t(carry);
    }
    return trimmed(product);
}

// Bit by bit: the remainder doubles, takes the next bit of a, and loses m
// when it is at least m. In place on a fixed-width remainder.
void divide(const Digits& a, const Digits& m, Digits* quotient, Digits* remainder)
{
    // Before each doubling r < m, so afterwards r ≤ 2m − 1, which needs at most one digit more
    // than m.
    const size_t width = m.size() + 1;
    Digits q(a.size(), 0), r(width, 0);
    for (size_t bit = a.size() * 32; bit-- > 0;) {
        for (size_t i = width; i-- > 1;)
            r[i] = r[i] << 1 | r[i - 1] >> 31;
        r[0] = r[0] << 1 | ((a[bit / 32] >> (bit % 32)) & 1);
        // A nonzero top digit means r is above m; otherwise the low digits are compared from the
        // top, and r equal to m keeps atLeast true.
        bool atLeast = r[m.size()] != 0;
        if (!atLeast) {
            atLeast = true;
            for (size_t i = m.size(); i-- > 0;) {
                if (r[i] != m[i]) {
                    atLeast = r[i] > m[i];
                    break;
                }
            }
        }
        if (atLeast) {
            uint64_t borrow = 0;
            // The subtraction runs over the full width so that it also clears the extra top digit.
            for (size_t i = 0; i < width; ++i) {
                uint64_t value = uint64_t(r[i]) - (i < m.size() ? m[i] : 0) - borrow;
                borrow = value >> 63;
                r[i] = uint32_t(value);
            }
            q[bit / 32] |= 1u << (bit % 32);
        }
    }
    if (quotient)
        *quotient = trimmed(q);
    *remainder = trimmed(r);
}

Digits modulo(const Digits& a, const Digits& m)
{
    Digits r;
    divide(a, m, nullptr, &r);
    return r;
}

Digits power(const Digits& base, const Digits& exponent, const Digits& m)
{
    // Starting from 1 mod m makes modulus 1 give 0; every exponent bit is processed, leading zeros
    // only squaring 1. For example, 3^5 mod 7 runs 3, 2, then 4×3 = 12 → 5.
    Digits result = modulo(Digits{1}, m), b = modulo(base, m);
    for (size_t bit = exponent.size() * 32; bit-- > 0;) {
        result = modulo(multiply(result, result), m);
        if ((exponent[bit / 32] >> (bit % 32)) & 1)
            result = modulo(multiply(result, b), m);
    }
    return result;
}

Digits digitsOf(const uint32_t* words, uint32_t count)
{
    return trimmed(Digits(words, words + count));
}

Digits digitsOf(const BigInt& value)
{
    return digitsOf(value.words, value.wordCount);
}

// Aborts on operands wider than a BigInt, so each cut limit must stay within IntBytes; wordCount
// is the trimmed digit count, so zero has count 0.
BigInt bigOf(const Digits& x)
{
    if (x.size() > BigIntWords)
        std::abort();
    BigInt value;
    std::copy(x.begin(), x.end(), value.words);
    value.wordCount = uint32_t(x.size());
    return value;
}

void check(bool condition)
{
    // Aborting makes the fuzzer record the input as a crash.
    if (!condition)
        std::abort();
}

struct Operands {
    Digits first, second, third;
};

Operands cut(const uint8_t* data, size_t size, size_t firstLimit, size_t secondLimit, size_t thirdLimit)
{
    Operands operands;
    if (size < 3)
        return operands;
    const uint8_t* rest = data + 3;
    size_t left = size - 3;
    // data[1] × 4 bytes, capped by what remains and by the limit; for example, with 17 bytes after
    // the header and data[1]=2, data[2]=1, the operands take 8, 4 and the remaining 5 bytes.
    size_t firstLength = std::min({size_t(data[1]) * 4, left, firstLimit});
    operands.first = fromBigEndian(rest, firstLength);
    rest += firstLength;
    left -= firstLength;
    size_t secondLength = std::min({size_t(data[2]) * 4, left, secondLimit});
    operands.second = fromBigEndian(rest, secondLength);
    rest += secondLength;
    left -= secondLength;
    operands.third = fromBigEndian(rest, std::min(left, thirdLimit));
    return operands;
}

// The byte width of a full BigInt, so an operand cut to it always fits bigOf.
const size_t IntBytes = 4 * BigIntWords;

void addAndSubtract(const Operands& o)
{
    BigInt a = bigOf(o.first), b = bigOf(o.second);
    uint32_t out[BigIntWords + 1], count = 0;
    // out has one word beyond a BigInt for the final carry.
    check(bigAdd(a.words, a.wordCount, b.words, b.wordCount, out, &count, BigIntWords + 1) == 1);
    check(compare(digitsOf(out, count), add(o.first, o.second)) == 0);
    const int order = compare(o.first, o.second);
    check(bigCompare(a.words, a.wordCount, b.words, b.wordCount) == order);
    // The subtrahend comes first: this computes first − second, refused when first is smaller, and
    // the count keeps the minuend's word count untrimmed.
    const int result = bigSubtract(b.words, b.wordCount, a.words, a.wordCount, out, &count);
    check(result == (order >= 0 ? 1 : 0));
    if (result)
        check(count == a.wordCount && compare(digitsOf(out, count), subtract(o.first, o.second)) == 0);
}

void multiplyOperands(const Operands& o)
{
    BigInt a = bigOf(o.first), b = bigOf(o.second);
    uint32_t out[BigWorkWords], count = 0;
    const uint32_t capacity = BigWorkWords;
    check(bigMultiply(capacity, a.words, a.wordCount, b.words, b.wordCount, out, &count) == 1);
    check(compare(digitsOf(out, count), multiply(o.first, o.second)) == 0);
    // A capacity below the counts' sum is refused, whatever the product.
    const uint32_t needed = uint32_t(o.first.size() + o.second.size());
    // A capacity below the sum of counts is refused even when the product would fit: 1 × 1 needs
    // one word, but capacity 1 is less than 2.
    if (!o.first.empty() && !o.second.empty() && needed > 0)
        check(bigMultiply(needed - 1, a.words, a.wordCount, b.words, b.wordCount, out, &count) == 0);
}

void divideOperands(const Operands& o)
{
    // The dividend may be wider than a BigInt: words straight from the digits.
    std::vector<uint32_t> dividend = o.first;
    // The first operand may reach BigWorkWords − 1 words, so with the extra zero word the dividend
    // fills BigWorkWords.
    dividend.push_back(0); // a leading zero word, which the count may carry
    BigInt m = bigOf(o.second), quotient, remainder;
    // A quotient is asked for only when the real digits fit in a BigInt.
    const bool wantQuotient = dividend.size() - 1 <= BigIntWords;
    const int result = bigDivide(&m, dividend.data(), uint32_t(dividend.size()), wantQuotient ? &quotient : nullptr,
                                 &remainder);
    if (o.second.empty()) {
        // A zero modulus is refused with an empty remainder.
        check(result == 0 && remainder.wordCount == 0);
        return;
    }
    check(result == 1);
    check(compare(digitsOf(remainder), o.second) < 0);
    if (wantQuotient) {
        // Exact division: a = q m + r with r < m.
        check(compare(add(multiply(digitsOf(quotient), o.second), digitsOf(remainder)), o.first) == 0);
    } else {
        check(compare(digitsOf(remainder), modulo(o.first, o.second)) == 0);
    }
}

void squareModOperands(const Operands& o)
{
    BigInt a = bigOf(o.first), m = bigOf(o.second), out;
    const int result = bigSquareMod(&a, &m, &out);
    // Only a zero modulus is refused.
    check(result == (o.second.empty() ? 0 : 1));
    if (result)
        check(compare(digitsOf(out), modulo(multiply(o.first, o.first), o.second)) == 0);
}

void modExpOperands(const Operands& o)
{
    BigInt base = bigOf(o.first), exponent = bigOf(o.second), modulus = bigOf(o.third), out;
    const int result = bigModExp(&base, &exponent, &modulus, &out);
    const bool modulusZero = o.third.empty();
    const bool modulusOne = o.third.size() == 1 && o.third[0] == 1;
    const bool even = !modulusZero && (o.third[0] & 1) == 0;
    // Order matters: modulus 1 gives 0 even for exponent 0, so it is tested before the
    // exponent-zero case, and only then is an even modulus refused with zero output.
    if (modulusZero) {
        check(result == 0);
    } else if (modulusOne) {
        check(result == 1 && digitsOf(out).empty());
    } else if (o.second.empty()) {
        check(result == 1 && compare(digitsOf(out), Digits{1}) == 0);
    } else if (even) {
        check(result == 0 && digitsOf(out).empty());
    } else {
        check(result == 1);
        check(compare(digitsOf(out), power(o.first, o.second, o.third)) == 0);
    }
}

void montgomeryOperands(const Operands& o)
{
    Digits m = o.third;
    if (m.empty())
        return;
    // Setting bit 0 keeps the modulus odd, since only an odd low word has an inverse modulo 2^32.
    m[0] |= 1;
    BigInt modulus = bigOf(m);
    uint32_t nPrime = 0;
    check(montgomeryConstant(&modulus, &nPrime) == 1);
    // The product wraps in 32 bits, so m0 × (−n') must equal 1 modulo 2^32.
    check(uint32_t(modulus.words[0] * (0u - nPrime)) == 1u); // n' = -m0^-1
    BigInt a = bigOf(o.first), b = bigOf(o.second), out;
    const int result = montgomeryMultiply(&a, &b, &modulus, nPrime, &out);
    // Inputs not below the modulus are refused.
    if (compare(o.first, m) >= 0 || compare(o.second, m) >= 0) {
        check(result == 0);
        return;
    }
    check(result == 1);
    // out x R = a x b (mod m), R = 2^(32k).
    Digits r(m.size(), 0);
    // k zero digits and then a 1 make R = 2^(32k), where k is the modulus digit count.
    r.push_back(1);
    check(compare(digitsOf(out), m) < 0);
    check(compare(modulo(multiply(digitsOf(out), r), m), modulo(multiply(o.first, o.second), m)) == 0);
}

void bytesRoundTrip(const Operands& o)
{
    BigInt value = bigOf(o.first);
    // One byte more than any BigInt needs, so the value always ends up left-padded with at least
    // one zero byte.
    std::vector<uint8_t> bytes(IntBytes + 1);
    check(bigToFixedBytes(&value, bytes.data(), bytes.size()) == 1);
    Digits back = fromBigEndian(bytes.data(), bytes.size());
    check(compare(back, o.first) == 0);
    size_t significant = bytes.size();
    for (size_t i = 0; i < bytes.size() && bytes[i] == 0; ++i)
        --significant;
    // Zero has no significant bytes and skips this check; otherwise a buffer one byte short of the
    // value is refused.
    if (significant > 0)
        check(bigToFixedBytes(&value, bytes.data(), significant - 1) == 0);
    BigInt loaded;
    check(bigFromBytes(&loaded, bytes.data() + bytes.size() - significant, significant) == 1);
    check(compare(digitsOf(loaded), o.first) == 0);
    // Reversing the bytes of each word twice must restore the value.
    reverseWordBytes(&value);
    reverseWordBytes(&value);
    check(compare(digitsOf(value), o.first) == 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3)
        return 0;
    // Seven cases; 6 goes to the byte round trip through the default branch.
    switch (data[0] % 7) {
    case 0:
        addAndSubtract(cut(data, size, IntBytes, IntBytes, 0));
        break;
    case 1:
        multiplyOperands(cut(data, size, IntBytes, IntBytes, 0));
        break;
    case 2:
        divideOperands(cut(data, size, 4 * BigWorkWords - 4, IntBytes, 0));
        break;
    case 3:
        squareModOperands(cut(data, size, IntBytes, IntBytes, 0));
        break;
    case 4:
        // The reference exponentiation is slow: small operands only.
        modExpOperands(cut(data, size, 80, 4, 64));
        break;
    case 5:
        montgomeryOperands(cut(data, size, 64, 64, 64));
        break;
    default:
        bytesRoundTrip(cut(data, size, IntBytes, 0, 0));
        break;
    }
    return 0;
}
