/*
 * Checks the RC4 routines against published keystream samples and for consistency with themselves.
 * keystreamInPieces keys a state with 01 02 .. of a given length and encrypts a zero buffer in
 * calls cut at chosen offsets, so the buffer ends up holding the keystream. expectSamples compares
 * 16-byte windows of that buffer with the RFC 6229 vectors. The tests require that cutting the
 * stream anywhere, including zero-length calls, gives the same bytes, that two states keyed alike
 * undo each other, and that empty keys and non-positive lengths change nothing.
 */
#include "secure/rc4.h"
#include "tests/secure/hex.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace orvan;

namespace {

// One 16-byte window of keystream: where it starts and its bytes written as 32 hex digits.
struct KeystreamSample {
    size_t offset;
    const char* bytes;
};

struct KeyVectors {
    size_t keyLength; // the key is 01 02 03 ... of this length
    // Windows at fixed offsets into the stream, compared in order.
    std::vector<KeystreamSample> samples;
};

// RFC 6229, section 2: keystream samples for the keys 0x0102.. of 40 to 256
// bits.
const std::vector<KeyVectors> rfc6229 = {
    {5, {
        {0, "b2396305f03dc027ccc3524a0a1118a8"},
        {16, "6982944f18fc82d589c403a47a0d0919"},
        {240, "28cb1132c96ce286421dcaadb8b69eae"},
        {256, "1cfcf62b03eddb641d77dfcf7f8d8c93"},
        {496, "42b7d0cdd918a8a33dd51781c81f4041"},
        {512, "6459844432a7da923cfb3eb4980661f6"},
        {752, "ec10327bde2beefd18f9277680457e22"},
        {1008, "45129048e6a0ed0b56b490338f078da5"},
        {1520, "3294f744d8f9790507e70f62e5bbceea"},
        {2032, "1eb14a0c13b3bf47fa2a0ba93ad45b8b"},
        {3056, "f2e30f9bd102ecbf75aaade9bc35c43c"},
        {4080, "068326a2118416d21f9d04b2cd1ca050"},
    }},
    {7, {
        {0, "293f02d47f37c9b633f2af5285feb46b"},
        {16, "e620f1390d19bd84e2e0fd752031afc1"},
        {240, "914f02531c9218810df60f67e338154c"},
        {256, "d0fdb583073ce85ab83917740ec011d5"},
        {496, "75f81411e871cffa70b90c74c592e454"},
        {512, "0bb87202938dad609e87a5a1b079e5e4"},
        {752, "c2911246b612e7e7b903dfeda1dad866"},
        {1008, "f3b9a7e3b297bf9ad804512f9063eff1"},
        {1520, "d2aa902bd42d0d7cfd340cd45810529f"},
        {2032, "f4332fd31a079396ee3cee3f2a4ff049"},
        {3056, "adfd3868b8e51485d5e610017e3dd609"},
        {4080, "f3172ceffc3b3d997c85ccd5af1a950c"},
    }},
    {8, {
        {0, "97ab8a1bf0afb96132f2f67258da15a8"},
        {16, "8263efdb45c4a18684ef87e6b19e5b09"},
        {240, "9636ebc9841926f4f7d1f362bddf6e18"},
        {256, "d0a990ff2c05fef5b90373c9ff4b870a"},
        {496, "73239f1db7f41d80b643c0c52518ec63"},
        {512, "163b319923a6bdb4527c626126703c0f"},
        {752, "49d6c8af0f97144a87df21d91472f966"},
        {1008, "273c9c4b27f322e4e716ef53a47de7a4"},
        {1520, "1fe8986713f07c3d9ae1c163ff8cf9d3"},
        {2032, "0a0127abb44484b9fbef5abcae1b579f"},
        {3056, "26b51ea37df8e1d6f76fc3b66a7429b3"},
        {4080, "d5fa5a3469d29aaaf83d23589db8c85b"},
    }},
    {10, {
        {0, "ede3b04643e586cc907dc21851709902"},
        {16, "03516ba78f413beb223aa5d4d2df6711"},
        {240, "3cfd6cb58ee0fdde640176ad0000044d"},
        {256, "48532b21fb6079c9114c0ffd9c04a1ad"},
        {496, "3e8cea98017109979084b1ef92f99d86"},
        {512, "e20fb49bdb337ee48b8d8dc0f4afeffe"},
        {752, "5c2521eacd7966f15e056544bea0d315"},
        {1008, "a64f70af88ae56b6f87581c0e23e6b08"},
        {1520, "bdae85924b3cb1d0a2e33a30c6d79599"},
        {2032, "b55a0a5b51a12a8be34899c3e047511a"},
        {3056, "552225ed1177f44584ac8cfa6c4eb5fc"},
        {4080, "1f135ed14ce60a91369d2322bef25e3c"},
    }},
    {16, {
        {0, "9ac7cc9a609d1ef7b2932899cde41b97"},
        {16, "5248c4959014126a6e8a84f11d1a9e1c"},
        {240, "065902e4b620f6cc36c8589f66432f2b"},
        {256, "d39d566bc6bce3010768151549f3873f"},
        {496, "b6d1e6c4a5e4771cad79538df295fb11"},
        {512, "c68c1d5c559a974123df1dbc52a43b89"},
        {752, "c5ecf88de897fd57fed301701b82a259"},
        {1008, "e7a72574f8782ae26aabcf9ebcd66065"},
        {1520, "b40110c4190b5622a96116b0017ed297"},
        {2032, "d03d1bc03cd33d70dff9fa5d71963ebd"},
        {3056, "fabeb76028ade2d0e48722e46c4615a3"},
        {4080, "ff38265c1642c1abe8d3c2fe5e572bf8"},
    }},
    {24, {
        {0, "0595e57fe5f0bb3c706edac8a4b2db11"},
        {16, "dfde31344a1af769c74f070aee9e2326"},
        {240, "b06b9b1e195d13d8f4a7995c4553ac05"},
        {256, "6bd2378ec341c9a42f37ba79f88a32ff"},
        {496, "e70bce1df7645adb5d2c4130215c3522"},
        {512, "9a5730c7fcb4c9af51ffda89c7f1ad22"},
        {752, "0485055fd4f6f0d963ef5ab9a5476982"},
        {1008, "2753cc83988afa3e1688a1d3b42c9a02"},
        {1520, "96c248610aadedfeaf8978c03de8205a"},
        {2032, "bdf0e6c3cca5b5b9d533b69c56ada120"},
        {3056, "6866397e95c140534f94263421006e40"},
        {4080, "29a0b8aed54a132324c62e423f54b4c8"},
    }},
    {32, {
        {0, "eaa6bd25880bf93d3f5d1e4ca2611d91"},
        {16, "cfa45c9f7e714b54bdfa80027cb14380"},
        {240, "114ae344ded71b35f2e60febad727fd8"},
        {256, "02e1e7056b0f623900496422943e97b6"},
        {496, "91cb93c787964e10d9527d999c6f936b"},
        {512, "49b18b42f8e8367cbeb5ef104ba1c7cd"},
        {752, "87084b3ba700bade955610672745b374"},
        {1008, "c799b596738f6b018c76c74b1759bd90"},
        {1520, "40f250b26d1f096a4afd4c340a588815"},
        {2032, "f656abccf88dd827027b2ce917d464ec"},
        {3056, "8aed95ee5b0dcbfbef4eb21d3a3f52f9"},
        {4080, "a13a7c79c7e119b5ab0296ab28c300b9"},
    }},
};

// E.g. length 5 gives 01 02 03 04 05.
std::vector<uint8_t> keyOfLength(size_t length)
{
    std::vector<uint8_t> key;
    for (size_t i = 0; i < length; ++i)
        key.push_back(uint8_t(i + 1));
    return key;
}

// Covers the last sample, which starts at 4080 and reads 16 bytes.
const size_t keystreamLength = 4096 + 16;

// The keystream (zeros encrypted) produced in pieces cut at `cuts`.
std::vector<uint8_t> keystreamInPieces(size_t keyLength, const std::vector<size_t>& cuts)
{
    std::vector<uint8_t> key = keyOfLength(keyLength);
    Rc4State state;
    rc4SetKey(&state, key.data(), key.size());
    std::vector<uint8_t> stream(keystreamLength, 0);
    size_t start = 0;
    // cuts must be ascending offsets no greater than keystreamLength. Each call covers the bytes
    // from the previous cut up to this one, so a cut at 0 or a repeated cut makes a zero-length
    // call.
    for (size_t cut : cuts) {
        // Input and output are the same buffer: zeros go in and keystream comes out.
        rc4Crypt(&state, stream.data() + start, stream.data() + start, long(cut - start));
        start = cut;
    }
    // The final call takes whatever follows the last cut. It is empty when that cut equals
    // keystreamLength, and with no cuts the whole buffer goes in one call.
    rc4Crypt(&state, stream.data() + start, stream.data() + start, long(stream.size() - start));
    return stream;
}

void expectSamples(const KeyVectors& vectors, const std::vector<uint8_t>& stream, const char* how)
{
    // ASSERT_EQ stops this helper, not the calling test, at the first mismatch. The message names
    // the key size, the offset and how the stream was cut.
    for (const KeystreamSample& sample : vectors.samples)
        ASSERT_EQ(toHex(stream.data() + sample.offset, 16), sample.bytes)
            << vectors.keyLength * 8 << "-bit key, offset " << sample.offset << ", " << how;
}

} // namespace

