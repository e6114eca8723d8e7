// The server's RSA key out of its first certificate: a walk along the byte
// layout of an X.509 version 3 certificate with an rsaEncryption key, not a
// general decoder. It fails at the first byte that differs. Nothing else of
// the certificate is checked (no signature, chain, dates or names).
#include "secure/ssl_session.h"

#include "secure/sha256.h"

namespace orvan {

namespace {

constexpr uint32_t MaxCertificateLength = 65535;
constexpr uint32_t RsaAlgorithmIdentifierLength = 13;

int expectBytes(SslReader* reader, const uint8_t* expected, int count)
{
    for (int i = 0; i < count; ++i) {
        uint8_t byte = 0;
        if (!readBytes(reader, &byte, 1) || byte != expected[i])
            return 0;
    }
    return 1;
}

int skipBytes(SslReader* reader, uint32_t count)
{
    return count <= uint32_t(reader->length - reader->position) && readBytes(reader, nullptr, int(count));
}

int skipDerSequence(SslReader* reader)
{
    uint32_t length = 0;
    return readDerSequence(reader, &length) && skipBytes(reader, length);
}

// A DER INTEGER's header: 02, then a short length or 81..84 and that many
// length bytes. The content must lie within the reader.
int readDerIntegerLength(SslReader* reader, uint32_t* length)
{
    uint8_t tag = 0;
    uint32_t first = 0;
    if (!readBytes(reader, &tag, 1) || tag != 0x02 || !readBigEndian(1, reader, &first))
        return 0;
    *length = first;
    if (first >= 0x80 && (first > 0x84 || !readBigEndian(int(first - 0x80), reader, length)))
        return 0;
    return *length >= 1 && *length <= uint32_t(reader->length - reader->position);
}

// The subjectPublicKey BIT STRING: 03, a length in the forms that keys of
// 1024 to 4096 bits need (81 xx or 82 xx xx), and no unused bits.
int enterKeyBitString(SslReader* reader)
{
    uint8_t tag = 0;
    uint8_t form = 0;
    uint32_t length = 0;
    uint8_t unusedBits = 1;
    if (!readBytes(reader, &tag, 1) || tag != 0x03 || !readBytes(reader, &form, 1) || (form != 0x81 && form != 0x82) ||
        !readBigEndian(form - 0x80, reader, &length))
        return 0;
    return length >= 1 && length <= uint32_t(reader->length - reader->position) && readBytes(reader, &unusedBits, 1) &&
           unusedBits == 0;
}

SslStatus readRsaKey(SslReader* certificate, SslSession* session)
{
    static const uint8_t version3Field[] = {0xA0, 0x03, 0x02, 0x01};
    static const uint8_t rsaEncryption[] = {0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x01, 0x05, 0x00};
    uint32_t length = 0;
    uint8_t serialTag = 0;
    uint8_t serialLength = 0;
    // Certificate, TBSCertificate, the explicit version (a version-1
    // certificate has none and is refused), the serial number's short form.
    if (!readDerSequence(certificate, &length) || !readDerSequence(certificate, &length) ||
        !expectBytes(certificate, version3Field, sizeof version3Field) || !skipBytes(certificate, 1) ||
        !readBytes(certificate, &serialTag, 1) || serialTag != 0x02 || !readBytes(certificate, &serialLength, 1) ||
        serialLength >= 0x80 || !skipBytes(certificate, serialLength))
        return SslFailed;
    // Signature algorithm, issuer, validity, subject.
    for (int i = 0; i < 4; ++i) {
        if (!skipDerSequence(certificate))
            return SslFailed;
    }
    uint32_t modulusLength = 0;
    uint32_t exponentLength = 0;
    if (!readDerSequence(certificate, &length) || !readDerSequence(certificate, &length) ||
        length != RsaAlgorithmIdentifierLength || !expectBytes(certificate, rsaEncryption, sizeof rsaEncryption) ||
        !enterKeyBitString(certificate) || !readDerSequence(certificate, &length) ||
        !readDerIntegerLength(certificate, &modulusLength))
        return SslFailed;
    // A positive modulus with its top bit set starts with one 00 byte; what
    // follows is its exact length, 128 to 512 bytes for 1024 to 4096 bits.
    const uint8_t* modulus = certificate->bytes + certificate->position;
    modulusLength -= 1;
    if (modulus[0] != 0x00 || modulusLength < uint32_t(SslMinModulusBytes) ||
        modulusLength > uint32_t(SslMaxModulusBytes) || (modulus[1] & 0x80) == 0)
        return SslFailed;
    skipBytes(certificate, modulusLength + 1);
    if (!readDerIntegerLength(certificate, &exponentLength) || exponentLength > modulusLength)
        return SslFailed;
    const uint8_t* exponent = certificate->bytes + certificate->position;
    if (!bigFromBytes(&session->serverKey.modulus, modulus + 1, int(modulusLength)) ||
        !bigFromBytes(&session->serverKey.exponent, exponent, int(exponentLength)))
        return SslFailed;
    session->modulusLength = int(modulusLength);
    Sha256Context sha256;
    sha256Init(&sha256);
    sha256Update(&sha256, modulus + 1, modulusLength);
    sha256Final(session->modulusDigest, &sha256);
    return SslOk;
}

} // namespace

SslStatus readCertificateMessage(SslReader* message, SslSession* session)
{
    uint32_t listLength = 0;
    if (!readBigEndian(3, message, &listLength) || listLength != uint32_t(message->length - message->position) ||
        listLength == 0)
        return SslFailed;
    int first = 1;
    while (message->position < message->length) {
        uint32_t certificateLength = 0;
        if (!readBigEndian(3, message, &certificateLength) || certificateLength > MaxCertificateLength ||
            certificateLength > uint32_t(message->length - message->position))
            return SslFailed;
        // The server's own certificate comes first; the rest of the chain is
        // skipped by its lengths.
        if (first) {
            SslReader certificate = {message->bytes + message->position, int(certificateLength), 0};
            if (readRsaKey(&certificate, session) != SslOk)
                return SslFailed;
            first = 0;
        }
        message->position += int(certificateLength);
    }
    return SslOk;
}

} // namespace orvan
