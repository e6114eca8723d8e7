// Where a request's POST body stands, as post_sending.cpp sends it (the body
// and its callback are set when the request is made).
#pragma once

#include "http/http.h"

#include <cstdint>

namespace orvan {

struct DArray;

struct PostTransfer {
    HttpPost* post;
    DArray* postStates;
    int postPartIndex;
    int64_t postBytesSent; // 64-bit: a body may pass 2 GiB
    int64_t postTotalSize;
    PostProgressCallback postProgressCallback;
    void* postParam;
    int continueWait;
    int postSent;
    // A memory file sent straight from the caller's memory found the socket
    // full: nothing is queued, yet the pass must wait until it is writable.
    int postAwaitsWritable;
};

} // namespace orvan
