// A toy secure engine for tests of the client's side of the secure seam:
// ready at once, each record a 2-byte big-endian length and the bytes as they
// are, so that what passes through the engine can be read back plainly.
#pragma once

#include "http/secure_block.h"

#include <string>

// The engine, to install with installSecureEngine or to set a request's
// secureBlock from.
const orvan::SecureEngine* toySecureEngine();
// One record around `payload`.
std::string toyRecord(const std::string& payload);
// The largest piece handed to the engine to seal since the last reset.
int toyLargestSealedPiece();
void resetToyLargestSealedPiece();
