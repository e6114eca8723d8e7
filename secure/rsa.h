// RSA public-key operations: PKCS#1 v1.5 encryption (block type 2) for the
// key exchange, and RSASSA-PKCS1-v1_5 signature verification with SHA-256
// for signed downloads. Only the public key is ever used here.
//
// Sizes: k below is the modulus's length in bytes (`rsaModulusLength`), the
// length of the normalised modulus without leading zero bytes. Encryption
// works for moduli up to BigModulusWords words (4096 bits); verification
// accepts only moduli of 2048 to 4096 bits.
#pragma once

#include "secure/bignum.h"

#include <cstddef>
#include <cstdint>

namespace orvan {

struct RsaPublicKey {
    BigInt modulus;
    BigInt exponent;
};

// k: the modulus's length in bytes, leading zero bytes not counted.
size_t rsaModulusLength(const RsaPublicKey* key);

// Fills `length` bytes with values 1..255, uniformly, from the operating
// system's random source (zero bytes are drawn again). Returns 1, or 0 when
// the source failed (the buffer is then unusable).
int fillNonZeroRandom(uint8_t* buffer, size_t length);

// Encrypts `length` message bytes under `key` into exactly k bytes at `out`
// (most significant first, leading zero bytes included): the block
// 00 02 PS 00 M of k bytes, with k - 3 - length non-zero random padding bytes
// PS, raised to the public exponent modulo the modulus. Returns 0 for
// success, -1 for failure: a message longer than k - 11 bytes, a random
// source that failed, an exponent of zero, or a modulus that bigModExp
// refuses (zero, even, above 4096 bits). `out` may not overlap the message; on failure its contents are
// unspecified.
int rsaEncryptPkcs1(const RsaPublicKey* key, const uint8_t* message, size_t length, uint8_t* out);

// The length of the SHA-256 DigestInfo encoding (prefix and digest).
constexpr size_t RsaSha256DigestInfoLength = 19 + 32;

// Checks an RSASSA-PKCS1-v1_5 signature (RFC 8017, 8.2.2) made with SHA-256
// over a message whose SHA-256 digest is `digest`. Returns 1 only when the
// modulus has 2048 to 4096 bits, the signature is exactly k bytes, its value
// is below the modulus, and signature^exponent mod modulus, written as k
// bytes, equals byte for byte the one valid encoding
// 00 01 FF..FF 00 DigestInfo(SHA-256, digest). The decrypted block is
// compared whole, never parsed, so no variant (other padding lengths,
// trailing or missing bytes, other parameters) can pass. Returns 0 in every
// other case.
int rsaVerifySha256(const RsaPublicKey* key, const uint8_t digest[32], const uint8_t* signature,
                    size_t signatureLength);

} // namespace orvan
