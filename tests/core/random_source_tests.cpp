#include "core/random_source.h"
#include "core/random_source_override.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <vector>

using namespace orvan;

TEST(RandomSource, FillsLargeAndSmallBuffersWithFreshBytes)
{
    // 1 MiB crosses getrandom's 32 MiB-per-call limit on no system, but does
    // cross its 256-byte atomic size, so partial reads are exercised.
    std::vector<uint8_t> first(1 << 20), second(1 << 20);
    ASSERT_EQ(secureRandomBytes(first.data(), first.size()), 1);
    ASSERT_EQ(secureRandomBytes(second.data(), second.size()), 1);
    EXPECT_NE(first, second);
    // Every byte value turns up in a megabyte of uniform bytes.
    std::set<uint8_t> values(first.begin(), first.end());
    EXPECT_EQ(values.size(), 256u);
    EXPECT_EQ(secureRandomBytes(nullptr, 0), 1);
}

namespace {
int countingSource(void* context, void* out, size_t length)
{
    int* calls = static_cast<int*>(context);
    ++*calls;
    std::memset(out, 0x5A, length);
    return *calls < 2; // the second call fails
}
} // namespace

TEST(RandomSource, OverrideSuppliesTheBytesAndItsFailureIsReported)
{
    int calls = 0;
    overrideRandomSource(countingSource, &calls);
    uint8_t bytes[8] = {};
    EXPECT_EQ(secureRandomBytes(bytes, sizeof(bytes)), 1);
    EXPECT_EQ(bytes[7], 0x5A);
    EXPECT_EQ(secureRandomBytes(bytes, sizeof(bytes)), 0);
    overrideRandomSource(nullptr, nullptr);
    EXPECT_EQ(secureRandomBytes(bytes, sizeof(bytes)), 1);
    EXPECT_EQ(calls, 2);
}
