/*
 * A test engine whose records are a 2-byte big-endian length followed by the payload unchanged.
 * Init and handshake only set the block's flags; encrypt writes one record per call and keeps the
 * largest plaintext it was given; decrypt opens every whole record that fits the room. toyRecord
 * builds records in the same format for tests.
 */
#include "tests/http/toy_secure_engine.h"

#include <cstring>

using namespace orvan;

namespace {

// Shared by every request; stays at its largest value until resetToyLargestSealedPiece is called.
int largestPiece;

int recordLength(const uint8_t* at)
{
    // Big-endian: the bytes 0x01, 0x2C give 300.
    return at[0] << 8 | at[1];
}

SslStatus toyInit(HttpRequest*, SecureBlock* block)
{
    block->sessionActive = 1;
    return SslOk;
}

SslStatus toyCleanup(HttpRequest*, SecureBlock* block)
{
    if (block)
        block->sessionActive = 0;
    return SslOk;
}

SslStatus toyHandshake(HttpRequest*, SecureBlock* block)
{
    block->helloSent = 1;
    block->secureReady = 1;
    return SslOk;
}

SslStatus toyEncrypt(HttpRequest*, SecureBlock*, const uint8_t* plain, int length, uint8_t* out, int* room)
{
    if (length > largestPiece)
        largestPiece = length;
    // The record needs the payload plus its 2 header bytes; on success *room shrinks by that
    // amount.
    if (*room < length + 2)
        return SslNeedRoom;
    out[0] = uint8_t(length >> 8);
    out[1] = uint8_t(length & 0xFF);
    memcpy(out + 2, plain, size_t(length));
    *room -= length + 2;
    return SslOk;
}

// Opens every whole record that fits the room; a record cut short waits for
// the rest, and no room at all for the next record is SslNeedRoom.
SslStatus toyDecrypt(HttpRequest*, SecureBlock*, uint8_t* records, int* length, uint8_t* out, int* room)
{
    int offset = 0;
    int produced = 0;
    // Stops at a record whose header or body is incomplete; that tail stays unconsumed, since
    // *length reports only the offset reached.
    while (*length - offset >= 2 && *length - offset >= 2 + recordLength(records + offset)) {
        int body = recordLength(records + offset);
        // Room 100 and two 60-byte records: the first is opened, then *length becomes 62, *room 60
        // and SslOk; when even the first does not fit, SslNeedRoom.
        if (body > *room - produced) {
            *length = offset;
            *room = produced;
            return produced ? SslOk : SslNeedRoom;
        }
        memcpy(out + produced, records + offset + 2, size_t(body));
        produced += body;
        offset += 2 + body;
    }
    *length = offset;
    *room = produced;
    return SslOk;
}

const SecureEngine toyEngine = {&toyInit, &toyCleanup, &toyHandshake, &toyEncrypt, &toyDecrypt};

} // namespace

const SecureEngine* toySecureEngine()
{
    return &toyEngine;
}

std::string toyRecord(const std::string& payload)
{
    std::string record;
    // High byte first, matching recordLength.
    record += char(payload.size() >> 8);
    record += char(payload.size() & 0xFF);
    return record + payload;
}

int toyLargestSealedPiece()
{
    return largestPiece;
}

void resetToyLargestSealedPiece()
{
    largestPiece = 0;
}
