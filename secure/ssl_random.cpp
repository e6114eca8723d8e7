// Where the engine's secrets come from: the operating system's random
// source (a test may fix it through core/random_source_override.h).
#include "secure/ssl_session.h"

#include "core/random_source.h"

namespace orvan {

int sslRandomBytes(uint8_t* bytes, int count)
{
    return count >= 0 && secureRandomBytes(bytes, size_t(count));
}

} // namespace orvan
