#include "core/random_source.h"

#include <cerrno>
#include <cstdint>
#include <sys/random.h>

namespace orvan {

// getrandom may return fewer bytes than asked (above 256 bytes, when a signal
// arrives), so it is called until everything is filled. Flags 0: block until
// the kernel's pool is initialised once at boot rather than hand out weak bytes.
int systemRandomBytes(void* out, size_t length)
{
    uint8_t* next = static_cast<uint8_t*>(out);
    while (length > 0) {
        ssize_t got = getrandom(next, length, 0);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return 0;
        }
        next += got;
        length -= size_t(got);
    }
    return 1;
}

} // namespace orvan
