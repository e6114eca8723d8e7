/*
 * Checks MD5, SHA-1 and SHA-256 against known digests. Each message is fed whole, byte by byte,
 * split at every offset and with empty pieces, and a million 'a' is fed in chunk sizes around the
 * 64-byte block. Each algorithm sits behind a Digest whose run function takes a list of (pointer,
 * length) pieces. MD5 and SHA-256 share a template over their init, update and final functions,
 * while SHA-1 has its own runner that checks the status code of every call. Further tests cover
 * the context after finishing, null and overlong input, and the portable block compression against
 * fixed state words and against the accelerated routines.
 */
#include "secure/md5.h"
#include "secure/sha1.h"
#include "secure/sha256.h"
#include "tests/secure/hex.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

using namespace orvan;

namespace {

// One digest behind a common face, so every vector runs through every way of
// feeding it.
struct Digest {
    // Used only in failure labels.
    const char* name;
    // Takes the pieces in order and returns the digest as lowercase hex.
    std::function<std::string(const std::vector<std::pair<const uint8_t*, size_t>>&)> run;
};

// The functions are bound as template arguments; size is the digest length in bytes and sizes the
// stack buffer.
template <typename Context, void (*init)(Context*), void (*update)(Context*, const uint8_t*, size_t),
          void (*final)(uint8_t*, Context*), size_t size>
std::string runInitUpdateFinal(const std::vector<std::pair<const uint8_t*, size_t>>& pieces)
{
    Context context;
    init(&context);
    for (const auto& piece : pieces)
        update(&context, piece.first, piece.second);
    uint8_t digest[size];
    final(digest, &context);
    return toHex(digest, size);
}

// Every status is checked with EXPECT, so a failure is reported and the hex is still returned.
std::string runSha1(const std::vector<std::pair<const uint8_t*, size_t>>& pieces)
{
    Sha1Context context;
    EXPECT_EQ(sha1Reset(&context), Sha1Success);
    for (const auto& piece : pieces)
        EXPECT_EQ(sha1Input(&context, piece.first, piece.second), Sha1Success);
    uint8_t digest[20];
    EXPECT_EQ(sha1Result(&context, digest), Sha1Success);
    return toHex(digest, 20);
}

// Vectors store pointers to these objects, which live for the whole run at namespace scope.
const Digest md5{"MD5", runInitUpdateFinal<Md5Context, md5Init, md5Update, md5Final, 16>};
const Digest sha1{"SHA-1", runSha1};
const Digest sha256{"SHA-256", runInitUpdateFinal<Sha256Context, sha256Init, sha256Update, sha256Final, 32>};

struct Vector {
    const Digest* digest;
    std::string message;
    const char* expected;
};

// 8×"1234567890" gives 80 bytes and 80×"01234567" gives 640, so several blocks are crossed.
std::string repeat(const std::string& text, int times)
{
    std::string result;
    for (int i = 0; i < times; ++i)
        result += text;
    return result;
}

// RFC 1321's test suite, FIPS 180-1 / RFC 3174, FIPS 180-4's examples.
const std::vector<Vector>& publishedVectors()
{
    // A function-local static: the table, and each repeat call, is built once, on first use.
    static const std::vector<Vector> vectors = {
        {&md5, "", "d41d8cd98f00b204e9800998ecf8427e"},
        {&md5, "a", "0cc175b9c0f1b6a831c399e269772661"},
        {&md5, "abc", "900150983cd24fb0d6963f7d28e17f72"},
        {&md5, "message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {&md5, "abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {&md5, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {&md5, repeat("1234567890", 8), "57edf4a22be3c955ac49da2e2107b67a"},
        {&sha1, "", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {&sha1, "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {&sha1, "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {&sha1, repeat("01234567", 80), "dea356a2cddd90c7a7ecedc5ebb563934f460452"},
        {&sha256, "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {&sha256, "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {&sha256, "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {&sha256,
         "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu",
         "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
    };
    return vectors;
}

// cuts are absolute offsets, in ascending order and no larger than the message size. Each piece
// runs from the previous cut to this one, and a last piece runs to the end. "abcd" with cuts {1,3}
// gives "a", "bc", "d", while no cuts give one whole piece and a repeated cut gives an empty
// piece.
std::vector<std::pair<const uint8_t*, size_t>> inPieces(const std::string& message, const std::vector<size_t>& cuts)
{
    std::vector<std::pair<const uint8_t*, size_t>> pieces;
    size_t start = 0;
    for (size_t cut : cuts) {
        pieces.push_back({reinterpret_cast<const uint8_t*>(message.data()) + start, cut - start});
        start = cut;
    }
    pieces.push_back({reinterpret_cast<const uint8_t*>(message.data()) + start, message.size() - start});
    return pieces;
}

} // namespace

TEST(Digests, PublishedVectorsWholeBytewiseAndSplitAtEveryOffset)
{
    for (const Vector& v : publishedVectors()) {
        const std::string label = std::string(v.digest->name) + " of \"" + v.message.substr(0, 20) + "\"";
        EXPECT_EQ(v.digest->run(inPieces(v.message, {})), v.expected) << label << " whole";
        // Cuts at 1..size−1 give one-byte pieces; an empty message gets no cuts and one empty
        // piece.
        std::vector<size_t> everyByte;
        for (size_t i = 1; i < v.message.size(); ++i)
            everyByte.push_back(i);
        EXPECT_EQ(v.digest->run(inPieces(v.message, everyByte)), v.expected) << label << " byte by byte";
        // Cut 0 and cut size give an empty first or last piece. ASSERT stops at the first failing
        // offset instead of reporting every one.
        for (size_t cut = 0; cut <= v.message.size(); ++cut)
            ASSERT_EQ(v.digest->run(inPieces(v.message, {cut})), v.expected) << label << " split at " << cut;
        // Empty pieces between the bytes change nothing.
        ASSERT_EQ(v.digest->run(inPieces(v.message, {0, 0, v.message.size() / 2, v.message.size() / 2})), v.expected)
            << label << " with empty pieces";
    }
}

TEST(Digests, MillionAInPiecesOfSeveralSizes)
{
    // Step 1000000 is a single piece and step 1 is a million pieces. 63, 64 and 65 straddle the
    // block size, and 100003 does not divide a million, so the last piece is shorter.
    const std::string million(1000000, 'a');
    struct Case {
        const Digest* digest;
        const char* expected;
    } cases[] = {{&md5, "7707d6ae4e027c70eea2a935c2296f21"},
                 {&sha1, "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
                 {&sha256, "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"}};
    for (const Case& c : cases) {
        for (size_t step : {size_t(1000000), size_t(1), size_t(63), size_t(64), size_t(65), size_t(8192), size_t(100003)}) {
            std::vector<size_t> cuts;
            for (size_t at = step; at < million.size(); at += step)
                cuts.push_back(at);
            EXPECT_EQ(c.digest->run(inPieces(million, cuts)), c.expected) << c.digest->name << " in pieces of " << step;
        }
    }
}

// md5Final must zero the whole context, which is compared byte for byte with a zeroed one; md5Init
// then gives a fresh digest.
TEST(Md5, FinalClearsTheContextAndInitMakesItUsableAgain)
{
    Md5Context context;
    md5Init(&context);
    md5Update(&context, reinterpret_cast<const uint8_t*>("abc"), 3);
    uint8_t digest[16];
    md5Final(digest, &context);
    Md5Context zero;
    std::memset(&zero, 0, sizeof(zero));
    EXPECT_EQ(std::memcmp(&context, &zero, sizeof(context)), 0);
    md5Init(&context);
    md5Update(&context, reinterpret_cast<const uint8_t*>("message digest"), 14);
    md5Final(digest, &context);
    EXPECT_EQ(toHex(digest, 16), "f96b697d7cb7938d525a2f31aaf161d0");
}

// The same contract for SHA-256, with a different first message so that leftover state would show.
TEST(Sha256, FinalClearsTheContextAndInitMakesItUsableAgain)
{
    Sha256Context context;
    sha256Init(&context);
    sha256Update(&context, reinterpret_cast<const uint8_t*>("xyz"), 3);
    uint8_t digest[32];
    sha256Final(digest, &context);
    Sha256Context zero;
    std::memset(&zero, 0, sizeof(zero));
    EXPECT_EQ(std::memcmp(&context, &zero, sizeof(context)), 0);
    sha256Init(&context);
    sha256Update(&context, reinterpret_cast<const uint8_t*>("abc"), 3);
    sha256Final(digest, &context);
    EXPECT_EQ(toHex(digest, 32), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

// A second Result repeats the digest. Any Input after Result gives Sha1StateError, and so do the
// later Result and Input, until sha1Reset.
TEST(Sha1, ResultTwiceGivesTheSameDigestAndLaterInputCorrupts)
{
    Sha1Context context;
    sha1Reset(&context);
    sha1Input(&context, reinterpret_cast<const uint8_t*>("abc"), 3);
    uint8_t first[20], second[20];
    ASSERT_EQ(sha1Result(&context, first), Sha1Success);
    ASSERT_EQ(sha1Result(&context, second), Sha1Success);
    EXPECT_EQ(toHex(second, 20), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(toHex(first, 20), toHex(second, 20));

    EXPECT_EQ(sha1Input(&context, reinterpret_cast<const uint8_t*>("d"), 1), Sha1StateError);
    EXPECT_EQ(sha1Result(&context, second), Sha1StateError);
    EXPECT_EQ(sha1Input(&context, reinterpret_cast<const uint8_t*>("d"), 1), Sha1StateError);

    // Reset recovers the context.
    ASSERT_EQ(sha1Reset(&context), Sha1Success);
    sha1Input(&context, reinterpret_cast<const uint8_t*>("abc"), 3);
    ASSERT_EQ(sha1Result(&context, second), Sha1Success);
    EXPECT_EQ(toHex(second, 20), "a9993e364706816aba3e25717850c26c9cd0d89d");
}

// A length of 0 succeeds even with null data, while a nonzero length with null data is refused.
// The final digest is the empty message's, so none of the refused calls changed the context.
TEST(Sha1, NullArgumentsAndEmptyInput)
{
    Sha1Context context;
    uint8_t digest[20];
    EXPECT_EQ(sha1Reset(nullptr), Sha1Null);
    EXPECT_EQ(sha1Result(nullptr, digest), Sha1Null);
    sha1Reset(&context);
    EXPECT_EQ(sha1Input(&context, nullptr, 0), Sha1Success) << "a length of 0 returns at once";
    EXPECT_EQ(sha1Input(&context, nullptr, 3), Sha1Null);
    EXPECT_EQ(sha1Input(nullptr, reinterpret_cast<const uint8_t*>("a"), 1), Sha1Null);
    EXPECT_EQ(sha1Result(&context, nullptr), Sha1Null);
    ASSERT_EQ(sha1Result(&context, digest), Sha1Success) << "null calls do not corrupt";
    EXPECT_EQ(toHex(digest, 20), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
}

// The bit count lives in lengthHigh:lengthLow, here preset to 2^64−8. One more byte reaches 2^64,
// and Result then reports the same error.
TEST(Sha1, LengthBeyondTwoToTheSixtyFourBitsCorrupts)
{
    Sha1Context context;
    sha1Reset(&context);
    // Just under the limit: 2^64 - 8 bits already counted, so one more byte
    // (8 bits) would reach 2^64.
    context.lengthLow = 0xFFFFFFF8u;
    context.lengthHigh = 0xFFFFFFFFu;
    EXPECT_EQ(sha1Input(&context, reinterpret_cast<const uint8_t*>("a"), 1), Sha1InputTooLong);
    uint8_t digest[20];
    EXPECT_EQ(sha1Result(&context, digest), Sha1InputTooLong);
}

#include "secure/sha_blocks.h"

// The SHA instructions are used wherever the processor has them, so the
// portable compression is checked here on its own: on the padded block of
// "abc", and against the accelerated one on arbitrary blocks.
TEST(ShaCompression, PortableMatchesTheVectorsAndTheAcceleratedVersion)
{
    // The single padded block of "abc" is built by hand: the 0x80 end marker, then zeros, then the
    // bit length 3×8 = 24 in the last byte of the big-endian length field. The state starts from
    // the standard initial values, and after one block its first and last words equal those of the
    // published digest.
    uint8_t block[64] = {'a', 'b', 'c', 0x80};
    block[63] = 24; // bit length
    uint32_t sha1State[5] = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u, 0xC3D2E1F0u};
    sha1BlocksPortable(sha1State, block, 1);
    EXPECT_EQ(sha1State[0], 0xa9993e36u);
    EXPECT_EQ(sha1State[4], 0x9cd0d89du);
    uint32_t sha256State[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                               0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    sha256BlocksPortable(sha256State, block, 1);
    EXPECT_EQ(sha256State[0], 0xba7816bfu);
    EXPECT_EQ(sha256State[7], 0xf20015adu);

    // 37 blocks of varied bytes, and start states of 1..8 instead of the initial values, so the
    // compression is compared as a bare function. A null accelerated function skips its
    // comparison.
    std::vector<uint8_t> data(64 * 37);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = uint8_t(i * 131 + (i >> 7));
    if (ShaBlockFunction fast = sha1BlocksAccelerated()) {
        uint32_t portable[5] = {1, 2, 3, 4, 5}, accelerated[5] = {1, 2, 3, 4, 5};
        sha1BlocksPortable(portable, data.data(), 37);
        fast(accelerated, data.data(), 37);
        EXPECT_EQ(std::memcmp(portable, accelerated, sizeof(portable)), 0);
    }
    if (ShaBlockFunction fast = sha256BlocksAccelerated()) {
        uint32_t portable[8] = {1, 2, 3, 4, 5, 6, 7, 8}, accelerated[8] = {1, 2, 3, 4, 5, 6, 7, 8};
        sha256BlocksPortable(portable, data.data(), 37);
        fast(accelerated, data.data(), 37);
        EXPECT_EQ(std::memcmp(portable, accelerated, sizeof(portable)), 0);
    }
}
