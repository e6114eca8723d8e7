// Writes the fixed oracle vectors that secure_vector_tests checks in every
// build (the Windows one has no OpenSSL to ask):
//   secure_vector_maker > tests/secure/data/oracle_vectors.txt
// One record per line, fields in hex, "-" for an empty field:
//   modexp BASE EXPONENT MODULUS RESULT
//   divide DIVIDEND DIVISOR QUOTIENT REMAINDER
//   multiply A B PRODUCT
//   sha256 MESSAGE DIGEST
//   encrypt MODULUS EXPONENT PADDING MESSAGE CIPHER   (PADDING: the random bytes used)
//   verify MODULUS EXPONENT DIGEST SIGNATURE EXPECTED(0/1) NAME
#include "tests/secure/hex.h"
#include "tests/secure/openssl_oracle.h"

#include <cstdio>

using namespace orvan;

namespace {

// Fixed seed, so every size, number and padding byte drawn from it repeats from run to run.
std::mt19937_64 generator(424242);

// Inclusive range: uniform(1, 4) is 1 plus generator() mod 4, giving 1 to 4.
size_t uniform(size_t low, size_t high)
{
    return low + size_t(generator() % (high - low + 1));
}

// A zero leading byte is replaced by 0x80 so the number really has length bytes and its hex field
// has no leading zeros.
std::vector<uint8_t> number(size_t length)
{
    std::vector<uint8_t> bytes = randomBytes(generator, length);
    if (length > 0 && bytes[0] == 0)
        bytes[0] = 0x80;
    return bytes;
}

std::string field(const std::vector<uint8_t>& bytes)
{
    // Empty fields are written as -, which the reader turns back into an empty string.
    return bytes.empty() ? "-" : toHex(bytes);
}

// Left-pads with zero bytes up to length; bytes must not be longer than length.
std::vector<uint8_t> padded(const std::vector<uint8_t>& bytes, size_t length)
{
    std::vector<uint8_t> out(length - bytes.size(), 0);
    out.insert(out.end(), bytes.begin(), bytes.end());
    return out;
}

void line(const std::string& text)
{
    std::printf("%s\n", text.c_str());
}

} // namespace

