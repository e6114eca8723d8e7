// The chunked transfer coding, decoded in place on each received block.
// Nothing of the framing is kept between receives but the decoder's phase
// and the size read so far, so a size line or the line break after a chunk's
// data may be split anywhere, and a line of any length takes no memory.
//
// A size line is: blanks, hex digits (leading zeros are not significant),
// blanks, then an optional ";" extension, then CRLF or a bare LF. Anything
// else there, and anything but CRLF or LF after a chunk's data, is a framing
// error: guessing past it could lose or corrupt the body.
#include "http/chunked_decoder.h"
#include "http/reply_parsing.h"
#include "http/request_outcome.h"

#include <cstring>

namespace orvan {

namespace {

// Chunk sizes are held in an int. A size below this still takes one more hex
// digit without passing 0x7FFFFFFF, which bounds the significant digits to 8.
constexpr int LargestSizeBeforeDigit = 0x7FFFFFF;

int hexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

enum LineScan {
    LineGoesOn,  // every byte given was taken; the line has not ended
    LineEnded,   // the LF has been taken
    LineInvalid, // a byte that cannot stand there
};

// Takes the bytes of a size line up to and including its LF; `used` counts
// the bytes taken. The size accumulates in chunkRemaining.
LineScan scanSizeLine(HttpRequest* request, const char* bytes, int count, int* used)
{
    int at = 0;
    for (; at < count; ++at) {
        char c = bytes[at];
        int digit = hexDigitValue(c);
        switch (request->chunk.chunkLinePhase) {
        case LineStart:
        case SizeDigits:
            if (digit >= 0) {
                if (request->chunk.chunkRemaining > LargestSizeBeforeDigit)
                    return LineInvalid;
                request->chunk.chunkRemaining = request->chunk.chunkRemaining * 16 + digit;
                request->chunk.chunkLinePhase = SizeDigits;
                continue;
            }
            if (isBlank(c)) {
                if (request->chunk.chunkLinePhase == SizeDigits)
                    request->chunk.chunkLinePhase = SizeEnd;
                continue;
            }
            if (request->chunk.chunkLinePhase == LineStart)
                return LineInvalid; // no size at all
            [[fallthrough]];
        case SizeEnd:
            if (isBlank(c))
                continue;
            if (c == ';') {
                request->chunk.chunkLinePhase = Extension;
                continue;
            }
            if (c == '\r') {
                request->chunk.chunkLinePhase = LineCr;
                continue;
            }
            if (c == '\n') {
                *used = at + 1;
                return LineEnded;
            }
            return LineInvalid;
        case Extension: {
            const char* lineEnd = static_cast<const char*>(memchr(bytes + at, '\n', size_t(count - at)));
            if (!lineEnd) {
                *used = count;
                return LineGoesOn;
            }
            *used = int(lineEnd - bytes) + 1;
            return LineEnded;
        }
        case LineCr:
            if (c != '\n')
                return LineInvalid;
            *used = at + 1;
            return LineEnded;
        }
    }
    *used = count;
    return LineGoesOn;
}

// Takes the line break after a chunk's data: CRLF or a bare LF.
LineScan scanDataEnd(HttpRequest* request, const char* bytes, int count, int* used)
{
    for (int at = 0; at < count; ++at) {
        char c = bytes[at];
        if (c == '\n') {
            *used = at + 1;
            return LineEnded;
        }
        if (c != '\r' || request->chunk.chunkLinePhase == LineCr)
            return LineInvalid;
        request->chunk.chunkLinePhase = LineCr;
    }
    *used = count;
    return LineGoesOn;
}

} // namespace

void resetChunkDecoder(HttpRequest* request)
{
    request->chunk.chunkLinePhase = LineStart;
    request->chunk.chunkRemaining = 0;
    request->chunk.chunkState = ChunkSize;
}

bool decodeBody(HttpRequest* request, const char* bytes, int count)
{
    if (!request->reply.chunked)
        return deliverBody(request, bytes, count);
    while (count > 0 && !request->cancelled) {
        int used = 0;
        LineScan scan = LineGoesOn;
        switch (request->chunk.chunkState) {
        case ChunkSize:
            scan = scanSizeLine(request, bytes, count, &used);
            if (scan == LineEnded) {
                request->chunk.chunkLinePhase = LineStart;
                request->chunk.chunkState = request->chunk.chunkRemaining == 0 ? LastChunk : ChunkData;
            }
            break;
        case ChunkData:
            used = request->chunk.chunkRemaining < count ? request->chunk.chunkRemaining : count;
            if (!deliverBody(request, bytes, used))
                return false;
            request->chunk.chunkRemaining -= used;
            if (request->chunk.chunkRemaining == 0)
                request->chunk.chunkState = ChunkEnd;
            break;
        case ChunkEnd:
            scan = scanDataEnd(request, bytes, count, &used);
            if (scan == LineEnded)
                resetChunkDecoder(request);
            break;
        case LastChunk:
            // Trailer lines and the final line break are not read.
            completeRequest(request);
            return true;
        }
        if (scan == LineInvalid) {
            failRequest(request, MalformedReply);
            return false;
        }
        bytes += used;
        count -= used;
    }
    return true;
}

} // namespace orvan
