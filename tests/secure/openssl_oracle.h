// OpenSSL's libcrypto as an independent implementation to check ours
// against: native test programs only, never the product.
#pragma once

#include "secure/bignum.h"
#include "secure/rsa.h"

#include <cstdint>
#include <random>
#include <string>
#include <vector>

typedef struct evp_pkey_st EVP_PKEY;
typedef struct bignum_st BIGNUM;

// Big-endian bytes of a BigInt (4 x wordCount) and of OpenSSL's numbers.
std::vector<uint8_t> bytesOf(const orvan::BigInt& value);
orvan::BigInt bigFromVector(const std::vector<uint8_t>& bytes);

// a^e mod m, a / m and a % m, a x b by OpenSSL, as minimal big-endian bytes.
std::vector<uint8_t> opensslModExp(const std::vector<uint8_t>& a, const std::vector<uint8_t>& e,
                                   const std::vector<uint8_t>& m);
void opensslDivide(const std::vector<uint8_t>& a, const std::vector<uint8_t>& m, std::vector<uint8_t>* quotient,
                   std::vector<uint8_t>* remainder);
std::vector<uint8_t> opensslMultiply(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b);
std::vector<uint8_t> opensslSha256(const std::vector<uint8_t>& message);
// Leading zero bytes removed.
std::vector<uint8_t> minimal(std::vector<uint8_t> bytes);

// An RSA key pair made by OpenSSL; freed with the object.
struct OpensslKey {
    OpensslKey(int bits, unsigned long exponent);
    ~OpensslKey();
    OpensslKey(const OpensslKey&) = delete;
    OpensslKey& operator=(const OpensslKey&) = delete;

    orvan::RsaPublicKey publicKey() const;
    std::vector<uint8_t> modulus() const;
    std::vector<uint8_t> exponent() const;
    size_t size() const; // k, bytes
    // PKCS#1 v1.5 decryption; false when OpenSSL refuses the block.
    bool decrypt(const std::vector<uint8_t>& cipher, std::vector<uint8_t>* message) const;
    // The private operation on a k-byte block without any padding: decrypts
    // a raw block, or "signs" an arbitrary encoding.
    std::vector<uint8_t> rawPrivate(const std::vector<uint8_t>& block) const;
    // RSASSA-PKCS1-v1_5 with SHA-256 over the message (what `openssl dgst
    // -sha256 -sign` writes).
    std::vector<uint8_t> signSha256(const std::vector<uint8_t>& message) const;

    EVP_PKEY* key;
};

std::vector<uint8_t> randomBytes(std::mt19937_64& generator, size_t length);
