// For tests only: a read-only look at the library's state, and a seam that
// replaces a request's connection. The product never includes this header.
#pragma once

#include "core/socket.h"

namespace orvan {

// How many times the library is started (httpStartup calls not yet matched
// by httpCleanup).
int testingStartupCount();
// Requests in use, and slots allocated (0 once the table is freed).
int testingActiveRequests();
int testingRequestSlots();

// When set, a request's connection is the socket `seam` returns, already
// connected to a peer that the test feeds, instead of a TCP connection to
// `host` and `port`; no host is looked up. InvalidSocket fails the request as
// a socket that could not be opened. Null restores real connections.
void setConnectionSeam(SocketHandle (*seam)(const char* host, uint16_t port));

} // namespace orvan
