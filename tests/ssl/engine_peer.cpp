/*
 * Acts as the server side of an SSL 3.0 handshake with RSA key exchange, RC4 encryption and MD5
 * MACs, for tests of the engine. It builds the server's first flight from a fixed server random
 * and a DER certificate for a fixed 1024-bit key; acceptClientFlight then decrypts the client's
 * pre-master secret with the matching private exponent, derives the master secret and key block,
 * and checks the ChangeCipherSpec and encrypted Finished. The transcript, master secret, MAC
 * secrets, RC4 states and sequence numbers live in the object, so calls must come in handshake
 * order: construct from the ClientHello record, send the first flight, accept the client flight
 * with the same messages, then finished, sealed and openClientRecord.
 */
#include "tests/ssl/engine_peer.h"

#include "secure/bignum.h"
#include "secure/md5.h"
#include "secure/sha1.h"

#include <cstring>
#include <stdexcept>

using namespace orvan;

namespace {

// Made once with openssl for these tests; nothing else uses them.
const char* const modulus1024Hex =
    "afc420e4498ae6f8d3efb3fbcc2cd4fba700857da583e591ca23a18ffce745be5eea4c66ddf4b220834e537e4af9f709793374883e7953a084525c10aeb5912af304fe28656b9da31e5f30cec90680fa7660fc0e3dbed7929e02683955a955acc5b95bf226ea9e37b15fa93476a2785ee3a0e28653de4b64cd0a37989b6057e1";
// Private exponent paired with modulus1024Hex; rsaPrivate uses it to undo the client's encryption.
const char* const privateExponent1024Hex =
    "19d3b9f9918ce58f9ea4d44fa59ad8d8f99b2c026075d71feb11fd458925faab948add1b2876324e70bcebabdd1c89de4c7ef11aac036bf4643d2de60da604648ae5d10bf54bf5fccd55bf32afa454e0245089b1ddb80b4dccdd0201f6f26f55448449ade0ab1213fe0deeb2441acfd152dc6c3e27833c6f99965fbe76f58001";
const char* const modulus2048Hex =
    "9ACBCDE380ACB0B70A8A413E54F0F5245D3041D887190B0B12F0FFED3C48906ACD7ED8B2562CF7D1118C4055B3260B5C5DE2E518B18D172C989EA944CB18273AF2F08EDC17341DC2679BBD06939253A58E969E0DE6903F4B189F975B2CC6303F71EDA548B6AA9716E7DA7452DB8E6E714BEE1644D959AF1F0905175EB79CD5F272250D15C165807586FBB82FF0A3ECA85B515C1C55F9B7D6331C80C2757C2794FDB8F7523565EDA06A06599A4585DA9F96ACDE4AB6F7BB7A44B4F3933E3273F4B62001644E4BA174AD5ECE7332B88114F9D33428C855A09248983428775DB17401B39A9C52B154847CA5BF0A020B5649C917C5D9CD7C1916738909E36BF072AD";

// Views a Bytes string's characters as unsigned bytes for the hash and RC4 calls.
const uint8_t* u8(const Bytes& bytes)
{
    return reinterpret_cast<const uint8_t*>(bytes.data());
}

Bytes md5(const Bytes& data)
{
    Md5Context context;
    md5Init(&context);
    md5Update(&context, u8(data), data.size());
    uint8_t digest[16];
    md5Final(digest, &context);
    return Bytes(reinterpret_cast<char*>(digest), 16);
}

Bytes sha1(const Bytes& data)
{
    Sha1Context context;
    sha1Reset(&context);
    sha1Input(&context, u8(data), data.size());
    uint8_t digest[20];
    sha1Result(&context, digest);
    return Bytes(reinterpret_cast<char*>(digest), 20);
}

Bytes bigEndian(uint64_t value, int size)
{
    // Writes value's low size bytes, most significant first: bigEndian(300, 2) gives 01 2C.
    Bytes out(size_t(size), '\0');
    for (int i = size - 1; i >= 0; --i, value >>= 8)
        out[size_t(i)] = char(value & 0xFF);
    return out;
}

// DER tag-length-value: lengths below 0x80 take one byte, below 0x100 the form 81 n, otherwise 82
// plus two bytes; 200 content bytes get 81 C8.
Bytes der(uint8_t tag, const Bytes& content)
{
    size_t n = content.size();
    Bytes header(1, char(tag));
    if (n < 0x80)
        header += char(n);
    else if (n < 0x100)
        header += Bytes("\x81", 1) + char(n);
    else
        header += Bytes("\x82", 1) + bigEndian(n, 2);
    return header + content;
}

// The SSL 3.0 derivation: MD5(secret | SHA-1(salt | secret | a | b)) pieces.
Bytes derive(const Bytes& secret, const Bytes& a, const Bytes& b, int pieces)
{
    Bytes out;
    // Piece i salts with the letter repeated i times, A, BB, CCC and so on, and each piece adds 16
    // bytes.
    for (int i = 1; i <= pieces; ++i)
        out += md5(secret + sha1(Bytes(size_t(i), char('A' + i - 1)) + secret + a + b));
    return out;
}

// Raises block to the private exponent modulo the 1024-bit modulus and returns the result
// left-padded to the modulus length; a failing power or an oversized result throws.
Bytes rsaPrivate(const Bytes& block)
{
    Bytes n = fromHex(modulus1024Hex), d = fromHex(privateExponent1024Hex);
    BigInt base, exponent, modulus, out;
    bigFromBytes(&base, u8(block), int(block.size()));
    bigFromBytes(&exponent, u8(d), int(d.size()));
    bigFromBytes(&modulus, u8(n), int(n.size()));
    if (!bigModExp(&base, &exponent, &modulus, &out))
        throw std::runtime_error("private operation failed");
    Bytes value(n.size(), '\0');
    if (!bigToFixedBytes(&out, reinterpret_cast<uint8_t*>(value.data()), value.size()))
        throw std::runtime_error("private result too long");
    return value;
}

} // namespace

