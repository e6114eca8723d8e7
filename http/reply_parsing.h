// Reading a reply: status line, header block, body decoding and delivery.
// Every decoder here resumes at any byte boundary and never reads past the
// bytes it was given.
#pragma once

#include "http/request.h"
#include "http/socket_io.h"

namespace orvan {

// Receive block sizes: a receive stores at most the block size minus one.
// Body blocks are large because a download's cost is mostly one system call
// per block: 8 KiB blocks took twice curl's time for a 1 GiB file here, and
// eight times longer under Wine, where each receive is dearer still. The
// extra byte keeps the pieces whole pages, which the save file takes fastest.
constexpr int StatusBlockSize = 1024;
constexpr int HeaderBlockSize = 4096;
constexpr int BodyBlockSize = 64 * 1024 + 1;

// The most bytes the status lines and header blocks of one reply may take
// together, interim (1xx) replies included. A server that never ends its
// headers, or sends interim replies without end, gets MalformedReply rather
// than our memory.
constexpr int MaxReplyHeadBytes = 64 * 1024;

// Finds the status line of the reply that begins at `start` in recvBuffer,
// searching only bytes not searched before (recvBuffer.readPos). When found
// its CR becomes a NUL and `*lineEnd` is its index; false when the line is
// not complete yet.
bool findStatusLine(HttpRequest* request, int start, int* lineEnd);
// Where a header block ends in recvBuffer.
struct HeadEnd {
    int cut;  // where the NUL that ends the header text goes
    int next; // first byte after the block's terminator
};
// Finds the end of the header block that begins at headerOffset (its first
// empty line), searching only bytes not searched before. False when it is
// not complete yet.
bool findHeadEnd(HttpRequest* request, HeadEnd* end);
// The final reply's header block, now at the start of recvBuffer and ending
// at `end`: redirect, body length and coding, then the body bytes received
// with it. `status` is that of this pass's receive.
void takeFinalHead(HttpRequest* request, const HeadEnd& end, ReceiveStatus status);

// Redirects followed before a further 3xx reply fails with NotFound.
constexpr int MaxRedirects = 11;

// Parses the NUL-terminated status line at `line` (in recvBuffer) into
// httpMajor, httpMinor, statusCode and reasonOffset. A line that is not
// "HTTP/major.minor code" with major >= 1 and a code in 100..599 ends the
// request with MalformedReply (false).
bool parseStatusLine(HttpRequest* request, const char* line);
// Passes body bytes on, through the chunked decoder when the reply is
// chunked. False when the request failed.
bool decodeBody(HttpRequest* request, const char* bytes, int count);
// Counts the bytes and hands them to memory or to the save file, reporting
// progress; completes the request when Content-Length is reached. False when
// the request failed.
bool deliverBody(HttpRequest* request, const char* bytes, int count);
// Sets the chunked decoder back to the start of a size line.
void resetChunkDecoder(HttpRequest* request);
// The peer closed the connection during the body: the request ends, with
// BodyTruncated when fewer bytes than announced arrived or a chunked body
// stopped before its last chunk. A failure already recorded stays.
void endBodyAtClose(HttpRequest* request);

} // namespace orvan
