// The fixed vectors that OpenSSL made (secure_vector_maker), checked in every
// build: the Windows one has no oracle to ask at run time.
#include "core/random_source_override.h"
#include "secure/bignum.h"
#include "secure/rsa.h"
#include "secure/sha256.h"
#include "tests/secure/hex.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

using namespace orvan;

namespace {

// Fields of one line, with the kind at index 0 and - already turned into an empty string.
typedef std::vector<std::string> Record;

std::map<std::string, std::vector<Record>> loadVectors()
{
    std::map<std::string, std::vector<Record>> byKind;
    // The path is relative, so the test must run from the directory holding data; a missing file
    // gives an empty map and recordsOf reports each kind as absent.
    std::ifstream in("data/oracle_vectors.txt");
    std::string text;
    while (std::getline(in, text)) {
        std::istringstream fields(text);
        Record record;
        std::string field;
        while (fields >> field)
            record.push_back(field == "-" ? "" : field);
        // Blank lines give no fields and are skipped.
        if (!record.empty())
            byKind[record[0]].push_back(record);
    }
    return byKind;
}

const std::map<std::string, std::vector<Record>>& vectors()
{
    // Parsed once on first use and shared by every test.
    static const auto loaded = loadVectors();
    return loaded;
}

const std::vector<Record>& recordsOf(const char* kind)
{
    static const std::vector<Record> none;
    auto found = vectors().find(kind);
    EXPECT_NE(found, vectors().end()) << "no " << kind << " vectors in data/oracle_vectors.txt";
    // When a kind is absent the failure is recorded and an empty list returned, so the caller's
    // loop runs zero times.
    return found == vectors().end() ? none : found->second;
}

BigInt number(const std::string& hex)
{
    std::vector<uint8_t> bytes = fromHex(hex);
    BigInt value;
    EXPECT_EQ(bigFromBytes(&value, bytes.data(), bytes.size()), 1);
    return value;
}

std::string hexOf(BigInt value)
{
    // Takes a copy because the value is normalized before conversion.
    bigNormalize(&value);
    std::vector<uint8_t> bytes(4 * value.wordCount);
    bigToBytes(&value, bytes.data());
    size_t zeros = 0;
    // Leading zero bytes are stripped to match the maker's hex; zero becomes an empty string, the
    // same as a - field.
    while (zeros < bytes.size() && bytes[zeros] == 0)
        ++zeros;
    return toHex(bytes.data() + zeros, bytes.size() - zeros);
}

// Unlike a cycling source, this one hands out its bytes once, in order, and returns 0 when asked
// for more than remain.
struct FixedSource {
    std::vector<uint8_t> bytes;
    size_t next = 0;
};

int fixedSource(void* context, void* out, size_t length)
{
    FixedSource* source = static_cast<FixedSource*>(context);
    if (source->next + length > source->bytes.size())
        return 0;
    std::copy(source->bytes.begin() + long(source->next), source->bytes.begin() + long(source->next + length),
              static_cast<uint8_t*>(out));
    source->next += length;
    return 1;
}

} // namespace

TEST(OracleVectors, BigNumbers)
{
    for (const Record& r : recordsOf("modexp")) {
        BigInt base = number(r[1]), exponent = number(r[2]), modulus = number(r[3]), out;
        ASSERT_EQ(bigModExp(&base, &exponent, &modulus, &out), 1);
        EXPECT_EQ(hexOf(out), r[4]) << "modexp with a " << r[3].size() / 2 << "-byte modulus";
    }
    for (const Record& r : recordsOf("divide")) {
        BigInt dividend = number(r[1]), divisor = number(r[2]), quotient, remainder;
        ASSERT_EQ(bigMod(&dividend, &divisor, &quotient, &remainder), 1);
        EXPECT_EQ(hexOf(quotient), r[3]);
        EXPECT_EQ(hexOf(remainder), r[4]);
    }
    for (const Record& r : recordsOf("multiply")) {
        BigInt a = number(r[1]), b = number(r[2]);
        // Sized for the largest product; count receives the number of words used.
        uint32_t product[BigWorkWords];
        uint32_t count = 0;
        ASSERT_EQ(bigMultiply(BigWorkWords, a.words, a.wordCount, b.words, b.wordCount, product, &count), 1);
        // The product divides by a with no remainder (and is compared whole).
        BigInt remainder;
        ASSERT_EQ(bigDivide(&a, product, count, nullptr, &remainder), 1);
        EXPECT_EQ(remainder.wordCount, 0u);
        std::vector<uint8_t> bytes(4 * count);
        // Word 0 is the least significant and each word is written high byte first: with count 2,
        // word 1 fills bytes 0..3 and word 0 bytes 4..7.
        for (uint32_t i = 0; i < count; ++i)
            for (int byte = 0; byte < 4; ++byte)
                bytes[4 * (count - 1 - i) + size_t(byte)] = uint8_t(product[i] >> (24 - 8 * byte));
        size_t zeros = 0;
        while (zeros < bytes.size() && bytes[zeros] == 0)
            ++zeros;
        EXPECT_EQ(toHex(bytes.data() + zeros, bytes.size() - zeros), r[3]);
    }
}

TEST(OracleVectors, Sha256)
{
    for (const Record& r : recordsOf("sha256")) {
        std::vector<uint8_t> message = fromHex(r[1]);
        Sha256Context context;
        sha256Init(&context);
        sha256Update(&context, message.data(), message.size());
        uint8_t digest[32];
        sha256Final(digest, &context);
        EXPECT_EQ(toHex(digest, 32), r[2]) << message.size() << "-byte message";
    }
}

TEST(OracleVectors, RsaEncryptionWithFixedPadding)
{
    for (const Record& r : recordsOf("encrypt")) {
        RsaPublicKey key;
        key.modulus = number(r[1]);
        key.exponent = number(r[2]);
        FixedSource source;
        source.bytes = fromHex(r[3]);
        std::vector<uint8_t> message = fromHex(r[4]);
        std::vector<uint8_t> cipher(rsaModulusLength(&key));
        // The override is set only around the call and cleared before ASSERT_EQ, which returns
        // from the test on failure and would otherwise leave the fixed source installed.
        overrideRandomSource(fixedSource, &source);
        int result = rsaEncryptPkcs1(&key, message.data(), message.size(), cipher.data());
        overrideRandomSource(nullptr, nullptr);
        ASSERT_EQ(result, 0);
        EXPECT_EQ(toHex(cipher), r[5]) << cipher.size() * 8 << "-bit key, exponent " << r[2] << ", "
                                       << message.size() << "-byte message";
    }
}

TEST(OracleVectors, SignatureVerification)
{
    for (const Record& r : recordsOf("verify")) {
        RsaPublicKey key;
        key.modulus = number(r[1]);
        key.exponent = number(r[2]);
        std::vector<uint8_t> digest = fromHex(r[3]), signature = fromHex(r[4]);
        // The signature goes in at its recorded length, so truncated signatures reach the
        // verifier; r[6] names the failing case.
        EXPECT_EQ(rsaVerifySha256(&key, digest.data(), signature.data(), signature.size()), std::stoi(r[5])) << r[6];
    }
}
