#include "updater/patch_signature.h"

#include "secure/rsa.h"
#include "secure/sha256.h"

// The key of this build; the header beside this file shares its name.
#include "generated/patch_public_key.h"

#include <cstring>

using namespace orvan;

namespace {

constexpr PatchSigningKey BuiltInKey = {patchKeyModulus, patchKeyModulusLength, patchKeyExponent,
                                        patchKeyExponentLength};

const PatchSigningKey* buildKey()
{
    return patchKeyModulusLength ? &BuiltInKey : nullptr;
}

const PatchSigningKey* currentKey = buildKey();

Sha256Context digest;
int64_t bytesHashed;

} // namespace

const PatchSigningKey* patchSigningKey()
{
    return currentKey;
}

void replacePatchSigningKey(const PatchSigningKey* key)
{
    currentKey = key;
}

void restorePatchSigningKey()
{
    currentKey = buildKey();
}

void startPatchDigest()
{
    sha256Init(&digest);
    bytesHashed = 0;
}

void addPatchBytes(const char* data, int64_t length)
{
    if (!data || length <= 0)
        return;
    sha256Update(&digest, reinterpret_cast<const uint8_t*>(data), size_t(length));
    bytesHashed += length;
}

int patchSignatureValid(const uint8_t* signature, size_t length, int64_t patchLength)
{
    const PatchSigningKey* key = currentKey;
    // Bytes hashed and bytes in the file must be the same ones: a count that
    // differs means something reached the file that the digest never saw.
    if (!key || bytesHashed != patchLength)
        return 0;
    uint8_t patchDigest[32];
    Sha256Context finished = digest;
    sha256Final(patchDigest, &finished);

    RsaPublicKey rsaKey;
    memset(&rsaKey, 0, sizeof rsaKey);
    if (!bigFromBytes(&rsaKey.modulus, key->modulus, key->modulusLength) ||
        !bigFromBytes(&rsaKey.exponent, key->exponent, key->exponentLength))
        return 0;
    bigNormalize(&rsaKey.modulus);
    bigNormalize(&rsaKey.exponent);
    return rsaVerifySha256(&rsaKey, patchDigest, signature, length) == 1;
}
