/*
 * Manages the byte buffers requests build and read: growable ones in allocated memory, fixed ones
 * in caller memory, and read-only ones over caller bytes. `capacity` is the room in use, grown in
 * growBy steps, while `reserved` is what is allocated, so most growth needs no reallocation. Every
 * append keeps a NUL after the data. A failure is reported to the owning request through
 * failRequest.
 */
#include "http/buffer.h"

#include "core/allocator.h"
#include "http/request_outcome.h"

#include <climits>
#include <cstdio>
#include <cstring>

namespace orvan {

namespace {

// Returns 0 so callers can return its result directly. A buffer with no owner just fails.
int failAppend(HttpBuffer* buffer, HttpResult result)
{
    if (buffer->owner)
        failRequest(buffer->owner, result);
    return 0;
}

// Makes room for `count` more bytes and the NUL after them. The capacity
// reached is the one that repeated steps of growBy would reach, but it is
// reallocated once: a large append does not pay for several reallocations.
int makeRoom(HttpBuffer* buffer, int count)
{
    int64_t needed = int64_t(buffer->length) + count + 1;
    if (needed <= buffer->capacity)
        return 1;
    if (buffer->fixed)
        return failAppend(buffer, UserBufferFull);
    if (buffer->growBy <= 0)
        return failAppend(buffer, NoMemory);
    // Steps round up. Example: length 90, capacity 100, growBy 64 and 30 more bytes give needed
    // 121, one step, capacity 164.
    int64_t steps = (needed - buffer->capacity + buffer->growBy - 1) / buffer->growBy;
    int64_t increment = steps * buffer->growBy;
    // Capacities are ints: a body beyond 2 GiB does not fit in memory here.
    if (buffer->capacity + increment > INT_MAX || !growBuffer(buffer, int(increment)))
        return failAppend(buffer, NoMemory);
    return 1;
}

} // namespace

int initBuffer(HttpRequest* owner, HttpBuffer* buffer, int initialSize, int growBy)
{
    if (!owner || !buffer || initialSize <= 0 || growBy <= 0)
        return 0;
    memset(buffer, 0, sizeof *buffer);
    buffer->owner = owner;
    buffer->growBy = growBy;
    if (!growBuffer(buffer, initialSize))
        return 0;
    buffer->data[0] = '\0';
    return 1;
}

int initFixedBuffer(HttpRequest* owner, HttpBuffer* buffer, char* memory, int size)
{
    if (!owner || !buffer || !memory || size <= 0)
        return 0;
    memset(buffer, 0, sizeof *buffer);
    buffer->owner = owner;
    buffer->data = memory;
    buffer->capacity = size;
    buffer->reserved = size;
    buffer->fixed = 1;
    // Caller memory is never grown or released. Appends past `size` - 1 bytes fail with
    // UserBufferFull.
    buffer->userOwned = 1;
    buffer->data[0] = '\0';
    return 1;
}

int initReadOnlyBuffer(HttpRequest* owner, HttpBuffer* buffer, char* bytes, int count)
{
    if (!owner || !buffer || !bytes || count <= 0)
        return 0;
    memset(buffer, 0, sizeof *buffer);
    buffer->owner = owner;
    buffer->data = bytes;
    buffer->capacity = count;
    buffer->reserved = count;
    buffer->length = count;
    buffer->fixed = 1;
    buffer->userOwned = 1;
    buffer->readOnly = 1;
    return 1;
}

int growBuffer(HttpBuffer* buffer, int increment)
{
    if (!buffer || increment <= 0 || int64_t(buffer->capacity) + increment > INT_MAX)
        return 0;
    int64_t capacity = int64_t(buffer->capacity) + increment;
    if (capacity > buffer->reserved) {
        // Reserve half as much again as is held: the total copied over all
        // reallocations stays within twice the final size.
        int64_t reserve = int64_t(buffer->reserved) + buffer->reserved / 2;
        if (reserve > INT_MAX)
            reserve = INT_MAX;
        // Example: with reserved 1000 and capacity growing to 1064, 1500 is reserved, and later
        // growth up to 1500 changes only capacity.
        if (reserve < capacity)
            reserve = capacity;
        char* grown = static_cast<char*>(reallocate(buffer->data, size_t(reserve)));
        // If the larger reservation fails, one try at exactly the needed size is made, and only
        // once per buffer.
        if (!grown && reserve > capacity && !buffer->plainStepTaken) {
            buffer->plainStepTaken = 1;
            reserve = capacity;
            grown = static_cast<char*>(reallocate(buffer->data, size_t(reserve)));
        }
        if (!grown)
            return 0;
        buffer->data = grown;
        buffer->reserved = int(reserve);
    }
    buffer->capacity = int(capacity);
    return 1;
}

int reserveBuffer(HttpBuffer* buffer, int64_t count)
{
    if (buffer->fixed)
        return 1;
    if (count < 0 || count >= INT_MAX)
        return failAppend(buffer, NoMemory);
    // The capacity that the fixed steps reach for the count and its NUL, so
    // that the appends to come stay within what is reserved now.
    int64_t needed = int64_t(buffer->length) + count + 1;
    if (needed <= buffer->reserved)
        return 1;
    // Example: 250 bytes into an empty buffer with capacity 100 and growBy 100 need 251. That is
    // two steps, so 300 is reserved, and makeRoom later reaches 300 without reallocating.
    int64_t steps = (needed - buffer->capacity + buffer->growBy - 1) / buffer->growBy;
    int64_t reserve = buffer->capacity + steps * buffer->growBy;
    if (reserve > INT_MAX)
        return failAppend(buffer, NoMemory);
    char* grown = static_cast<char*>(reallocate(buffer->data, size_t(reserve)));
    if (!grown)
        return failAppend(buffer, NoMemory);
    buffer->data = grown;
    buffer->reserved = int(reserve);
    return 1;
}

void destroyBuffer(HttpBuffer* buffer)
{
    if (!buffer || !buffer->data)
        return;
    // Only memory allocated here is released. The zeroing makes a second call return at once.
    if (!buffer->userOwned)
        release(buffer->data);
    memset(buffer, 0, sizeof *buffer);
}

int appendBytes(HttpBuffer* buffer, const char* source, int count)
{
    if (!buffer || !source || count < 0 || buffer->readOnly)
        return 0;
    // A count of 0 means `source` is a C string to measure. An empty string appends nothing and
    // succeeds.
    if (count == 0)
        count = int(strlen(source));
    if (count == 0)
        return 1;
    if (!makeRoom(buffer, count))
        return 0;
    memcpy(buffer->data + buffer->length, source, size_t(count));
    buffer->length += count;
    buffer->data[buffer->length] = '\0';
    return 1;
}

int appendChar(HttpBuffer* buffer, char byte)
{
    if (!buffer || buffer->readOnly)
        return 0;
    if (!makeRoom(buffer, 1))
        return 0;
    buffer->data[buffer->length++] = byte;
    buffer->data[buffer->length] = '\0';
    return 1;
}

int appendInt(HttpBuffer* buffer, int value)
{
    char text[16];
    snprintf(text, sizeof text, "%d", value);
    return appendBytes(buffer, text, 0);
}

int appendHeader(HttpBuffer* buffer, const char* name, const char* value)
{
    // Stops at the first failed append, leaving the parts before it in the buffer.
    return appendBytes(buffer, name, 0) && appendBytes(buffer, ": ", 2) && appendBytes(buffer, value, 0) &&
           appendBytes(buffer, "\r\n", 2);
}

void resetBuffer(HttpBuffer* buffer)
{
    if (!buffer)
        return;
    // Memory and capacity are kept for reuse. A read-only buffer's caller bytes are not written.
    buffer->length = 0;
    buffer->readPos = 0;
    if (!buffer->readOnly && buffer->data)
        buffer->data[0] = '\0';
}

} // namespace orvan
