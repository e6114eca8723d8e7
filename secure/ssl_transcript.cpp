// The handshake transcript and the Finished messages computed over it.
#include "secure/ssl_session.h"

#include <cstring>

namespace orvan {

namespace {

// SSL 3.0 pads: 48 bytes with MD5 and 40 with SHA-1.
constexpr int Md5PadLength = 48;
constexpr int Sha1PadLength = 40;

void fill(uint8_t* bytes, uint8_t value, int count)
{
    memset(bytes, value, size_t(count));
}

} // namespace

void addToTranscript(SslSession* session, const uint8_t* bytes, int length)
{
    md5Update(&session->handshakeMd5, bytes, length);
    sha1Input(&session->handshakeSha1, bytes, length);
}

void computeFinished(const SslSession* session, const char sender[4], uint8_t finished[SslFinishedSize])
{
    // The four sender bytes are hashed as they are, with no terminator.
    const auto* label = reinterpret_cast<const uint8_t*>(sender);
    uint8_t pad[Md5PadLength];
    uint8_t inner[20];

    // Copies: the running hashes go on for the other side's Finished.
    Md5Context md5 = session->handshakeMd5;
    // The inner MD5 continues the transcript with the sender, the master secret and 48 bytes of
    // 0x36.
    fill(pad, 0x36, Md5PadLength);
    md5Update(&md5, label, 4);
    md5Update(&md5, session->masterSecret, SslMasterSecretSize);
    md5Update(&md5, pad, Md5PadLength);
    md5Final(inner, &md5);
    // The outer MD5 starts empty: master secret, 48 bytes of 0x5C, then the 16-byte inner digest.
    md5Init(&md5);
    fill(pad, 0x5C, Md5PadLength);
    md5Update(&md5, session->masterSecret, SslMasterSecretSize);
    md5Update(&md5, pad, Md5PadLength);
    md5Update(&md5, inner, 16);
    md5Final(finished, &md5);

    // The same construction over SHA-1 with 40-byte pads. Its 20 bytes follow the 16 MD5 bytes, 36
    // in all.
    Sha1Context sha1 = session->handshakeSha1;
    fill(pad, 0x36, Sha1PadLength);
    sha1Input(&sha1, label, 4);
    sha1Input(&sha1, session->masterSecret, SslMasterSecretSize);
    sha1Input(&sha1, pad, Sha1PadLength);
    sha1Result(&sha1, inner);
    // Reset so the outer SHA-1 pass hashes only the master secret, the pad and the inner digest.
    sha1Reset(&sha1);
    fill(pad, 0x5C, Sha1PadLength);
    sha1Input(&sha1, session->masterSecret, SslMasterSecretSize);
    sha1Input(&sha1, pad, Sha1PadLength);
    sha1Input(&sha1, inner, 20);
    sha1Result(&sha1, finished + 16);
}

} // namespace orvan
