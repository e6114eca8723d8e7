#include "secure/rsa.h"

#include "core/random_source.h"

#include <cstring>

namespace orvan {

namespace {

// Bytes of the modulus's top word that are not leading zeros, plus four for
// every word below it.
size_t byteLength(const BigInt* value)
{
    BigInt copy = *value;
    bigNormalize(&copy);
    if (copy.wordCount == 0)
        return 0;
    uint32_t top = copy.words[copy.wordCount - 1];
    size_t topBytes = top >> 24 ? 4 : top >> 16 ? 3 : top >> 8 ? 2 : 1;
    return 4 * size_t(copy.wordCount - 1) + topBytes;
}

size_t bitLength(const BigInt* value)
{
    BigInt copy = *value;
    bigNormalize(&copy);
    if (copy.wordCount == 0)
        return 0;
    return 32 * size_t(copy.wordCount) - size_t(__builtin_clz(copy.words[copy.wordCount - 1]));
}

// The largest modulus either operation handles, in bytes.
constexpr size_t MaxModulusBytes = 4 * BigModulusWords;

} // namespace

size_t rsaModulusLength(const RsaPublicKey* key)
{
    return byteLength(&key->modulus);
}

int fillNonZeroRandom(uint8_t* buffer, size_t length)
{
    if (!secureRandomBytes(buffer, length))
        return 0;
    // Replacing each zero by the next non-zero byte of a fresh draw keeps the
    // bytes uniform over 1..255 (rejection sampling).
    uint8_t spare[64];
    size_t spareUsed = sizeof(spare);
    for (size_t i = 0; i < length; ++i) {
        while (buffer[i] == 0) {
            if (spareUsed == sizeof(spare)) {
                if (!secureRandomBytes(spare, sizeof(spare)))
                    return 0;
                spareUsed = 0;
            }
            buffer[i] = spare[spareUsed++];
        }
    }
    return 1;
}

int rsaEncryptPkcs1(const RsaPublicKey* key, const uint8_t* message, size_t length, uint8_t* out)
{
    const size_t k = rsaModulusLength(key);
    // PKCS#1 v1.5: at least 8 padding bytes plus 00 02 and the 00 separator.
    if (k > MaxModulusBytes || k < 11 || length > k - 11)
        return -1;
    // Exponent 0 would turn every block into 1, an "encryption" that carries
    // nothing; refuse it rather than report success.
    if (byteLength(&key->exponent) == 0)
        return -1;
    // The block is as long as the modulus, and its leading 00 keeps it below
    // the modulus (whose top byte is non-zero), so it needs no reduction.
    uint8_t block[MaxModulusBytes];
    const size_t paddingLength = k - 3 - length;
    block[0] = 0x00;
    block[1] = 0x02;
    if (!fillNonZeroRandom(block + 2, paddingLength))
        return -1;
    block[2 + paddingLength] = 0x00;
    if (length > 0)
        std::memcpy(block + 3 + paddingLength, message, length);

    BigInt value;
    if (!bigFromBytes(&value, block, k) || !bigModExp(&value, &key->exponent, &key->modulus, &value)
        || !bigToFixedBytes(&value, out, k))
        return -1;
    return 0;
}

int rsaVerifySha256(const RsaPublicKey* key, const uint8_t digest[32], const uint8_t* signature,
                    size_t signatureLength)
{
    const size_t bits = bitLength(&key->modulus);
    const size_t k = rsaModulusLength(key);
    if (bits < 2048 || bits > 4096 || signatureLength != k)
        return 0;

    // RSAVP1 accepts only a signature representative below the modulus.
    BigInt value;
    if (!bigFromBytes(&value, signature, signatureLength)
        || bigCompare(value.words, value.wordCount, key->modulus.words, key->modulus.wordCount) >= 0
        || !bigModExp(&value, &key->exponent, &key->modulus, &value))
        return 0;
    uint8_t decrypted[MaxModulusBytes];
    if (!bigToFixedBytes(&value, decrypted, k))
        return 0;

    // EMSA-PKCS1-v1_5 encoding of the digest (RFC 8017, 9.2): the DER
    // DigestInfo of SHA-256 is this fixed prefix followed by the 32 bytes.
    static const uint8_t digestInfoPrefix[19] = {0x30, 0x31, 0x30, 0x0d, 0x06, 0x09, 0x60, 0x86, 0x48, 0x01,
                                                 0x65, 0x03, 0x04, 0x02, 0x01, 0x05, 0x00, 0x04, 0x20};
    uint8_t expected[MaxModulusBytes];
    const size_t paddingEnd = k - RsaSha256DigestInfoLength - 1; // index of the 00 separator
    expected[0] = 0x00;
    expected[1] = 0x01;
    std::memset(expected + 2, 0xFF, paddingEnd - 2);
    expected[paddingEnd] = 0x00;
    std::memcpy(expected + paddingEnd + 1, digestInfoPrefix, sizeof(digestInfoPrefix));
    std::memcpy(expected + paddingEnd + 1 + sizeof(digestInfoPrefix), digest, 32);

    // Every byte is compared, whatever differs first.
    uint8_t difference = 0;
    for (size_t i = 0; i < k; ++i)
        difference |= uint8_t(decrypted[i] ^ expected[i]);
    return difference == 0;
}

} // namespace orvan