Bytes fromHex(const char* hex)
{
    Bytes out;
    // Consumes two characters per byte and stops when fewer than two remain, so an odd last digit
    // is dropped; std::stoi throws on a pair that is not hex.
    for (size_t i = 0; hex[i] && hex[i + 1]; i += 2)
        out += char(std::stoi(std::string(hex + i, 2), nullptr, 16));
    return out;
}

Bytes handshakeMessage(uint8_t type, const Bytes& body)
{
    // Handshake type, 3-byte big-endian body length, then the body.
    return Bytes(1, char(type)) + bigEndian(body.size(), 3) + body;
}

Bytes record(uint8_t type, const Bytes& body)
{
    // Record type, the fixed version bytes 03 00, 2-byte big-endian length, then the body.
    return Bytes(1, char(type)) + Bytes("\x03\x00", 2) + bigEndian(body.size(), 2) + body;
}

const Bytes& testModulus1024()
{
    // Decoded once, on the first call.
    static const Bytes modulus = fromHex(modulus1024Hex);
    return modulus;
}

const Bytes& testModulus2048()
{
    static const Bytes modulus = fromHex(modulus2048Hex);
    return modulus;
}

Bytes certificate(const Bytes& modulus, const Bytes& exponent, const CertificateShape& shape)
{
    // rsaOid chooses between the two algorithm identifiers of the public key;
    // algorithmIdentifierExtra appends that many zero bytes after its null parameters.
    Bytes oid = shape.rsaOid ? fromHex("2A864886F70D010101") : fromHex("2A864886F70D010105");
    Bytes algorithm = der(0x30, der(0x06, oid) + Bytes("\x05\x00", 2) + Bytes(size_t(shape.algorithmIdentifierExtra), '\0'));
    // A zero byte before the modulus keeps the INTEGER positive when the modulus's top bit is set.
    Bytes key = der(0x30, der(0x02, Bytes(1, '\0') + modulus) + der(0x02, exponent));
    Bytes bits = Bytes(1, '\0') + key;
    // With shortBitStringLength the length is a single byte holding only the low seven bits of the
    // real size; for the 1024-bit key with exponent 010001 the content is 141 bytes, written as
    // 13.
    Bytes bitString = shape.shortBitStringLength ? Bytes(1, 0x03) + char(bits.size() & 0x7F) + bits : der(0x03, bits);
    Bytes name = der(0x30, der(0x31, der(0x30, der(0x06, fromHex("550403")) + der(0x0C, "127.0.0.1"))));
    Bytes validity = der(0x30, der(0x17, "260101000000Z") + der(0x17, "270101000000Z"));
    Bytes signatureAlgorithm = der(0x30, der(0x06, fromHex("2A864886F70D01010B")) + Bytes("\x05\x00", 2));
    // shape.version3 puts a fixed prefix ahead of the serial number.
    Bytes tbs = (shape.version3 ? fromHex("A003020102") : Bytes()) + der(0x02, fromHex("0102030405")) +
                signatureAlgorithm + name + validity + name + der(0x30, algorithm + bitString);
    // The outer signature is 65 bytes of 0x11, not computed over tbs.
    return der(0x30, der(0x30, tbs) + signatureAlgorithm + der(0x03, Bytes(65, '\x11')));
}

