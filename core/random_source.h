// Secret random bytes from the operating system's generator (getrandom on
// Linux, RtlGenRandom on Windows). Key material and padding come from here,
// never from the Park-Miller generator of random.h, whose every value follows
// from a guessable seed such as the tick count.
#pragma once

#include <cstddef>

namespace orvan {

// Fills `length` bytes at `out`. Returns 1 when every byte came from the
// source, 0 when the source failed: the bytes at `out` are then unusable and
// the caller must fail whatever needed them. A length of 0 succeeds at once.
// Safe to call from any thread.
int secureRandomBytes(void* out, size_t length);

// The operating system's source itself, bypassing a test override
// (random_source_override.h); same contract as secureRandomBytes.
int systemRandomBytes(void* out, size_t length);

} // namespace orvan
