// Throughput of the digests and RC4 on 8 KiB blocks, and public RSA
// operations per second, for bench/crypto.sh to set beside `openssl speed`.
//   crypto_bench [SECONDS_PER_FIGURE]
// Prints one line per figure: "md5 BYTES_PER_SECOND", ..., "rsa2048 OPS_PER_SECOND".
#include "core/clock.h"
#include "secure/bignum.h"
#include "secure/md5.h"
#include "secure/rc4.h"
#include "secure/rsa.h"
#include "secure/sha1.h"
#include "secure/sha256.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace orvan;

namespace {

double seconds = 2.0;

// Runs `step` in rounds until the time is up; returns calls per second of
// this process's processor time (as `openssl speed` counts), so other
// programs on a shared machine do not lower the figure.
template <typename Step>
double rate(Step step)
{
    step(); // warm caches and the one-time processor check
    long calls = 0;
    const double start = processorSeconds();
    double elapsed = 0;
    do {
        for (int i = 0; i < 16; ++i)
            step();
        calls += 16;
        elapsed = processorSeconds() - start;
    } while (elapsed < seconds);
    return double(calls) / elapsed;
}

volatile uint8_t sink;

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1)
        seconds = std::atof(argv[1]);
    std::vector<uint8_t> block(8192);
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = uint8_t(i * 31 + 7);
    const double blockBytes = double(block.size());

    // Each figure hashes one 8 KiB block per call, start to digest, as
    // `openssl speed -bytes 8192` does.
    std::printf("md5 %.0f\n", blockBytes * rate([&] {
        Md5Context context;
        uint8_t digest[16];
        md5Init(&context);
        md5Update(&context, block.data(), block.size());
        md5Final(digest, &context);
        sink = digest[0];
    }));
    std::printf("sha1 %.0f\n", blockBytes * rate([&] {
        Sha1Context context;
        uint8_t digest[20];
        sha1Reset(&context);
        sha1Input(&context, block.data(), block.size());
        sha1Result(&context, digest);
        sink = digest[0];
    }));
    std::printf("sha256 %.0f\n", blockBytes * rate([&] {
        Sha256Context context;
        uint8_t digest[32];
        sha256Init(&context);
        sha256Update(&context, block.data(), block.size());
        sha256Final(digest, &context);
        sink = digest[0];
    }));
    Rc4State rc4;
    const uint8_t key[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    rc4SetKey(&rc4, key, sizeof(key));
    std::printf("rc4 %.0f\n", blockBytes * rate([&] {
        rc4Crypt(&rc4, block.data(), block.data(), long(block.size()));
    }));
    std::fflush(stdout);

    // The public operation: a value below the modulus raised to 65537. The
    // modulus is any odd number of the size; the cost does not depend on it
    // being a product of two primes.
    for (int bits : {1024, 2048, 4096}) {
        std::vector<uint8_t> modulusBytes(size_t(bits / 8)), valueBytes(size_t(bits / 8));
        for (size_t i = 0; i < modulusBytes.size(); ++i) {
            modulusBytes[i] = uint8_t(i * 97 + 13);
            valueBytes[i] = uint8_t(i * 53 + 5);
        }
        modulusBytes[0] = 0xC5;
        modulusBytes.back() |= 1;
        valueBytes[0] = 0x45;
        const uint8_t exponentBytes[3] = {0x01, 0x00, 0x01};
        BigInt modulus, value, exponent, out;
        bigFromBytes(&modulus, modulusBytes.data(), modulusBytes.size());
        bigFromBytes(&value, valueBytes.data(), valueBytes.size());
        bigFromBytes(&exponent, exponentBytes, 3);
        std::printf("rsa%d %.1f\n", bits, rate([&] {
            bigModExp(&value, &exponent, &modulus, &out);
            sink = uint8_t(out.words[0]);
        }));
        std::fflush(stdout);
    }
    return 0;
}
