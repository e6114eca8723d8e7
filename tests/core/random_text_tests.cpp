/*
 * Pins the pseudo-random generator to the recurrence state = state × 16807 mod 2147483647 (2^31 −
 * 1), including how it treats seed 0 and seeds that stay on one value. It also checks
 * randomInRange's half-open bounds and copyBounded's truncation and termination.
 */
#include "core/random.h"
#include "core/text.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace orvan;

TEST(Random, FirstResultFromFreshSeedIs16807)
{
    // Seed 0 does not stick at zero: it yields the sequence seed 1 gives, 16807, then 16807² =
    // 282475249.
    seedRandom(0);
    EXPECT_EQ(nextRandom(), 16807u);
    EXPECT_EQ(nextRandom(), 282475249u);
    EXPECT_EQ(nextRandom(), 1622650073u);
}

TEST(Random, MatchesTheModularDefinition)
{
    const uint32_t seeds[] = {1, 2, 12345, 0x7FFF, 0x8000, 0xFFFF, 0x10000, 1u << 30, 2147483646u};
    for (uint32_t seed : seeds) {
        seedRandom(seed);
        // The reference keeps 64-bit state so that the product with 16807 cannot overflow before
        // the modulo.
        uint64_t state = seed;
        for (int i = 0; i < 1000; ++i) {
            state = state * 16807u % 2147483647u;
            ASSERT_EQ(nextRandom(), state) << "seed " << seed << " step " << i;
        }
    }
}

TEST(Random, SeedsOutsideTheCycleStayFixed)
{
    // The low-31-bits-zero seed stays at 0, and a seed equal to the modulus stays at that value,
    // unlike seed 0.
    seedRandom(0x80000000u); // low 31 bits all zero
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(nextRandom(), 0u);
    seedRandom(0x7FFFFFFFu);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(nextRandom(), 0x7FFFFFFFu);
}

TEST(Random, RangeExcludesHighAndEqualBoundsDrawNothing)
{
    seedRandom(77);
    EXPECT_EQ(randomInRange(5, 5), 5u);
    // 77 × 16807 = 1294139 is the first draw after seeding, so matching it shows that the
    // equal-bounds call consumed nothing.
    EXPECT_EQ(nextRandom(), 77u * 16807u % 2147483647u) << "randomInRange(5,5) must not draw";
    bool sawLowest = false;
    for (int i = 0; i < 20000; ++i) {
        uint32_t value = randomInRange(0, 255);
        // The high bound is excluded: the range 0..255 never yields 255.
        ASSERT_LT(value, 255u);
        sawLowest |= value == 0;
    }
    EXPECT_TRUE(sawLowest);
}

TEST(CopyBounded, CutsAtTheDestinationAndTerminates)
{
    struct Case {
        size_t size;
        size_t expected;
        const char* text;
    } cases[] = {{4, 3, "abc"}, {11, 10, "abcdefghij"}, {20, 10, "abcdefghij"}, {1, 0, ""}};
    for (const Case& c : cases) {
        char destination[32];
        memset(destination, 'x', sizeof destination);
        EXPECT_EQ(copyBounded(destination, "abcdefghij", c.size), c.expected) << "size " << c.size;
        EXPECT_STREQ(destination, c.text) << "size " << c.size;
        // The result is the number of characters copied, not the source length: sizes 11 and 20
        // both give 10, and size 1 leaves only the NUL.
        EXPECT_EQ(destination[c.expected + 1], 'x') << "wrote past the NUL, size " << c.size;
    }
}
