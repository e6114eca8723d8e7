#include "core/random_source.h"

#include <cstdint>
#include <windows.h>
// RtlGenRandom (SystemFunction036 in advapi32) exists from Windows XP on, which
// the product still supports; BCryptGenRandom would need Vista.
#include <ntsecapi.h>

namespace orvan {

int systemRandomBytes(void* out, size_t length)
{
    uint8_t* next = static_cast<uint8_t*>(out);
    while (length > 0) {
        ULONG piece = length > 0x10000000u ? 0x10000000u : ULONG(length);
        if (!RtlGenRandom(next, piece))
            return 0;
        next += piece;
        length -= piece;
    }
    return 1;
}

} // namespace orvan
