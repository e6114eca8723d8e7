// The buffer-level seam of the secure engine: outgoing text is sealed into
// records as it is appended to sendBuffer, and received records are opened
// from secureRecvBuffer into recvBuffer.
#include "http/buffer.h"
#include "http/request.h"
#include "http/socket_io.h"

#include <cstring>

namespace orvan {

namespace {

// Consumed records are moved out of the way only once this many bytes have
// piled up, so that memory is not moved after every record.
constexpr int CompactAfterBytes = 256;

void compactRecords(HttpBuffer* records)
{
    if (records->readPos < CompactAfterBytes)
        return;
    if (records->readPos == records->length) {
        resetBuffer(records);
        return;
    }
    int unread = records->length - records->readPos;
    memmove(records->data, records->data + records->readPos, size_t(unread));
    records->length = unread;
    records->readPos = 0;
    records->data[unread] = '\0';
}

} // namespace

int appendEncrypted(HttpBuffer* buffer, const char* source, int count)
{
    if (!buffer || !source || count < 0 || buffer->readOnly)
        return 0;
    HttpRequest* owner = buffer->owner;
    SecureBlock* secure = owner ? &owner->secureBlock : nullptr;
    if (!secure || !secure->secureMode || !secure->secureReady)
        return appendBytes(buffer, source, count);
    if (count == 0)
        count = int(strlen(source));
    if (!secure->secureEncrypt)
        return count == 0;
    int offset = 0;
    while (offset < count) {
        int piece = count - offset < MaxPlainPerRecord ? count - offset : MaxPlainPerRecord;
        // One byte stays free for the NUL after the content.
        int room = buffer->capacity - buffer->length - 1;
        SslStatus status = secure->secureEncrypt(owner, secure, reinterpret_cast<const uint8_t*>(source + offset),
                                                 piece, reinterpret_cast<uint8_t*>(buffer->data + buffer->length),
                                                 &room);
        if (status == SslNeedRoom) {
            if (buffer->fixed || !growBuffer(buffer, buffer->growBy))
                return 0;
            continue;
        }
        if (status != SslOk || room < 0 || room > buffer->capacity - buffer->length - 1)
            return 0;
        buffer->length = buffer->capacity - 1 - room;
        buffer->data[buffer->length] = '\0';
        offset += piece;
    }
    return 1;
}

int decodeReceived(HttpRequest* request)
{
    SecureBlock* secure = &request->secureBlock;
    HttpBuffer* records = &request->secureRecvBuffer;
    HttpBuffer* plain = &request->recvBuffer;
    if (!secure->secureDecrypt)
        return 0;
    for (;;) {
        int available = records->length - records->readPos;
        // One byte of room is held back for the NUL that keeps the decoded
        // content searchable as text.
        int room = plain->capacity - plain->length - 1;
        int consumed = available;
        int produced = room;
        SslStatus status =
            secure->secureDecrypt(request, secure, reinterpret_cast<uint8_t*>(records->data + records->readPos),
                                  &consumed, reinterpret_cast<uint8_t*>(plain->data + plain->length), &produced);
        if (status == SslFailed)
            return 0;
        if (consumed < 0 || consumed > available || produced < 0 || produced > room)
            return 0;
        // Whole records consumed ahead of the one that needs room (alerts,
        // handshake messages) are counted even then, so they are never
        // opened twice.
        records->readPos += consumed;
        plain->length += produced;
        plain->data[plain->length] = '\0';
        if (status == SslNeedRoom) {
            if (!growBuffer(plain, plain->growBy))
                return 0;
            continue;
        }
        if (produced == 0)
            break;
    }
    compactRecords(records);
    return 1;
}

} // namespace orvan
