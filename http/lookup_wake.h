// Wakes a caller blocked in waitRequests when a host lookup ends. A lookup
// thread cannot touch the waiting thread's poll set, so it sends one datagram
// to a loopback socket that every wait watches next to the requests' sockets:
// one wait then covers sockets and lookups alike, the same way on both
// systems.
//
// A lookup thread may outlive the request that started it and the library
// itself (it is never killed), so the wake is reference-counted: each running
// lookup holds a reference, the library one more, and the last release
// closes the socket. No thread ever sends on a closed or reused handle.
#pragma once

#include "core/socket.h"

namespace orvan {

struct LookupWake {
    SocketHandle socket; // non-blocking, bound to 127.0.0.1
    uint16_t port;
    int references; // only through atomic access
};

// The library's wake with one more reference, for a lookup about to start;
// created on first use. Null when no socket could be made: lookups then end
// unannounced and waits poll for them.
LookupWake* shareLookupWake();
// From the lookup thread, once its outcome is published.
void signalLookupWake(LookupWake* wake);
// Null is ignored.
void releaseLookupWake(LookupWake* wake);

// The socket to watch, InvalidSocket while there is none.
SocketHandle lookupWakeSocket();
// Takes the signals already sent off the socket, so that it polls ready
// again only for a lookup that ends later.
void drainLookupWake();
// Gives up the library's reference, at its last cleanup.
void dropLookupWake();

} // namespace orvan
