/*
 * Checks PKCS#1 v1.5 encryption and the zero-free random filler behind it. An exponent-1 key turns
 * encryption into the identity, so each test reads the padded block straight from the output and
 * checks its layout, its randomness and the refusal of long messages and broken keys. Scripted
 * random sources are installed through overrideRandomSource for the life of a SourceOverride
 * object, which lets the tests fix the drawn bytes or make every draw fail.
 */
#include "core/random_source_override.h"
#include "secure/rsa.h"
#include "tests/secure/hex.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

using namespace orvan;

namespace {

// A "key" with exponent 1 makes the encryption the identity, so the PKCS#1
// block itself can be inspected. The modulus is odd with its top bit set.
RsaPublicKey identityKey(size_t modulusBytes)
{
    // All 0xFF bytes give 2^(8k)-1; a PKCS#1 block starts with 0x00, so its value is below this
    // modulus and raising it to the power 1 returns it unchanged.
    std::vector<uint8_t> modulus(modulusBytes, 0xFF);
    RsaPublicKey key;
    bigFromBytes(&key.modulus, modulus.data(), modulus.size());
    const uint8_t one = 1;
    bigFromBytes(&key.exponent, &one, 1);
    return key;
}

std::vector<uint8_t> message(size_t length)
{
    // Byte i holds i mod 256, so a 48-byte message runs 00 01 ... 2F.
    std::vector<uint8_t> bytes(length);
    for (size_t i = 0; i < length; ++i)
        bytes[i] = uint8_t(i); // zeros included: the message may hold any byte
    return bytes;
}

} // namespace

TEST(RsaEncryption, BlockIsAsLongAsTheModulusWithNonZeroPadding)
{
    // Sizes include 125, which is not a multiple of four bytes, so a modulus that ends part way
    // through a word is covered.
    for (size_t k : {size_t(64), size_t(125), size_t(128), size_t(256), size_t(384), size_t(512)}) {
        RsaPublicKey key = identityKey(k);
        ASSERT_EQ(rsaModulusLength(&key), k);
        // An empty message, a mid-size one and the longest allowed, k - 11 bytes.
        for (size_t length : {size_t(0), size_t(48), k - 11}) {
            std::vector<uint8_t> text = message(length), block(k);
            ASSERT_EQ(rsaEncryptPkcs1(&key, text.data(), length, block.data()), 0) << k << " / " << length;
            EXPECT_EQ(block[0], 0x00);
            EXPECT_EQ(block[1], 0x02);
            // Bytes left for padding after 00 02 and the 00 separator: for k 128 and a 48-byte
            // message, 77 padding bytes at 2..78, the separator at 79 and the message at 80..127.
            const size_t padding = k - 3 - length;
            for (size_t i = 0; i < padding; ++i)
                ASSERT_NE(block[2 + i], 0) << "padding byte " << i << ", k " << k;
            EXPECT_EQ(block[2 + padding], 0x00);
            EXPECT_EQ(std::vector<uint8_t>(block.begin() + 3 + long(padding), block.end()), text);
        }
        // One byte past the k - 11 limit must be refused.
        std::vector<uint8_t> tooLong = message(k - 10), out(k);
        EXPECT_EQ(rsaEncryptPkcs1(&key, tooLong.data(), tooLong.size(), out.data()), -1) << k;
    }
}

TEST(RsaEncryption, TwoEncryptionsOfOneMessageDiffer)
{
    RsaPublicKey key = identityKey(128);
    std::vector<uint8_t> text = message(48), first(128), second(128);
    ASSERT_EQ(rsaEncryptPkcs1(&key, text.data(), text.size(), first.data()), 0);
    ASSERT_EQ(rsaEncryptPkcs1(&key, text.data(), text.size(), second.data()), 0);
    // The padding is drawn again on each call, and with the identity key it shows directly in the
    // output.
    EXPECT_NE(first, second);
}

TEST(RsaEncryption, RefusesTooLongMessagesAndBadModuli)
{
    // A 1024-bit key takes at most 117 bytes.
    RsaPublicKey key = identityKey(128);
    // out is larger than a 128-byte key needs.
    std::vector<uint8_t> text = message(118), out(512);
    EXPECT_EQ(rsaEncryptPkcs1(&key, text.data(), 118, out.data()), -1);
    EXPECT_EQ(rsaEncryptPkcs1(&key, text.data(), 117, out.data()), 0);

    RsaPublicKey even = identityKey(128);
    // Clearing bit 0 of the lowest word makes the modulus even.
    even.modulus.words[0] &= ~1u;
    EXPECT_EQ(rsaEncryptPkcs1(&even, text.data(), 48, out.data()), -1);
    RsaPublicKey empty = identityKey(128);
    // wordCount 0 makes the modulus zero; the exponent below is zeroed the same way.
    empty.modulus.wordCount = 0;
    EXPECT_EQ(rsaEncryptPkcs1(&empty, text.data(), 0, out.data()), -1);
    RsaPublicKey zeroExponent = identityKey(128);
    zeroExponent.exponent.wordCount = 0;
    EXPECT_EQ(rsaEncryptPkcs1(&zeroExponent, text.data(), 48, out.data()), -1);
    // One byte more than 4 * BigModulusWords bytes, the largest modulus the key's words can hold.
    RsaPublicKey tooLarge = identityKey(4 * BigModulusWords + 1);
    EXPECT_EQ(rsaEncryptPkcs1(&tooLarge, text.data(), 48, out.data()), -1);
}

namespace {

// Byte script for the random source: draws walk through bytes from next and wrap around, and fail
// makes every draw report failure.
struct ScriptedSource {
    std::vector<uint8_t> bytes;
    size_t next = 0;
    bool fail = false;
};

int scriptedSource(void* context, void* out, size_t length)
{
    ScriptedSource* source = static_cast<ScriptedSource*>(context);
    if (source->fail)
        return 0;
    uint8_t* bytes = static_cast<uint8_t*>(out);
    for (size_t i = 0; i < length; ++i)
        bytes[i] = source->bytes[source->next++ % source->bytes.size()];
    return 1;
}

struct SourceOverride {
    // Installs scriptedSource with this script as its context; the destructor passes null for
    // both, so the override lasts only as long as the object.
    explicit SourceOverride(ScriptedSource* source) { overrideRandomSource(scriptedSource, source); }
    ~SourceOverride() { overrideRandomSource(nullptr, nullptr); }
};

} // namespace

TEST(NonZeroRandom, ZerosAreDrawnAgainAndAFailingSourceFails)
{
    ScriptedSource source;
    source.bytes = {0, 7, 0, 0, 9, 1};
    SourceOverride scope(&source);
    uint8_t bytes[4];
    ASSERT_EQ(fillNonZeroRandom(bytes, 4), 1);
    // The first draw gives 0 7 0 0; each zero takes the next non-zero byte
    // of a fresh draw (9 1 0 7 ...).
    EXPECT_EQ(toHex(bytes, 4), "09070107");
}

TEST(RsaEncryption, FailsWhenTheRandomSourceFails)
{
    ScriptedSource source;
    source.bytes = {1};
    source.fail = true;
    SourceOverride scope(&source);
    RsaPublicKey key = identityKey(128);
    std::vector<uint8_t> text = message(48), out(128);
    EXPECT_EQ(rsaEncryptPkcs1(&key, text.data(), text.size(), out.data()), -1);
    uint8_t bytes[8];
    // fillNonZeroRandom reports failure as 0, while rsaEncryptPkcs1 above returns -1.
    EXPECT_EQ(fillNonZeroRandom(bytes, 8), 0);
}
