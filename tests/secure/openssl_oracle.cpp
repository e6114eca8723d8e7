/*
 * Wraps OpenSSL's big-number, digest and RSA calls so tests can compare the project's own results
 * with them, all as big-endian byte vectors. Each arithmetic function builds temporary BIGNUMs
 * from its inputs in a scoped Numbers holder, runs one OpenSSL operation and returns the result as
 * minimal bytes. Any failure throws std::runtime_error through check. OpensslKey owns one
 * generated EVP_PKEY, reads its modulus and exponent, runs PKCS#1 v1.5 and unpadded private
 * operations with it, and signs with SHA-256. bytesOf, bigFromVector and minimal convert between
 * the project's BigInt and the same byte form.
 */
#include "tests/secure/openssl_oracle.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/sha.h>

#include <stdexcept>

using namespace orvan;

namespace {

// Owns every BIGNUM handed out by from and fresh, plus one BN_CTX, and frees them all when the
// holder leaves scope. A function whose check throws therefore still releases its numbers during
// unwinding.
struct Numbers {
    BN_CTX* context = BN_CTX_new();
    std::vector<BIGNUM*> owned;
    ~Numbers()
    {
        for (BIGNUM* number : owned)
            BN_free(number);
        BN_CTX_free(context);
    }
    // Reads the bytes as an unsigned big-endian number, so an empty vector yields zero.
    BIGNUM* from(const std::vector<uint8_t>& bytes)
    {
        owned.push_back(BN_bin2bn(bytes.data(), int(bytes.size()), nullptr));
        return owned.back();
    }
    BIGNUM* fresh()
    {
        owned.push_back(BN_new());
        return owned.back();
    }
};

// BN_num_bytes gives the minimal length, so zero becomes an empty vector and no leading zero byte
// appears; e.g. 0x0100 becomes {01, 00}.
std::vector<uint8_t> toBytes(const BIGNUM* number)
{
    std::vector<uint8_t> bytes(size_t(BN_num_bytes(number)));
    BN_bn2bin(number, bytes.data());
    return bytes;
}

void check(bool ok, const char* what)
{
    if (!ok)
        throw std::runtime_error(what);
}

} // namespace

// The length is fixed at 4 x wordCount, e.g. 8 bytes for wordCount 2; minimal strips any leading
// zero bytes before a comparison with OpenSSL output.
std::vector<uint8_t> bytesOf(const BigInt& value)
{
    std::vector<uint8_t> bytes(4 * value.wordCount);
    bigToBytes(&value, bytes.data());
    return bytes;
}

BigInt bigFromVector(const std::vector<uint8_t>& bytes)
{
    BigInt value;
    check(bigFromBytes(&value, bytes.data(), bytes.size()) == 1, "bigFromBytes");
    return value;
}

// An empty or all-zero input becomes empty, which matches what toBytes gives for zero; e.g. {00,
// 00, 05} becomes {05}.
std::vector<uint8_t> minimal(std::vector<uint8_t> bytes)
{
    size_t zeros = 0;
    while (zeros < bytes.size() && bytes[zeros] == 0)
        ++zeros;
    bytes.erase(bytes.begin(), bytes.begin() + long(zeros));
    return bytes;
}

std::vector<uint8_t> opensslModExp(const std::vector<uint8_t>& a, const std::vector<uint8_t>& e,
                                   const std::vector<uint8_t>& m)
{
    Numbers n;
    BIGNUM* result = n.fresh();
    check(BN_mod_exp(result, n.from(a), n.from(e), n.from(m), n.context), "BN_mod_exp");
    return toBytes(result);
}

// BN_div fails on a zero divisor, and check turns that failure into an exception.
void opensslDivide(const std::vector<uint8_t>& a, const std::vector<uint8_t>& m, std::vector<uint8_t>* quotient,
                   std::vector<uint8_t>* remainder)
{
    Numbers n;
    BIGNUM* q = n.fresh();
    BIGNUM* r = n.fresh();
    check(BN_div(q, r, n.from(a), n.from(m), n.context), "BN_div");
    *quotient = toBytes(q);
    *remainder = toBytes(r);
}

std::vector<uint8_t> opensslMultiply(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    Numbers n;
    BIGNUM* product = n.fresh();
    check(BN_mul(product, n.from(a), n.from(b), n.context), "BN_mul");
    return toBytes(product);
}

std::vector<uint8_t> opensslSha256(const std::vector<uint8_t>& message)
{
    std::vector<uint8_t> digest(32);
    SHA256(message.data(), message.size(), digest.data());
    return digest;
}