int main()
{
    for (int i = 0; i < 30; ++i) {
        // The first four cases use the largest modulus; the rest take 1 to 4 * BigModulusWords
        // bytes.
        size_t modulusBytes = i < 4 ? 4 * BigModulusWords : uniform(1, 4 * BigModulusWords);
        std::vector<uint8_t> modulus = number(modulusBytes);
        // Setting the low bit of the last, least significant byte makes the modulus odd.
        modulus.back() |= 1;
        // The base can be up to four bytes longer than the modulus, so reduction of a large base
        // is recorded too.
        std::vector<uint8_t> base = number(uniform(1, modulusBytes + 4));
        // Every sixth case (i 0, 6, 12, ...) has an exponent as long as the modulus; the others
        // use 1 to 4 bytes.
        std::vector<uint8_t> exponent = number(i % 6 == 0 ? uniform(1, modulusBytes) : uniform(1, 4));
        line("modexp " + field(base) + " " + field(exponent) + " " + field(modulus) + " "
             + field(opensslModExp(base, exponent, modulus)));
    }
    for (int i = 0; i < 40; ++i) {
        std::vector<uint8_t> divisor = number(uniform(1, 4 * BigIntWords));
        // For every third case the divisor's leading byte becomes 1.
        if (i % 3 == 0)
            divisor[0] = 1;
        std::vector<uint8_t> dividend = number(uniform(1, 4 * BigIntWords)), q, r;
        opensslDivide(dividend, divisor, &q, &r);
        line("divide " + field(dividend) + " " + field(divisor) + " " + field(q) + " " + field(r));
    }
    for (int i = 0; i < 20; ++i) {
        std::vector<uint8_t> a = number(uniform(1, 4 * BigIntWords)), b = number(uniform(1, 4 * BigIntWords));
        line("multiply " + field(a) + " " + field(b) + " " + field(opensslMultiply(a, b)));
    }
    for (int i = 0; i < 24; ++i) {
        // The first 16 messages hold 0 to 200 bytes, the last 8 hold 200 to 5000.
        std::vector<uint8_t> message = randomBytes(generator, i < 16 ? uniform(0, 200) : uniform(200, 5000));
        line("sha256 " + field(message) + " " + field(opensslSha256(message)));
    }
    for (int bits : {1024, 2048, 3072, 4096}) {
        for (unsigned long e : {3ul, 65537ul}) {
            OpensslKey key(bits, e);
            const size_t k = key.size();
            // 48 bytes and the longest message k - 11 allows.
            for (size_t length : {size_t(48), k - 11}) {
                std::vector<uint8_t> message = randomBytes(generator, length);
                std::vector<uint8_t> padding(k - 3 - length);
                for (uint8_t& byte : padding)
                    byte = uint8_t(1 + generator() % 255);
                std::vector<uint8_t> block = {0x00, 0x02};
                block.insert(block.end(), padding.begin(), padding.end());
                block.push_back(0x00);
                block.insert(block.end(), message.begin(), message.end());
                // The modular power drops leading zero bytes; padding it back to k keeps the
                // cipher field as long as the modulus.
                std::vector<uint8_t> cipher = padded(opensslModExp(block, key.exponent(), key.modulus()), k);
                std::vector<uint8_t> back;
                if (!key.decrypt(cipher, &back) || back != message)
                    return 1; // the vector itself must be a real encryption
                line("encrypt " + field(key.modulus()) + " " + field(key.exponent()) + " " + field(padding) + " "
                     + field(message) + " " + field(cipher));
            }
        }
    }
    std::vector<uint8_t> message = randomBytes(generator, 3000);
    std::vector<uint8_t> digest = opensslSha256(message);
    std::vector<uint8_t> otherDigest = digest;
    // Flipping the low bit of byte 7 gives a digest that the same signature must not match.
    otherDigest[7] ^= 1;
    OpensslKey other(2048, 65537);
    for (int bits : {1024, 2048, 3072, 4096}) {
        OpensslKey key(bits, 65537);
        const std::string keyFields = field(key.modulus()) + " " + field(key.exponent()) + " ";
        const std::string size = std::to_string(bits) + "-bit";
        std::vector<uint8_t> signature = key.signSha256(message);
        // The 1024-bit signature is genuine but is recorded with expected result 0.
        if (bits == 1024) {
            line("verify " + keyFields + field(digest) + " " + field(signature) + " 0 " + size + "-key-refused");
            continue;
        }
        line("verify " + keyFields + field(digest) + " " + field(signature) + " 1 " + size + "-valid");
        line("verify " + keyFields + field(otherDigest) + " " + field(signature) + " 0 " + size + "-altered-file");
        std::vector<uint8_t> flipped = signature;
        // One bit flipped in the byte a third of the way in.
        flipped[flipped.size() / 3] ^= 0x10;
        line("verify " + keyFields + field(digest) + " " + field(flipped) + " 0 " + size + "-altered-signature");
        if (bits == 2048)
            line("verify " + keyFields + field(digest) + " " + field(other.signSha256(message)) + " 0 " + size
                 + "-other-key");
        std::vector<uint8_t> truncated(signature.begin(), signature.end() - 1);
        line("verify " + keyFields + field(digest) + " " + field(truncated) + " 0 " + size + "-truncated");
        std::vector<uint8_t> trailing = fromHex("0001");
        // Lengths add up to k: 2 header bytes and k - 55 bytes of 0xFF make k - 53, then the
        // separator, the 19 info bytes, the 32-byte digest and the extra zero; for k 256 that is
        // 201 bytes of 0xFF.
        trailing.resize(key.size() - 53, 0xFF);
        trailing.push_back(0x00);
        std::vector<uint8_t> info = fromHex("3031300d060960864801650304020105000420");
        trailing.insert(trailing.end(), info.begin(), info.end());
        trailing.insert(trailing.end(), digest.begin(), digest.end());
        trailing.push_back(0x00); // DigestInfo with a trailing byte, padding one shorter
        // rawPrivate is applied to the hand-built block, so the signature really carries the extra
        // byte and must still be refused.
        line("verify " + keyFields + field(digest) + " " + field(key.rawPrivate(trailing)) + " 0 " + size
             + "-trailing-byte");
    }
    return 0;
}
