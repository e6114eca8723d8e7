// Signed patches. With a key built in (the CMake variable
// ORVAN_PATCH_PUBLIC_KEY), a downloaded patch is started only when its
// detached signature verifies: the file at the download URL plus ".sig",
// holding the raw RSASSA-PKCS1-v1_5 signature with SHA-256 over the patch's
// bytes (what `openssl dgst -sha256 -sign KEY -out PATCH.sig PATCH` writes).
// The bytes are hashed as they arrive, so the file is never read back.
#pragma once

#include <cstddef>
#include <cstdint>

// RSA public key as big-endian bytes.
struct PatchSigningKey {
    const uint8_t* modulus;
    size_t modulusLength;
    const uint8_t* exponent;
    size_t exponentLength;
};

// The key patches must be signed with; null when none is built in (patches
// then run unsigned, as they always did).
const PatchSigningKey* patchSigningKey();

// Tests only: another key (null: none) for the rest of the process, or the
// build's own again.
void replacePatchSigningKey(const PatchSigningKey* key);
void restorePatchSigningKey();

// The longest signature there is: a 4096-bit key's.
constexpr size_t MaxPatchSignatureLength = 512;

// Starts the digest of a new download.
void startPatchDigest();
// Adds the next bytes written to the patch file.
void addPatchBytes(const char* data, int64_t length);
// 1 when a key is there, exactly `patchLength` bytes were added, and
// `signature` (`length` bytes) is their valid signature under the key; 0 in
// every other case.
int patchSignatureValid(const uint8_t* signature, size_t length, int64_t patchLength);