// The && chain stops at the first failing step; e and the context are freed on every path before
// check can throw.
OpensslKey::OpensslKey(int bits, unsigned long exponent)
{
    // Starts null so that EVP_PKEY_keygen allocates a new key instead of filling an existing one.
    key = nullptr;
    EVP_PKEY_CTX* context = EVP_PKEY_CTX_new_id(EVP_PKEY_RSA, nullptr);
    BIGNUM* e = BN_new();
    BN_set_word(e, exponent);
    bool ok = context && EVP_PKEY_keygen_init(context) > 0 && EVP_PKEY_CTX_set_rsa_keygen_bits(context, bits) > 0
        && EVP_PKEY_CTX_set1_rsa_keygen_pubexp(context, e) > 0 && EVP_PKEY_keygen(context, &key) > 0;
    BN_free(e);
    EVP_PKEY_CTX_free(context);
    check(ok, "RSA key generation");
}

OpensslKey::~OpensslKey()
{
    EVP_PKEY_free(key);
}

std::vector<uint8_t> OpensslKey::modulus() const
{
    // EVP_PKEY_get_bn_param allocates a fresh BIGNUM, which is freed once its bytes are copied.
    BIGNUM* n = nullptr;
    check(EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_RSA_N, &n) == 1, "modulus");
    std::vector<uint8_t> bytes = toBytes(n);
    BN_free(n);
    return bytes;
}

std::vector<uint8_t> OpensslKey::exponent() const
{
    BIGNUM* e = nullptr;
    check(EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_RSA_E, &e) == 1, "exponent");
    std::vector<uint8_t> bytes = toBytes(e);
    BN_free(e);
    return bytes;
}

// k, the modulus length in bytes, e.g. 256 for a 2048-bit key.
size_t OpensslKey::size() const
{
    return size_t(EVP_PKEY_get_size(key));
}

RsaPublicKey OpensslKey::publicKey() const
{
    RsaPublicKey publicKey;
    publicKey.modulus = bigFromVector(modulus());
    publicKey.exponent = bigFromVector(exponent());
    return publicKey;
}

bool OpensslKey::decrypt(const std::vector<uint8_t>& cipher, std::vector<uint8_t>* message) const
{
    // The output starts at k bytes, the most a decryption can yield. length then shrinks to the
    // real message size and the vector is trimmed to it, or emptied when OpenSSL rejects the
    // padding.
    EVP_PKEY_CTX* context = EVP_PKEY_CTX_new(key, nullptr);
    size_t length = size();
    message->assign(length, 0);
    bool ok = EVP_PKEY_decrypt_init(context) > 0 && EVP_PKEY_CTX_set_rsa_padding(context, RSA_PKCS1_PADDING) > 0
        && EVP_PKEY_decrypt(context, message->data(), &length, cipher.data(), cipher.size()) > 0;
    EVP_PKEY_CTX_free(context);
    message->resize(ok ? length : 0);
    return ok;
}

// Without padding the output must be exactly k bytes, so check also fails if OpenSSL reports a
// shorter length.
std::vector<uint8_t> OpensslKey::rawPrivate(const std::vector<uint8_t>& block) const
{
    EVP_PKEY_CTX* context = EVP_PKEY_CTX_new(key, nullptr);
    size_t length = size();
    std::vector<uint8_t> out(length);
    bool ok = EVP_PKEY_decrypt_init(context) > 0 && EVP_PKEY_CTX_set_rsa_padding(context, RSA_NO_PADDING) > 0
        && EVP_PKEY_decrypt(context, out.data(), &length, block.data(), block.size()) > 0;
    EVP_PKEY_CTX_free(context);
    check(ok && length == size(), "raw private operation");
    return out;
}

// The signature buffer is sized k first and then trimmed to the length EVP_DigestSign reports.
std::vector<uint8_t> OpensslKey::signSha256(const std::vector<uint8_t>& message) const
{
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    size_t length = size();
    std::vector<uint8_t> signature(length);
    bool ok = EVP_DigestSignInit(context, nullptr, EVP_sha256(), nullptr, key) == 1
        && EVP_DigestSign(context, signature.data(), &length, message.data(), message.size()) == 1;
    EVP_MD_CTX_free(context);
    check(ok, "signing");
    signature.resize(length);
    return signature;
}

// Keeps the low 8 bits of each 64-bit draw, so the same generator state gives the same bytes on
// every run.
std::vector<uint8_t> randomBytes(std::mt19937_64& generator, size_t length)
{
    std::vector<uint8_t> bytes(length);
    for (uint8_t& byte : bytes)
        byte = uint8_t(generator());
    return bytes;
}