EnginePeer::EnginePeer(const Bytes& clientHelloRecord)
{
    // Drops the 5-byte record header, keeping the ClientHello handshake message for the
    // transcript.
    clientHelloMessage = clientHelloRecord.substr(5);
    // Offset 11 is past the 5-byte record header, the 4-byte handshake header and the 2 version
    // bytes, where the 32-byte client random starts.
    clientRandom = clientHelloRecord.substr(11, 32);
    serverRandom = Bytes(32, '\0');
    // Fixed server random A0, A1, ... BF, so the derived keys depend only on the client's bytes.
    for (int i = 0; i < 32; ++i)
        serverRandom[size_t(i)] = char(0xA0 + i);
}

Bytes EnginePeer::serverHello(uint16_t suite, uint8_t compression) const
{
    // Version, random, a 4-byte session id "sess", the 2-byte suite and the compression method.
    return handshakeMessage(2, Bytes("\x03\x00", 2) + serverRandom + Bytes(1, 4) + "sess" + bigEndian(suite, 2) +
                                   Bytes(1, char(compression)));
}

Bytes EnginePeer::certificateMessage(const std::vector<Bytes>& certificates) const
{
    Bytes list;
    for (const Bytes& one : certificates)
        list += bigEndian(one.size(), 3) + one;
    return handshakeMessage(11, bigEndian(list.size(), 3) + list);
}

Bytes EnginePeer::certificateMessage() const
{
    return certificateMessage({certificate(testModulus1024(), fromHex("010001"))});
}

Bytes EnginePeer::serverHelloDone() const
{
    return handshakeMessage(14, Bytes());
}

Bytes EnginePeer::firstFlight(bool oneRecord) const
{
    Bytes hello = serverHello(), certificates = certificateMessage(), done = serverHelloDone();
    // One record holding all three handshake messages, or one record each; the handshake bytes are
    // the same either way.
    if (oneRecord)
        return record(22, hello + certificates + done);
    return record(22, hello) + record(22, certificates) + record(22, done);
}

std::string EnginePeer::acceptClientFlight(const Bytes& flight, const Bytes& firstFlightMessages)
{
    const size_t k = testModulus1024().size();
    // The flight must be exactly 9 bytes of record and handshake header, k encrypted bytes, a
    // 6-byte ChangeCipherSpec record and a 61-byte Finished record (5 header, 40 message, 16 MAC);
    // for k 128 that is 204 bytes.
    if (flight.size() != 9 + k + 6 + 61)
        return "flight of " + std::to_string(flight.size()) + " bytes";
    if (flight.compare(0, 9, fromHex("1603000084") + fromHex("10000080")) != 0)
        return "ClientKeyExchange header";
    Bytes block = rsaPrivate(flight.substr(9, k));
    // The first zero after index 1 must sit at k - 49, so every padding byte is non-zero and
    // exactly 48 pre-master bytes follow; for k 128 the separator is at 79.
    if (block[0] != 0 || block[1] != 2 || block[k - 49] != 0 || block.find('\0', 2) != k - 49)
        return "PKCS#1 block";
    Bytes preMaster = block.substr(k - 48);
    if (preMaster.compare(0, 2, "\x03\x00", 2) != 0)
        return "pre-master version";
    // The ClientKeyExchange handshake message without its record header, as it enters the
    // transcript.
    Bytes keyExchange = flight.substr(5, 4 + k);
    // The same six bytes changeCipherSpec() builds.
    if (flight.compare(9 + k, 6, fromHex("140300000101")) != 0)
        return "ChangeCipherSpec";
    // firstFlightMessages must be the handshake messages the server sent, in order and without
    // record headers.
    transcript = clientHelloMessage + firstFlightMessages + keyExchange;
    // A 48-byte master from three pieces, then 64 key bytes from four pieces with the randoms
    // swapped, split into four 16-byte secrets.
    master = derive(preMaster, clientRandom, serverRandom, 3);
    Bytes keys = derive(master, serverRandom, clientRandom, 4);
    memcpy(clientMac, keys.data(), 16);
    memcpy(serverMac, keys.data() + 16, 16);
    memcpy(clientKey, keys.data() + 32, 16);
    memcpy(serverKey, keys.data() + 48, 16);
    rc4SetKey(&readState, clientKey, 16);
    rc4SetKey(&writeState, serverKey, 16);

    Bytes finishedRecord = flight.substr(9 + k + 6);
    if (finishedRecord.compare(0, 5, fromHex("1603000038")) != 0)
        return "Finished record header";
    Bytes body = finishedRecord.substr(5);
    // Decrypting advances readState, so openClientRecord must come after this call to stay in step
    // with the client's stream.
    rc4Crypt(&readState, u8(body), reinterpret_cast<uint8_t*>(body.data()), long(body.size()));
    Bytes expected = handshakeMessage(20, finishedBody("CLNT"));
    if (body.substr(0, 40) != expected)
        return "client Finished";
    uint8_t mac[16];
    // The MAC covers the decrypted message and uses readSequence, which writeMac advances.
    writeMac(clientMac, &readSequence, 22, expected, mac);
    if (body.compare(40, 16, reinterpret_cast<char*>(mac), 16) != 0)
        return "client Finished MAC";
    // The client Finished joins the transcript so the server Finished covers it.
    transcript += expected;
    return "";
}

