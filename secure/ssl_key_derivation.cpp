// SSL 3.0 key derivation: master secret, key block, and the keys of the
// suite (16-byte MAC secrets and RC4 keys, no IVs).
#include "secure/ssl_session.h"

#include <cstring>

namespace orvan {

namespace {

constexpr int KeyBlockSize = 64;
const char* const salts[] = {"A", "BB", "CCC", "DDDD"};

// MD5(secret | SHA-1(salt | secret | first | second)).
void derivePiece(int index, const uint8_t* secret, const uint8_t* first, const uint8_t* second, uint8_t out[16])
{
    uint8_t inner[20];
    Sha1Context sha1;
    sha1Reset(&sha1);
    sha1Input(&sha1, reinterpret_cast<const uint8_t*>(salts[index]), unsigned(index + 1));
    sha1Input(&sha1, secret, SslMasterSecretSize);
    sha1Input(&sha1, first, SslRandomSize);
    sha1Input(&sha1, second, SslRandomSize);
    sha1Result(&sha1, inner);
    Md5Context md5;
    md5Init(&md5);
    md5Update(&md5, secret, SslMasterSecretSize);
    md5Update(&md5, inner, sizeof inner);
    md5Final(out, &md5);
}

} // namespace

void deriveKeys(SslSession* session)
{
    for (int i = 0; i < 3; ++i)
        derivePiece(i, session->preMasterSecret, session->clientRandom, session->serverRandom,
                    session->masterSecret + 16 * i);
    uint8_t keyBlock[KeyBlockSize];
    // The key block takes the randoms in the other order.
    for (int i = 0; i < 4; ++i)
        derivePiece(i, session->masterSecret, session->serverRandom, session->clientRandom, keyBlock + 16 * i);
    memcpy(session->clientMacSecret, keyBlock, 16);
    memcpy(session->serverMacSecret, keyBlock + 16, 16);
    memcpy(session->clientWriteKey, keyBlock + 32, 16);
    memcpy(session->serverWriteKey, keyBlock + 48, 16);
    session->clientMacSecretLength = 16;
    session->serverMacSecretLength = 16;
    session->clientWriteKeyLength = 16;
    session->serverWriteKeyLength = 16;
    rc4SetKey(&session->writeCipher, session->clientWriteKey, 16);
    rc4SetKey(&session->readCipher, session->serverWriteKey, 16);
    volatile uint8_t* wiped = keyBlock;
    for (int i = 0; i < KeyBlockSize; ++i)
        wiped[i] = 0;
}

} // namespace orvan
