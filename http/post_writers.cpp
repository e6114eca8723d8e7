// The content of each kind of part. Each writer returns WriteFailed (the
// request has ended), Written, or WritePending (go on next pass from the
// part's `sent`).
#include "http/post_body.h"
#include "http/request_outcome.h"
#include "http/socket_io.h"

#include <cstring>

namespace orvan {

namespace {

constexpr const char* HexDigits = "0123456789ABCDEF";
constexpr int EncodeBlock = 1024;
constexpr char Zeros[4] = {};

bool inDimeBody(const HttpRequest* request)
{
    return request->posting.post->useDime != 0;
}

// DIME pads a record's data to a multiple of 4.
int writePadding(HttpRequest* request, int64_t size)
{
    if (!inDimeBody(request))
        return Written;
    return sendOrQueue(request, Zeros, int(dimePad(size))) == WriteFailed ? WriteFailed : Written;
}

// Form-encodes the value into sendBuffer (sealed on a secure request) and
// flushes once; what the socket does not take now goes with the next flush.
int writeEncodedValue(HttpRequest* request, const char* value)
{
    HttpBuffer* out = &request->sendBuffer;
    char encoded[3 * EncodeBlock];
    const unsigned char* at = reinterpret_cast<const unsigned char*>(value);
    while (*at) {
        int length = 0;
        for (int taken = 0; *at && taken < EncodeBlock; ++taken, ++at) {
            if (isFormSafe(*at)) {
                encoded[length++] = char(*at);
            } else if (*at == ' ') {
                encoded[length++] = '+';
            } else {
                encoded[length++] = '%';
                encoded[length++] = HexDigits[*at >> 4];
                encoded[length++] = HexDigits[*at & 0x0F];
            }
        }
        if (!appendEncrypted(out, encoded, length)) {
            failRequest(request, SecureChannelError); // a failed plain append has already ended it with NoMemory
            return WriteFailed;
        }
        if (sealsOutgoing(request))
            countSealedBytes(request, length);
    }
    if (!flushSend(request))
        return WriteFailed;
    if (out->readPos == out->length)
        resetBuffer(out);
    return Written;
}

} // namespace

int writeStringValue(PostPartState* state, HttpRequest* request)
{
    const StringFieldPart& field = state->part.field;
    if (field.valueLength == 0)
        return Written;
    bool formBody = !request->posting.post->hasFiles && !request->posting.post->xmlMode;
    if (formBody && field.urlEncode)
        return writeEncodedValue(request, field.fieldValue);
    return sendOrQueue(request, field.fieldValue, field.valueLength) == WriteFailed ? WriteFailed : Written;
}

int writeXmlPart(PostPartState* state, HttpRequest* request)
{
    const XmlText& document = state->part.xml.document;
    if (sendOrQueue(request, document.bytes, document.length) == WriteFailed)
        return WriteFailed;
    return writePadding(request, document.length);
}

int writeDiskFile(PostPartState* state, HttpRequest* request)
{
    char block[FileBlockSize];
    for (;;) {
        int64_t remaining = state->fileSize - state->sent;
        // Below a whole block, one byte more than is left is asked for: a file
        // that has grown since it was measured shows at once, before a byte
        // beyond the Content-Length could go out.
        int wanted = remaining < FileBlockSize ? int(remaining) + 1 : FileBlockSize;
        size_t got = fread(block, 1, size_t(wanted), state->file);
        bool failed = ferror(state->file) || int64_t(got) > remaining || (got == 0 && remaining > 0);
        state->sent += int64_t(got);
        // A last block that filled the read exactly has not looked past the
        // measured end yet.
        if (!failed && state->sent == state->fileSize && int(got) == wanted && fgetc(state->file) != EOF)
            failed = true;
        if (failed) {
            failRequest(request, FileReadError);
            return WriteFailed;
        }
        int outcome = sendOrQueue(request, block, int(got));
        if (outcome == WriteFailed)
            return WriteFailed;
        if (state->sent == state->fileSize)
            return writePadding(request, state->fileSize);
        if (outcome == WritePending)
            return WritePending;
    }
}

int writeMemoryFile(PostPartState* state, HttpRequest* request)
{
    const MemoryFilePart& file = state->part.memory;
    while (state->sent < file.fileLength) {
        const char* rest = file.fileData + state->sent;
        int restLength = file.fileLength - int(state->sent);
        if (!sealsOutgoing(request)) {
            // Bytes still queued go first; the pass that has flushed them
            // comes back here.
            if (request->sendBuffer.readPos < request->sendBuffer.length)
                return WritePending;
            // Straight from the caller's memory: nothing is copied, and what
            // the socket does not take now is sent from there next pass.
            int sent = sendData(request, rest, restLength);
            if (sent < 0)
                return WriteFailed;
            request->posting.postAwaitsWritable = sent == 0;
            if (sent == 0)
                return WritePending;
            state->sent += sent;
            continue;
        }
        int piece = restLength < MaxPlainPerRecord ? restLength : MaxPlainPerRecord;
        int outcome = sendOrQueue(request, rest, piece);
        if (outcome == WriteFailed)
            return WriteFailed;
        state->sent += piece;
        if (outcome == WritePending && state->sent < file.fileLength)
            return WritePending;
    }
    return writePadding(request, file.fileLength);
}

} // namespace orvan
