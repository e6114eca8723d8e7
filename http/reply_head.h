// What the reply's status line and header block have told, as the head
// readers (reply_status.cpp, reply_head.cpp, reply_headers.cpp) record it.
#pragma once

namespace orvan {

struct ReplyHead {
    int httpMajor;
    int httpMinor;
    int statusCode;
    int reasonOffset;     // in recvBuffer: the reason phrase
    int headerOffset;     // in recvBuffer: the first header line
    int interimHeadBytes; // bytes of the interim (1xx) replies already dropped
    int chunked;          // the body comes in the chunked transfer coding
};

} // namespace orvan
