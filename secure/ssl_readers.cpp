// Bounded readers over a record's bytes, and the big-endian writer.
#include "secure/ssl_session.h"

#include <cstring>

namespace orvan {

// A zero count succeeds even at the reader's end. A failing call leaves the position where it was,
// so nothing is consumed.
int readBytes(SslReader* reader, uint8_t* destination, int count)
{
    if (count == 0)
        return 1;
    // Subtracting the position from the length, instead of adding the count to the position, means
    // a large count cannot overflow int.
    if (count < 0 || reader->length - reader->position < count)
        return 0;
    // A null destination skips the bytes without copying them.
    if (destination)
        memcpy(destination, reader->bytes + reader->position, size_t(count));
    reader->position += count;
    return 1;
}

int readBigEndian(int size, SslReader* reader, uint32_t* result)
{
    if (size < 1 || size > 4)
        return 0;
    uint8_t bytes[4];
    if (!readBytes(reader, bytes, size))
        return 0;
    uint32_t value = 0;
    // Each byte shifts in below the earlier ones: 01 02 gives 0x0102, which is 258.
    for (int i = 0; i < size; ++i)
        value = value << 8 | bytes[i];
    *result = value;
    return 1;
}

int readDerSequence(SslReader* reader, uint32_t* contentLength)
{
    // Works on a copy, so a failure at any step leaves the caller's reader untouched.
    SslReader probe = *reader;
    uint32_t tag = 0;
    uint32_t first = 0;
    if (!readBigEndian(1, &probe, &tag) || tag != 0x30 || !readBigEndian(1, &probe, &first))
        return 0;
    uint32_t length = first;
    // In the long form, the low seven bits count the length bytes that follow: 82 01 00 gives 256.
    if (first >= 0x80) {
        int count = int(first & 0x7F);
        length = 0;
        if (count > 4 || (count > 0 && !readBigEndian(count, &probe, &length)))
            return 0;
    }
    if (length > uint32_t(probe.length - probe.position))
        return 0;
    *reader = probe;
    *contentLength = length;
    return 1;
}

void putBigEndian(uint32_t value, int size, uint8_t* destination)
{
    // Fills from the last byte back: the value 258 with size 2 writes 01 02.
    for (int i = size - 1; i >= 0; --i) {
        destination[i] = uint8_t(value & 0xFF);
        value >>= 8;
    }
}

} // namespace orvan
