// The record MAC of SSL 3.0 and the sequence numbers it covers.
#include "secure/ssl_session.h"

#include <cstring>

namespace orvan {

namespace {

// 48 pad bytes, the count that SSL 3.0 uses with MD5. pad1 goes into the inner hash of recordMac
// and pad2 into the outer one.
constexpr int MacPadLength = 48; // for MD5
const uint8_t pad1[MacPadLength] = {
    0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36,
    0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36,
    0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36,
};
const uint8_t pad2[MacPadLength] = {
    0x5C, 0x5C, 0x5C, 0x5C, 0x5C, 0x5C, 0x5C, 0x5C, 0x5C, 0x5C, 0x5C, 0x5C, 0x5C, 0x5C, 0x5C, 0x5C,
    0x5C, 0x5C, 0x5C, 0x5C, 0x5C, 0x5C, 0x5C, 0x5C, 0x5C, 0x5C, 0x5C, 0x5C, 0x5C, 0x5C, 0x5C, 0x5C,
    0x5C, 0x5C, 0x5C, 0x5C, 0x5C, 0x5C, 0x5C, 0x5C, 0x5C, 0x5C, 0x5C, 0x5C, 0x5C, 0x5C, 0x5C, 0x5C,
};

} // namespace

int incrementSequence(uint8_t sequence[8])
{
    // Byte 7 is the least significant. A byte that wraps to 0 carries into the byte before it, so
    // 00..00 FF becomes 00..01 00.
    for (int i = 7; i >= 0; --i) {
        if (++sequence[i] != 0)
            return 1;
    }
    // Every byte wrapped, so the counter is back at zero.
    return 0;
}

void recordMac(const uint8_t* secret, int secretLength, const uint8_t sequence[8], uint8_t type,
               const uint8_t* fragment, int length, uint8_t mac[SslMacSize])
{
    // Sequence (8 bytes), content type (1) and fragment length (2): the 11 bytes that tie the MAC
    // to this record's place and kind.
    uint8_t header[11];
    memcpy(header, sequence, 8);
    header[8] = type;
    putBigEndian(uint32_t(length), 2, header + 9);
    uint8_t inner[SslMacSize];
    Md5Context md5;
    md5Init(&md5);
    md5Update(&md5, secret, secretLength);
    md5Update(&md5, pad1, MacPadLength);
    md5Update(&md5, header, sizeof header);
    md5Update(&md5, fragment, length);
    md5Final(inner, &md5);
    // The outer pass starts empty and hashes the secret, pad2 and the 16-byte inner digest.
    md5Init(&md5);
    md5Update(&md5, secret, secretLength);
    md5Update(&md5, pad2, MacPadLength);
    md5Update(&md5, inner, SslMacSize);
    md5Final(mac, &md5);
}

int equalInConstantTime(const uint8_t* a, const uint8_t* b, int n)
{
    // Differences are ORed together and the loop never exits early, so every byte is compared
    // whatever the first mismatch.
    uint8_t difference = 0;
    for (int i = 0; i < n; ++i)
        difference |= uint8_t(a[i] ^ b[i]);
    return difference == 0;
}

} // namespace orvan
