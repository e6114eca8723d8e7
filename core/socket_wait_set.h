// The record behind SocketWaitSet (core/socket.h), private to the socket
// files: socket_wait_set.cpp keeps the list of sockets, what each waits for
// and what the last wait found; each platform file turns that list into its
// system call and the answer back into readiness flags.
#pragma once

#include "core/socket.h"

#include <cstddef>

namespace orvan {

struct SocketWaitSet {
    SocketHandle* sockets;
    int* wanted;     // SocketReadable and SocketWritable flags asked for
    int* readiness;  // SocketReadiness flags the last wait found
    void* systemSets; // the system call's own arrays, refilled by every wait
    int count;
    int capacity;
};

// Bytes that systemSets needs for `capacity` sockets. Defined by each
// platform file.
size_t socketWaitSystemBytes(int capacity);

} // namespace orvan
