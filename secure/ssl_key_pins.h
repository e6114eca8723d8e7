// The engine's side of pinServerKey (http/http.h).
#pragma once

#include <cstdint>

namespace orvan {

// 1 when `host` has no pin, or its pin is `modulusDigest`.
int serverKeyAllowed(const char* host, const uint8_t modulusDigest[32]);

} // namespace orvan