TEST(Rc4, Rfc6229KeystreamWholeBytewiseAndSplitAtEveryOffset)
{
    for (const KeyVectors& vectors : rfc6229) {
        expectSamples(vectors, keystreamInPieces(vectors.keyLength, {}), "whole");
        std::vector<size_t> everyByte;
        // Cuts at every offset from 1 to keystreamLength - 1 make each call exactly one byte long.
        for (size_t i = 1; i < keystreamLength; ++i)
            everyByte.push_back(i);
        expectSamples(vectors, keystreamInPieces(vectors.keyLength, everyByte), "byte by byte");
    }
    // Every split offset, for one key (each is a full 4 KiB run).
    const KeyVectors& vectors = rfc6229.front();
    // cut runs from 0 to keystreamLength inclusive, so zero-length calls at both ends are
    // exercised; that is 4113 full keystream runs.
    for (size_t cut = 0; cut <= keystreamLength; ++cut)
        expectSamples(vectors, keystreamInPieces(vectors.keyLength, {cut}), "split");
}

TEST(Rc4, TwoStatesKeyedAlikeGiveBackTheInputAcrossCallsAndCopies)
{
    const uint8_t key[] = {0x0b, 0xad, 0xf0, 0x0d, 0x42};
    std::vector<uint8_t> message(1000);
    // Bytes i x 7 + 3, truncated to 8 bits, give a fixed pattern that is not constant.
    for (size_t i = 0; i < message.size(); ++i)
        message[i] = uint8_t(i * 7 + 3);
    Rc4State sender, receiver;
    rc4SetKey(&sender, key, sizeof(key));
    rc4SetKey(&receiver, key, sizeof(key));
    std::vector<uint8_t> cipher(message.size()), back(message.size());
    // The sender splits at 333 and the receiver at 17, in place. The keystream must not depend on
    // where calls are cut, so decryption still lines up with encryption.
    rc4Crypt(&sender, message.data(), cipher.data(), 333);
    rc4Crypt(&sender, message.data() + 333, cipher.data() + 333, long(message.size() - 333));
    // Fails if rc4Crypt leaves the data unchanged.
    EXPECT_NE(cipher, message);
    back = cipher;
    rc4Crypt(&receiver, back.data(), back.data(), 17); // in place
    rc4Crypt(&receiver, back.data() + 17, back.data() + 17, long(back.size() - 17));
    EXPECT_EQ(back, message);
}

TEST(Rc4, EmptyKeyAndNonPositiveLengthsLeaveTheStateAlone)
{
    const uint8_t key[] = {1, 2, 3, 4, 5};
    Rc4State state, before;
    rc4SetKey(&state, key, sizeof(key));
    uint8_t byte = 0;
    // One byte is processed first, so the snapshot is a state already advanced past keying.
    rc4Crypt(&state, &byte, &byte, 1);
    std::memcpy(&before, &state, sizeof(state));

    // A null key, a zero key length and lengths 0 and -4 must all be ignored. The whole struct is
    // then compared byte for byte with the snapshot.
    rc4SetKey(&state, nullptr, 5);
    rc4SetKey(&state, key, 0);
    uint8_t buffer[4] = {9, 9, 9, 9};
    rc4Crypt(&state, buffer, buffer, 0);
    rc4Crypt(&state, buffer, buffer, -4);
    EXPECT_EQ(std::memcmp(&state, &before, sizeof(state)), 0);
    // The buffer itself must also stay untouched.
    EXPECT_EQ(buffer[0], 9);
}
