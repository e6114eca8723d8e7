// The Montgomery product over limbs of either 32 bits (with 64-bit
// intermediates) or 64 bits (with 128-bit ones, where the compiler has
// them): the public operations use 32-bit limbs, the exponentiation the
// widest the machine offers. Internal to the big-number module.
#pragma once

#include "secure/bignum.h"

#include <cstring>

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

// out = a x b x 2^(-bits x k) mod m, for k-limb a, b < m and an odd m with
// nPrime = -m^-1 mod 2^bits; out may be a or b. Coarsely integrated operand
// scanning: one limb of b is multiplied in, then one limb of t is cleared by
// adding a multiple of m and dropped.
//
// Bounds (B = 2^bits). With t < 2m before a round, a < m and b[i], u <= B - 1:
// t + a b[i] + u m < 2m + 2(B - 1)m = 2Bm, so after the division by B the
// new t < 2m again (t starts at 0). A round's t fits in k + 2 limbs, the
// result of the division in k + 1, and one conditional subtraction of m at
// the end brings it below m. Every limb step computes x y + z + c with x, y,
// z, c <= B - 1, at most (B - 1)^2 + 2(B - 1) = B^2 - 1: the wide type never
// overflows.
template <typename Limb, typename Wide>
void montgomeryProduct(const Limb* a, const Limb* b, const Limb* m, uint32_t k, Limb nPrime, Limb* out)
{
    constexpr int bits = int(sizeof(Limb) * 8);
    Limb t[BigIntWords + 2];
    std::memset(t, 0, (k + 2) * sizeof(Limb));
    for (uint32_t i = 0; i < k; ++i) {
        const Wide factor = b[i];
        Wide carry = 0;
        for (uint32_t j = 0; j < k; ++j) {
            Wide sum = Wide(a[j]) * factor + t[j] + carry;
            t[j] = Limb(sum);
            carry = sum >> bits;
        }
        Wide top = Wide(t[k]) + carry;
        t[k] = Limb(top);
        t[k + 1] = Limb(top >> bits);

        // u makes the lowest limb of t + u m zero, so it can be dropped.
        const Wide u = Limb(t[0] * nPrime);
        carry = (Wide(m[0]) * u + t[0]) >> bits;
        for (uint32_t j = 1; j < k; ++j) {
            Wide sum = Wide(m[j]) * u + t[j] + carry;
            t[j - 1] = Limb(sum);
            carry = sum >> bits;
        }
        top = Wide(t[k]) + carry;
        t[k - 1] = Limb(top);
        t[k] = Limb(t[k + 1] + Limb(top >> bits));
    }

    bool atLeastM = t[k] != 0;
    if (!atLeastM) {
        atLeastM = true; // equal counts as at least
        for (uint32_t j = k; j-- > 0;) {
            if (t[j] != m[j]) {
                atLeastM = t[j] > m[j];
                break;
            }
        }
    }
    if (atLeastM) {
        // t < 2m, so t - m < m; the borrow out of limb k - 1 clears t[k].
        Limb borrow = 0;
        for (uint32_t j = 0; j < k; ++j) {
            Limb difference = Limb(t[j] - m[j] - borrow);
            borrow = Limb(t[j] < m[j] || Limb(t[j] - m[j]) < borrow);
            t[j] = difference;
        }
    }
    std::memcpy(out, t, k * sizeof(Limb));
}
