// The Montgomery product over limbs of either 32 bits (with 64-bit
// intermediates) or 64 bits (with 128-bit ones, where the compiler has
// them): the public operations use 32-bit limbs, the exponentiation the
// widest the machine offers. Internal to the big-number module.
#pragma once

#include "secure/bignum.h"

#include <cstring>

namespace orvan {

// -m0^-1 mod 2^bits for an odd m0, by Newton's iteration x <- x (2 - m0 x):
// x = m0 is right in its low 3 bits (m0^2 = 1 mod 8 for every odd m0), and
// each step doubles the correct bits: 3, 6, 12, 24, 48, 96 >= 64.
template <typename Limb>
Limb montgomeryNegativeInverse(Limb m0)
{
    Limb x = m0;
    for (int i = 0; i < 5; ++i)
        x = Limb(x * Limb(Limb(2) - Limb(m0 * x)));
    return Limb(Limb(0) - x);
}

// t[0..k) += a[0..k) x factor; returns the carry limb out of t[k - 1].
// Each step computes x y + z + c with x, y, z, c <= B - 1 (B = 2^bits), at
// most (B - 1)^2 + 2(B - 1) = B^2 - 1: the wide type never overflows.
// Unrolled by four so the compiler keeps the carry chain in registers.
template <typename Limb, typename Wide>
inline Limb multiplyAddRow(Limb* t, const Limb* a, uint32_t k, Limb factor)
{
    constexpr int bits = int(sizeof(Limb) * 8);
    Wide carry = 0;
    uint32_t j = 0;
    for (; j + 4 <= k; j += 4) {
        Wide s0 = Wide(a[j]) * factor + t[j] + carry;
        t[j] = Limb(s0);
        Wide s1 = Wide(a[j + 1]) * factor + t[j + 1] + (s0 >> bits);
        t[j + 1] = Limb(s1);
        Wide s2 = Wide(a[j + 2]) * factor + t[j + 2] + (s1 >> bits);
        t[j + 2] = Limb(s2);
        Wide s3 = Wide(a[j + 3]) * factor + t[j + 3] + (s2 >> bits);
        t[j + 3] = Limb(s3);
        carry = s3 >> bits;
    }
    for (; j < k; ++j) {
        Wide sum = Wide(a[j]) * factor + t[j] + carry;
        t[j] = Limb(sum);
        carry = sum >> bits;
    }
    return Limb(carry);
}

// Adds a carry limb at w[0], rippling into w[1]; callers' bounds keep it
// from going further.
template <typename Limb>
inline void addCarry(Limb* w, Limb carry)
{
    Limb before = w[0];
    w[0] = Limb(before + carry);
    w[1] = Limb(w[1] + Limb(w[0] < before));
}

// out = r mod m for a (k + 1)-limb r < 2m, r[k] its top limb: one
// conditional subtraction, whose borrow out of limb k - 1 clears r[k].
template <typename Limb>
void finishMontgomery(Limb* r, const Limb* m, uint32_t k, Limb* out)
{
    bool atLeastM = r[k] != 0;
    if (!atLeastM) {
        atLeastM = true; // equal counts as at least
        for (uint32_t j = k; j-- > 0;) {
            if (r[j] != m[j]) {
                atLeastM = r[j] > m[j];
                break;
            }
        }
    }
    if (atLeastM) {
        // r < 2m, so r - m < m; the borrow out of limb k - 1 clears r[k].
        Limb borrow = 0;
        for (uint32_t j = 0; j < k; ++j) {
            Limb difference = Limb(r[j] - m[j] - borrow);
            borrow = Limb(r[j] < m[j] || Limb(r[j] - m[j]) < borrow);
            r[j] = difference;
        }
    }
    std::memcpy(out, r, k * sizeof(Limb));
}

// out = a x b x B^-k mod m, for k-limb a, b < m and an odd m with
// nPrime = -m^-1 mod B; out may be a or b. Coarsely integrated operand
// scanning: one limb of b is multiplied in, then one limb of t is cleared by
// adding a multiple of m, and dropped.
//
// Bounds. With t < 2m before a round, a < m and b[i], u <= B - 1:
// t + a b[i] + u m < 2m + 2(B - 1)m = 2Bm, so after the division by B the
// new t < 2m again (t starts at 0). A round's t fits in k + 2 limbs, the
// result in k + 1, and finishMontgomery brings it below m.
template <typename Limb, typename Wide>
void montgomeryProduct(const Limb* a, const Limb* b, const Limb* m, uint32_t k, Limb nPrime, Limb* out)
{
    // Round i works on the window t + i: dropping the cleared lowest limb is
    // moving the window up, not shifting the limbs.
    Limb t[2 * BigIntWords + 2];
    std::memset(t, 0, (2 * k + 2) * sizeof(Limb));
    for (uint32_t i = 0; i < k; ++i) {
        Limb* w = t + i;
        addCarry<Limb>(w + k, multiplyAddRow<Limb, Wide>(w, a, k, b[i]));
        // u makes the lowest limb of w + u m zero.
        const Limb u = Limb(w[0] * nPrime);
        addCarry<Limb>(w + k, multiplyAddRow<Limb, Wide>(w, m, k, u));
    }
    finishMontgomery<Limb>(t + k, m, k, out);
}

// out = a^2 x B^-k mod m for a k-limb a < m: the square in full
// (each cross product once, doubled, plus the diagonal), then k reduction
// rounds. About three quarters of the work of montgomeryProduct(a, a).
//
// Bounds: a^2 < m^2 < m B^k, and adding u_i m B^i for i < k adds less than
// m B^k, so the total t < 2 m B^k fits in 2k + 1 limbs, and t / B^k < 2m:
// one conditional subtraction finishes it, as for the product.
template <typename Limb, typename Wide>
void montgomerySquare(const Limb* a, const Limb* m, uint32_t k, Limb nPrime, Limb* out)
{
    constexpr int bits = int(sizeof(Limb) * 8);
    Limb t[2 * BigIntWords + 1];
    std::memset(t, 0, (2 * k + 1) * sizeof(Limb));
    // Cross products a_i a_j, i < j: row i adds a_i x a[i+1..k) at limb
    // 2i + 1 and its carry lands in limb i + k, not yet written by any row.
    for (uint32_t i = 0; i + 1 < k; ++i)
        t[i + k] = multiplyAddRow<Limb, Wide>(t + 2 * i + 1, a + i + 1, k - 1 - i, a[i]);
    // Doubled: the cross sum is below a^2 / 2, so nothing leaves limb 2k - 1.
    for (uint32_t i = 2 * k - 1; i > 0; --i)
        t[i] = Limb(t[i] << 1 | t[i - 1] >> (bits - 1));
    t[0] = Limb(t[0] << 1);
    // Plus the squares a_i^2 at limb 2i; the total a^2 fits in 2k limbs.
    Wide carry = 0;
    for (uint32_t i = 0; i < k; ++i) {
        Wide square = Wide(a[i]) * a[i];
        Wide low = Wide(t[2 * i]) + Limb(square) + carry;
        t[2 * i] = Limb(low);
        Wide high = Wide(t[2 * i + 1]) + (square >> bits) + (low >> bits);
        t[2 * i + 1] = Limb(high);
        carry = high >> bits;
    }
    // Reduction: round i clears limb i by adding u m B^i; its carry ripples
    // from limb i + k upwards (into limb 2k at most, by the bound above).
    for (uint32_t i = 0; i < k; ++i) {
        const Limb u = Limb(t[i] * nPrime);
        Limb rowCarry = multiplyAddRow<Limb, Wide>(t + i, m, k, u);
        for (uint32_t at = i + k; rowCarry != 0; ++at) {
            Limb before = t[at];
            t[at] = Limb(before + rowCarry);
            rowCarry = Limb(t[at] < before);
        }
    }
    finishMontgomery<Limb>(t + k, m, k, out);
}

} // namespace orvan