Bytes EnginePeer::changeCipherSpec() const
{
    return record(20, Bytes(1, 1));
}

Bytes EnginePeer::finished(bool flip)
{
    Bytes message = handshakeMessage(20, finishedBody("SRVR"));
    // Byte 10 is byte 6 of the body, inside the MD5 part, so one bit of that hash changes.
    if (flip)
        message[10] = char(message[10] ^ 1);
    return sealed(22, message);
}

Bytes EnginePeer::sealed(uint8_t type, const Bytes& plain)
{
    uint8_t mac[16];
    // MAC over the plain text first, then RC4 over text and MAC; each call advances writeSequence
    // and writeState.
    writeMac(serverMac, &writeSequence, type, plain, mac);
    Bytes body = plain + Bytes(reinterpret_cast<char*>(mac), 16);
    rc4Crypt(&writeState, u8(body), reinterpret_cast<uint8_t*>(body.data()), long(body.size()));
    return record(type, body);
}

bool EnginePeer::openClientRecord(const Bytes& sealedRecord, Bytes* plain)
{
    // At least 21 bytes, a 5-byte header and a 16-byte MAC, and only records of type 23 are
    // accepted.
    if (sealedRecord.size() < 21 || sealedRecord[0] != 23)
        return false;
    Bytes body = sealedRecord.substr(5);
    rc4Crypt(&readState, u8(body), reinterpret_cast<uint8_t*>(body.data()), long(body.size()));
    *plain = body.substr(0, body.size() - 16);
    uint8_t mac[16];
    writeMac(clientMac, &readSequence, 23, *plain, mac);
    return body.compare(body.size() - 16, 16, reinterpret_cast<char*>(mac), 16) == 0;
}

void EnginePeer::writeMac(const uint8_t* secret, uint64_t* sequence, uint8_t type, const Bytes& plain,
                          uint8_t mac[16]) const
{
    Bytes key(reinterpret_cast<const char*>(secret), 16);
    // MD5 of the secret, 48 bytes of 0x36, the 8-byte sequence number, type, 2-byte length and
    // data, then MD5 of the secret, 48 bytes of 0x5C and that hash; the sequence is incremented
    // after use.
    Bytes inner = md5(key + Bytes(48, 0x36) + bigEndian((*sequence)++, 8) + Bytes(1, char(type)) +
                      bigEndian(plain.size(), 2) + plain);
    Bytes outer = md5(key + Bytes(48, 0x5C) + inner);
    memcpy(mac, outer.data(), 16);
}

Bytes EnginePeer::finishedBody(const char* sender) const
{
    Bytes label(sender, 4);
    // The MD5 part pads with 48 bytes and the SHA-1 part with 40, hashing the transcript so far,
    // the 4-byte sender label and the master.
    Bytes md5Part = md5(master + Bytes(48, 0x5C) + md5(transcript + label + master + Bytes(48, 0x36)));
    Bytes shaPart = sha1(master + Bytes(40, 0x5C) + sha1(transcript + label + master + Bytes(40, 0x36)));
    return md5Part + shaPart;
}
