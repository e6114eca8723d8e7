// Our big numbers, RSA and SHA-256 against OpenSSL's libcrypto, on random
// inputs and freshly made keys (native builds only).
#include "secure/bignum.h"
#include "secure/rsa.h"
#include "secure/sha256.h"
#include "tests/secure/hex.h"
#include "tests/secure/openssl_oracle.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

using namespace orvan;

namespace {

// One shared generator with a fixed seed, so every run draws the same inputs and a failing round
// can be replayed. Adding or removing draws in one test changes the inputs of every test that runs
// after it.
std::mt19937_64& generator()
{
    static std::mt19937_64 instance(20261212);
    return instance;
}

// Inclusive range [low, high] that requires low <= high; e.g. uniform(1, 8) takes a draw modulo 8
// and adds 1.
size_t uniform(size_t low, size_t high)
{
    return low + size_t(generator()() % (high - low + 1));
}

// Random bytes whose top byte is non-zero (so the length is the size).
std::vector<uint8_t> randomNumber(size_t length)
{
    std::vector<uint8_t> bytes = randomBytes(generator(), length);
    // A zero top byte becomes 1, so the value has exactly length bytes and minimal leaves it
    // unchanged. Length 0 gives an empty vector, which stands for zero.
    if (length > 0 && bytes[0] == 0)
        bytes[0] = 1;
    return bytes;
}

// Keys are made once per run: 4096-bit generation takes seconds.
const OpensslKey& keyOf(int bits, unsigned long exponent)
{
    // unique_ptr keeps each key at a fixed address, so references returned earlier stay valid as
    // the map grows. Keys live until the program exits.
    static std::map<std::pair<int, unsigned long>, std::unique_ptr<OpensslKey>> keys;
    auto& slot = keys[{bits, exponent}];
    if (!slot)
        slot = std::make_unique<OpensslKey>(bits, exponent);
    return *slot;
}

// Big-endian bytes to words, least significant first, for values wider than
// a BigInt (dividends up to BigWorkWords words).
std::vector<uint32_t> wordsOf(const std::vector<uint8_t>& bytes)
{
    // Byte i from the end lands in word i / 4 at shift 8 x (i % 4); e.g. {01 02 03 04 05} gives
    // words {0x02030405, 0x01}.
    std::vector<uint32_t> words((bytes.size() + 3) / 4, 0);
    for (size_t i = 0; i < bytes.size(); ++i)
        words[i / 4] |= uint32_t(bytes[bytes.size() - 1 - i]) << (8 * (i % 4));
    return words;
}

// Our result in OpenSSL's minimal form, so both sides compare as equal hex strings.
std::vector<uint8_t> ours(const BigInt& value)
{
    return minimal(bytesOf(value));
}

} // namespace

TEST(BigNumberOracle, ModularExponentiationOfManySizes)
{
    for (int round = 0; round < 300; ++round) {
        // The first 260 rounds pick any modulus length up to the BigInt modulus limit, and the
        // last 40 rounds use the full width.
        const size_t modulusBytes = round < 260 ? uniform(1, 4 * BigModulusWords) : 4 * BigModulusWords;
        std::vector<uint8_t> modulus = randomNumber(modulusBytes);
        // Setting the low bit of the last big-endian byte makes the modulus odd.
        modulus.back() |= 1;
        // Mostly short exponents (as public keys have), sometimes full ones.
        const size_t exponentBytes = round % 10 == 0 ? uniform(1, modulusBytes) : uniform(1, 8);
        // The base may be up to 8 bytes longer than the modulus, so an oversized base that needs
        // reducing is exercised too.
        std::vector<uint8_t> base = randomNumber(uniform(1, modulusBytes + 8));
        std::vector<uint8_t> exponent = randomNumber(exponentBytes);
        BigInt b = bigFromVector(base), e = bigFromVector(exponent), m = bigFromVector(modulus), out;
        ASSERT_EQ(bigModExp(&b, &e, &m, &out), 1) << "round " << round;
        ASSERT_EQ(toHex(ours(out)), toHex(opensslModExp(base, exponent, modulus)))
            << "round " << round << ": " << modulusBytes << "-byte modulus, " << exponentBytes << "-byte exponent";
    }
}

