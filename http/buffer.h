// Byte buffers of a request. Every byte a request sends or receives passes
// through one of these.
//
// Rules shared by every operation here:
// - A growing buffer grows by its fixed step, never by doubling: `capacity`
//   moves exactly as repeated steps of `growBy` would move it. Underneath,
//   the memory is reserved ahead in larger blocks (see `reserved`), so a body
//   that grows to gigabytes is reallocated a few dozen times, not once per
//   step: allocators that copy on every reallocation would make the fixed
//   steps quadratic. When a reserve cannot be had, the buffer takes the plain
//   step instead, once in its life; a later refusal fails. Exact steps
//   for good would copy the whole buffer for every block appended, which
//   near the end of a 32-bit address space takes minutes to fail.
// - After every successful append `length` < `capacity` and the byte after the
//   content is a NUL, so the content can be searched as text.
// - An append that fails records UserBufferFull (fixed buffer full) or
//   NoMemory (growth failed) on the owning request and ends it; the buffer
//   keeps its old memory and content, and nothing of the source is appended.
// - Counts are in bytes; a count of 0 means "up to the source's NUL".
#pragma once

#include <cstdint>

namespace orvan {

struct HttpRequest;

struct HttpBuffer {
    HttpRequest* owner; // the request a failed append is reported to
    char* data;
    int capacity;  // bytes usable at data
    int length;    // bytes held
    int readPos;   // bytes already consumed (sent, parsed or decoded)
    int growBy;    // bytes added by each growth step
    int fixed;     // caller's memory: may not grow
    int userOwned; // destroyBuffer leaves the memory alone
    int readOnly;  // appends are refused; resetBuffer leaves the bytes alone
    int reserved;  // bytes allocated at data, at least capacity
    int plainStepTaken; // a reserve was refused and the plain step taken instead
};

// A growing buffer owned by the library, with a NUL in its first byte.
// 0 when an argument is missing or not positive, or memory is short.
int initBuffer(HttpRequest* owner, HttpBuffer* buffer, int initialSize, int growBy);
// A fixed, caller-owned buffer over `memory` of `size` bytes.
int initFixedBuffer(HttpRequest* owner, HttpBuffer* buffer, char* memory, int size);
// A read-only view of `count` existing bytes.
int initReadOnlyBuffer(HttpRequest* owner, HttpBuffer* buffer, char* bytes, int count);
// Raises capacity by increment, reallocating when the reserve is used up; on
// failure the buffer is unchanged. It does not look at `fixed`: the callers do.
int growBuffer(HttpBuffer* buffer, int increment);
// Makes sure that `count` more bytes (and the NUL after them) can be
// appended without a further reallocation, in one reallocation at most. A
// count the buffer can never hold, or memory refused, ends the owner with
// NoMemory (0). Fixed buffers are left as they are (1).
int reserveBuffer(HttpBuffer* buffer, int64_t count);
// Releases the memory unless userOwned, then clears every field.
void destroyBuffer(HttpBuffer* buffer);
// Refuses (0, nothing recorded) a missing buffer or source, a negative count
// and a read-only buffer.
int appendBytes(HttpBuffer* buffer, const char* source, int count);
int appendChar(HttpBuffer* buffer, char byte);
// The integer as decimal text.
int appendInt(HttpBuffer* buffer, int value);
// "name: value\r\n", stopping at the first failure.
int appendHeader(HttpBuffer* buffer, const char* name, const char* value);
// Empties the buffer (length and readPos 0).
void resetBuffer(HttpBuffer* buffer);

// As appendBytes while the owner's secure engine is off or not ready yet;
// afterwards the source is sealed into records by the engine, in pieces of at
// most MaxPlainPerRecord bytes. An engine failure records nothing on the
// owner: the caller ends the request with SecureChannelError.
int appendEncrypted(HttpBuffer* buffer, const char* source, int count);

// The largest piece of plain text the secure engine seals into one record.
constexpr int MaxPlainPerRecord = 16129;

} // namespace orvan
