// The chunked transfer coding, decoded in place on each received block. Only
// the size line (at most ChunkLineCapacity characters of it) is kept between
// receives, so a size line or the line break after a chunk's data may be
// split anywhere.
#include "http/reply_parsing.h"
#include "http/request_outcome.h"

#include <cctype>
#include <cstring>

namespace {

// Chunk sizes are held in an int; larger ones are refused.
constexpr int64_t LargestChunk = 0x7FFFFFFF;

void keepSizeLine(HttpRequest* request, const char* bytes, int count)
{
    int room = ChunkLineCapacity - request->chunkLineLength;
    int kept = count < room ? count : room;
    memcpy(request->chunkLine + request->chunkLineLength, bytes, size_t(kept));
    request->chunkLineLength += kept;
    request->chunkLine[request->chunkLineLength] = '\0';
}

// The hexadecimal size at the start of the line (after white space); a
// chunk extension after ";" and the CR are ignored. -1 when there is no
// number or it does not fit.
int64_t readChunkSize(const char* line)
{
    while (isspace(static_cast<unsigned char>(*line)))
        ++line;
    if (!isxdigit(static_cast<unsigned char>(*line)))
        return -1;
    int64_t size = 0;
    for (; isxdigit(static_cast<unsigned char>(*line)); ++line) {
        char c = *line;
        int digit = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
        size = size * 16 + digit;
        if (size > LargestChunk)
            return -1;
    }
    return size;
}

} // namespace

void resetChunkDecoder(HttpRequest* request)
{
    request->chunkLine[0] = '\0';
    request->chunkLineLength = 0;
    request->chunkRemaining = 0;
    request->chunkState = ChunkSize;
}

bool decodeBody(HttpRequest* request, const char* bytes, int count)
{
    if (!request->chunked)
        return deliverBody(request, bytes, count);
    while (count > 0 && !request->cancelled) {
        switch (request->chunkState) {
        case ChunkSize: {
            const char* lineEnd = static_cast<const char*>(memchr(bytes, '\n', size_t(count)));
            int lineBytes = lineEnd ? int(lineEnd - bytes) : count;
            keepSizeLine(request, bytes, lineBytes);
            if (!lineEnd)
                return true;
            bytes += lineBytes + 1;
            count -= lineBytes + 1;
            int64_t size = readChunkSize(request->chunkLine);
            if (size < 0) {
                failRequest(request, MalformedReply);
                return false;
            }
            request->chunkRemaining = int(size);
            request->chunkState = size == 0 ? LastChunk : ChunkData;
            break;
        }
        case ChunkData: {
            int piece = request->chunkRemaining < count ? request->chunkRemaining : count;
            if (!deliverBody(request, bytes, piece))
                return false;
            bytes += piece;
            count -= piece;
            request->chunkRemaining -= piece;
            if (request->chunkRemaining == 0)
                request->chunkState = ChunkEnd;
            break;
        }
        case ChunkEnd: {
            // Whatever precedes the LF (normally the CR) is dropped.
            const char* lineEnd = static_cast<const char*>(memchr(bytes, '\n', size_t(count)));
            if (!lineEnd)
                return true;
            count -= int(lineEnd - bytes) + 1;
            bytes = lineEnd + 1;
            resetChunkDecoder(request);
            break;
        }
        case LastChunk:
            // Trailer lines and the final line break are not read.
            completeRequest(request);
            return true;
        }
    }
    return true;
}