TEST(BigNumberOracle, DivisionAndMultiplicationOfManySizes)
{
    for (int round = 0; round < 2000; ++round) {
        const size_t divisorBytes = uniform(1, 4 * BigIntWords);
        // Even rounds ask for the quotient and keep the dividend within a BigInt. Odd rounds skip
        // the quotient and allow dividends up to BigWorkWords words, which only the raw word form
        // can hold.
        const bool withQuotient = round % 2 == 0;
        const size_t dividendBytes = uniform(1, withQuotient ? 4 * BigIntWords : 4 * BigWorkWords);
        std::vector<uint8_t> dividend = randomNumber(dividendBytes), divisor = randomNumber(divisorBytes);
        // Divisors with a top word of few bits and runs of 00 / FF words
        // reach the rare correction steps of the long division.
        if (round % 3 == 0)
            divisor[0] = 1;
        // Sets bytes 1 to 11 to FF; the size check keeps short divisors in bounds.
        if (round % 5 == 0)
            for (size_t i = 1; i < divisor.size() && i < 12; ++i)
                divisor[i] = 0xFF;
        std::vector<uint32_t> a = wordsOf(dividend);
        BigInt m = bigFromVector(divisor), quotient, remainder;
        // The dividend goes in as raw words because it may be wider than a BigInt. A null quotient
        // pointer asks for the remainder only.
        ASSERT_EQ(bigDivide(&m, a.data(), uint32_t(a.size()), withQuotient ? &quotient : nullptr, &remainder), 1);
        std::vector<uint8_t> q, r;
        opensslDivide(dividend, divisor, &q, &r);
        ASSERT_EQ(toHex(ours(remainder)), toHex(r)) << "round " << round;
        if (withQuotient) {
            ASSERT_EQ(toHex(ours(quotient)), toHex(q)) << "round " << round;
        }

        const size_t aBytes = uniform(1, 4 * BigIntWords), bBytes = uniform(1, 4 * BigIntWords);
        std::vector<uint8_t> left = randomNumber(aBytes), right = randomNumber(bBytes);
        BigInt x = bigFromVector(left), y = bigFromVector(right);
        uint32_t product[BigWorkWords];
        uint32_t count = 0;
        // The product comes back as words, least significant first, in a buffer of BigWorkWords
        // words, with count set to the number of words used.
        ASSERT_EQ(bigMultiply(BigWorkWords, x.words, x.wordCount, y.words, y.wordCount, product, &count), 1);
        std::vector<uint8_t> productBytes(4 * count);
        // Each word is written big-endian into its slot counted from the end; e.g. with count 2,
        // product[1] fills bytes 0 to 3 and product[0] fills bytes 4 to 7.
        for (uint32_t i = 0; i < count; ++i)
            for (int byte = 0; byte < 4; ++byte)
                productBytes[4 * (count - 1 - i) + size_t(byte)] = uint8_t(product[i] >> (24 - 8 * byte));
        ASSERT_EQ(toHex(minimal(productBytes)), toHex(opensslMultiply(left, right))) << "round " << round;

        BigInt square;
        // Reuses the divisor m from the division half of this round. OpenSSL's reference is left
        // squared, then divided by the divisor, keeping only the remainder.
        ASSERT_EQ(bigSquareMod(&x, &m, &square), 1);
        std::vector<uint8_t> squareQuotient, squareRemainder;
        opensslDivide(opensslMultiply(left, left), divisor, &squareQuotient, &squareRemainder);
        ASSERT_EQ(toHex(ours(square)), toHex(squareRemainder)) << "round " << round;
    }
}

TEST(RsaOracle, EncryptedWithOursDecryptsWithOpensslForEveryKeySize)
{
    for (int bits : {1024, 2048, 3072, 4096}) {
        for (unsigned long exponent : {3ul, 65537ul}) {
            const OpensslKey& key = keyOf(bits, exponent);
            const RsaPublicKey publicKey = key.publicKey();
            const size_t k = key.size();
            // rsaModulusLength must agree with OpenSSL's k, because the ciphertext buffer below is
            // sized k.
            ASSERT_EQ(rsaModulusLength(&publicKey), k);
            for (int round = 0; round < 25; ++round) {
                // Round 0 uses a 48-byte message and round 1 the longest PKCS#1 v1.5 allows, k -
                // 11, which leaves three fixed bytes and eight padding bytes. Round 2 is empty and
                // the rest are random in between.
                const size_t length = round == 0 ? 48 : round == 1 ? k - 11 : round == 2 ? 0 : uniform(0, k - 11);
                std::vector<uint8_t> message = randomBytes(generator(), length), cipher(k), back;
                // rsaEncryptPkcs1 returns 0 on success and fills all k bytes of cipher.
                ASSERT_EQ(rsaEncryptPkcs1(&publicKey, message.data(), length, cipher.data()), 0);
                ASSERT_TRUE(key.decrypt(cipher, &back)) << bits << "-bit key, e " << exponent << ", round " << round;
                ASSERT_EQ(toHex(back), toHex(message)) << bits << "-bit key, e " << exponent << ", round " << round;
                if (round < 3) {
                    // The raw block: 00 02, non-zero padding, 00, the message.
                    std::vector<uint8_t> block = key.rawPrivate(cipher);
                    ASSERT_EQ(block[0], 0);
                    ASSERT_EQ(block[1], 2);
                    // Padding runs from index 2 up to the separator at k - 1 - length; e.g. with k
                    // 128 and a 48-byte message the separator is at 79, so bytes 2 to 78 must all
                    // be non-zero.
                    for (size_t i = 2; i < k - 1 - length; ++i)
                        ASSERT_NE(block[i], 0) << "padding byte " << i;
                    ASSERT_EQ(block[k - 1 - length], 0);
                }
            }
            // One byte over the k - 11 limit must be refused with -1.
            std::vector<uint8_t> tooLong(k - 10), cipher(k);
            EXPECT_EQ(rsaEncryptPkcs1(&publicKey, tooLong.data(), tooLong.size(), cipher.data()), -1);
        }
    }
}

namespace {

std::vector<uint8_t> digestOf(const std::vector<uint8_t>& message)
{
    Sha256Context context;
    sha256Init(&context);
    sha256Update(&context, message.data(), message.size());
    std::vector<uint8_t> digest(32);
    sha256Final(digest.data(), &context);
    return digest;
}

bool verifies(const RsaPublicKey& key, const std::vector<uint8_t>& message, const std::vector<uint8_t>& signature)
{
    // Verification uses our own SHA-256 digest, and only a return value of 1 counts as verified.
    return rsaVerifySha256(&key, digestOf(message).data(), signature.data(), signature.size()) == 1;
}

// 00 01 FF.. 00 DigestInfo digest, with the pieces given, padded with FF to
// k bytes (or cut) as the variants need.
std::vector<uint8_t> encoding(size_t k, const std::vector<uint8_t>& head, const std::vector<uint8_t>& tail)
{
    // Takes the head, then adds FF until head, FFs and tail total k, then appends the tail. resize
    // cuts the block to k when head and tail alone are longer and changes nothing otherwise; e.g.
    // k 256, a 2-byte head and a 52-byte tail get 202 FF bytes.
    std::vector<uint8_t> block = head;
    while (block.size() + tail.size() < k)
        block.push_back(0xFF);
    block.insert(block.end(), tail.begin(), tail.end());
    block.resize(k);
    return block;
}

// These bytes go before the digest to form digestInfo below.
const std::vector<uint8_t> sha256Prefix = fromHex("3031300d060960864801650304020105000420");

} // namespace

TEST(SignatureOracle, OpensslSignaturesVerifyAndEveryAlterationIsRefused)
{
    // One 5000-byte message serves every key size.
    std::vector<uint8_t> message = randomBytes(generator(), 5000);
    for (int bits : {2048, 3072, 4096}) {
        SCOPED_TRACE(std::to_string(bits) + "-bit key");
        const OpensslKey& key = keyOf(bits, 65537);
        // A second key of the same size, with e 3, supplies a genuine signature that must not
        // verify under the first key.
        const OpensslKey& other = keyOf(bits, 3);
        const RsaPublicKey publicKey = key.publicKey();
        const size_t k = key.size();
        std::vector<uint8_t> signature = key.signSha256(message);
        ASSERT_TRUE(verifies(publicKey, message, signature));

        for (size_t at : {size_t(0), message.size() / 2, message.size() - 1}) {
            std::vector<uint8_t> altered = message;
            // Flips the low bit at the first, middle and last message byte.
            altered[at] ^= 0x01;
            EXPECT_FALSE(verifies(publicKey, altered, signature)) << "message byte " << at;
        }
        for (size_t at : {size_t(0), k / 2, k - 1}) {
            std::vector<uint8_t> altered = signature;
            // Flips the top bit at the first, middle and last signature byte.
            altered[at] ^= 0x80;
            EXPECT_FALSE(verifies(publicKey, message, altered)) << "signature byte " << at;
        }
        EXPECT_FALSE(verifies(publicKey, message, other.signSha256(message))) << "another key's signature";
        std::vector<uint8_t> truncated(signature.begin(), signature.end() - 1);
        EXPECT_FALSE(verifies(publicKey, message, truncated)) << "truncated";
        std::vector<uint8_t> longer = signature;
        // k + 1 bytes with an unchanged value must still fail, so the signature length must be
        // exactly k.
        longer.insert(longer.begin(), 0);
        EXPECT_FALSE(verifies(publicKey, message, longer)) << "leading zero byte added";
        // The modulus itself as the signature value, one past the largest valid value.
        EXPECT_FALSE(verifies(publicKey, message, key.modulus())) << "the modulus itself";

        // Encodings that a lenient parser would take, each signed properly
        // with the private key: only the exact one passes.
        const std::vector<uint8_t> digest = digestOf(message);
        std::vector<uint8_t> digestInfo = sha256Prefix;
        digestInfo.insert(digestInfo.end(), digest.begin(), digest.end());
        std::vector<uint8_t> withTrailing = digestInfo;
        withTrailing.push_back(0x00);
        std::vector<uint8_t> withoutNull = fromHex("302f300b0609608648016503040201" "0420");
        withoutNull.insert(withoutNull.end(), digest.begin(), digest.end());
        // The 00 separator followed by digestInfo, so encoding with head 00 01 yields the exact
        // layout.
        std::vector<uint8_t> zeroTail = {0x00};
        zeroTail.insert(zeroTail.end(), digestInfo.begin(), digestInfo.end());
        struct Variant {
            const char* name;
            std::vector<uint8_t> block;
            bool valid;
        } variants[] = {
            {"the exact encoding", encoding(k, {0x00, 0x01}, zeroTail), true},
            {"DigestInfo with a trailing byte (padding one shorter)",
             encoding(k, {0x00, 0x01}, [&] { auto t = zeroTail; t.push_back(0x00); return t; }()), false},
            {"DigestInfo without the NULL parameters", encoding(k, {0x00, 0x01},
                                                               [&] { std::vector<uint8_t> t = {0x00}; t.insert(t.end(), withoutNull.begin(), withoutNull.end()); return t; }()), false},
            {"block type 2", encoding(k, {0x00, 0x02}, zeroTail), false},
            {"no leading zero byte", [&] { auto b = encoding(k, {0x00, 0x01}, zeroTail); b[0] = 0x01; b[1] = 0xFF; return b; }(), false},
            {"short padding with bytes after the digest",
             [&] { std::vector<uint8_t> b = {0x00, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
                   // Only eight FF bytes follow 00 01, then the separator and DigestInfo, and the
                   // rest of the block is filled with 5A.
                   b.insert(b.end(), zeroTail.begin(), zeroTail.end()); b.resize(k, 0x5A); return b; }(), false},
            {"digest of another message", encoding(k, {0x00, 0x01}, [&] { auto t = zeroTail; t.back() ^= 1; return t; }()), false},
        };
        // rawPrivate applies the private key to each block without padding. Every signature is
        // therefore genuine for its block, and only the encoding decides whether it verifies.
        for (const Variant& v : variants)
            EXPECT_EQ(verifies(publicKey, message, key.rawPrivate(v.block)), v.valid) << v.name;
    }

    // Keys below 2048 bits are refused even with a valid signature.
    const OpensslKey& small = keyOf(1024, 65537);
    EXPECT_FALSE(verifies(small.publicKey(), message, small.signSha256(message)));
}

TEST(Sha256Oracle, RandomMessagesInRandomPieces)
{
    for (int round = 0; round < 500; ++round) {
        // The first 300 rounds stay within a few blocks, and the rest reach up to 70000 bytes.
        const size_t length = round < 300 ? uniform(0, 300) : uniform(0, 70000);
        std::vector<uint8_t> message = randomBytes(generator(), length);
        Sha256Context context;
        sha256Init(&context);
        size_t at = 0;
        while (at < length) {
            // A piece may be empty or take all the rest, but never more than remains, so at
            // reaches length exactly and the loop ends. An empty message skips the loop entirely.
            size_t piece = uniform(0, length - at);
            sha256Update(&context, message.data() + at, piece);
            at += piece;
        }
        std::vector<uint8_t> digest(32);
        sha256Final(digest.data(), &context);
        ASSERT_EQ(toHex(digest), toHex(opensslSha256(message))) << "length " << length;
    }
}
