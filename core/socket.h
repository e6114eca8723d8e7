// IPv4 sockets. Both systems report errors in one code space, the Winsock
// numbers, so the logic compares one set of values everywhere.
//
// Addresses are IPv4 in network byte order; ports are in host byte order.
#pragma once

#include <cstdint>

namespace orvan {

typedef intptr_t SocketHandle;
constexpr SocketHandle InvalidSocket = -1;

// Returned by lookups and parses that found no address.
constexpr uint32_t NoAddress = 0xFFFFFFFFu;

enum SocketError : int {
    SocketNoError = 0,
    SocketInterrupted = 10004,
    SocketBadHandle = 10009,
    SocketAccessDenied = 10013,
    SocketBadArgument = 10022,
    SocketTooManyOpen = 10024,
    SocketWouldBlock = 10035,
    SocketInProgress = 10036,
    SocketAlreadyInProgress = 10037,
    SocketMessageTooLong = 10040,
    SocketAddressInUse = 10048,
    SocketAddressNotAvailable = 10049,
    SocketNetworkDown = 10050,
    SocketNetworkUnreachable = 10051,
    SocketConnectionAborted = 10053,
    SocketConnectionReset = 10054,
    SocketNoBufferSpace = 10055,
    SocketIsConnected = 10056,
    SocketNotConnected = 10057,
    SocketShutDown = 10058,
    SocketTimedOut = 10060,
    SocketConnectionRefused = 10061,
    SocketHostUnreachable = 10065,
    SocketOtherError = 10100,
};

// Starts the socket library, asking for version 1.1. Returns the system's
// result (0 on success); a no-op returning 0 where there is nothing to start.
int socketStartup();
int socketCleanup();

// The last error of a socket call on this thread, as a SocketError value.
int lastSocketError();

SocketHandle openStreamSocket();
// A stream socket already switched to non-blocking mode (in one call where the
// system allows it).
SocketHandle openNonBlockingStreamSocket();
SocketHandle openDatagramSocket();
// Shuts both directions down, then closes. InvalidSocket is ignored.
void shutdownAndCloseSocket(SocketHandle socket);
void closeSocket(SocketHandle socket);

// 0 when connected or (on a non-blocking socket) under way, -1 otherwise.
int connectSocket(SocketHandle socket, uint32_t address, uint16_t port);
int bindSocket(SocketHandle socket, uint32_t address, uint16_t port);
int listenOnSocket(SocketHandle socket, int backlog);
// InvalidSocket when nothing could be accepted.
SocketHandle acceptOnSocket(SocketHandle socket);
// The port the socket is bound to, 0 when unknown.
uint16_t socketLocalPort(SocketHandle socket);

// Bytes sent or received, -1 on an error (see lastSocketError). A receive of
// 0 is an orderly close. Sends never raise a signal.
int sendOnSocket(SocketHandle socket, const void* bytes, int count);
int receiveOnSocket(SocketHandle socket, void* destination, int size);
int sendDatagram(SocketHandle socket, const void* bytes, int count, uint32_t address, uint16_t port);
// A datagram longer than `size` is discarded and reported as -1 with
// SocketMessageTooLong on every system.
int receiveDatagram(SocketHandle socket, void* destination, int size, uint32_t* fromAddress, uint16_t* fromPort);

// Zero-wait readiness test on one socket. Each flag asked for (non-null) is
// set to whether the socket is in that set. Returns the number of sets the
// socket is in, or -1 on failure. A failed connect is reported in the error
// set alone, as the Windows select does.
int pollSocket(SocketHandle socket, int* readable, int* writable, int* error);
// 1 when a zero-wait poll for reading alone reports the socket readable.
int isReadable(SocketHandle socket);
// Readiness flags of waitOnSocketSet.
enum SocketReadiness : int {
    SocketReadable = 1, // also at end of stream, so that a receive sees the close
    SocketWritable = 2,
    SocketFailed = 4, // a pending error, a failed connect or a bad handle
};

// Many sockets waited on with one system call. Room is reserved ahead, so
// that filling and waiting never allocate and cannot fail for want of memory.
struct SocketWaitSet;

// Makes room for `capacity` sockets, creating the set when *set is null.
// 1 on success; on failure the set is left as it was.
int reserveSocketWaitSet(SocketWaitSet** set, int capacity);
// Null is ignored.
void freeSocketWaitSet(SocketWaitSet* set);
void clearSocketWaitSet(SocketWaitSet* set);
// Adds `socket`, waiting for the SocketReadable and SocketWritable flags in
// `wanted` (failures are always reported). Its index, or -1 beyond the room
// reserved.
int addToSocketWaitSet(SocketWaitSet* set, SocketHandle socket, int wanted);
// Waits until a socket of the set is ready or `timeoutMs` has passed (0: only
// looks). An empty set just sleeps. The number of sockets ready, 0 when none,
// -1 on failure.
int waitOnSocketSet(SocketWaitSet* set, unsigned timeoutMs);
// The SocketReadiness flags the last wait found for the socket at `index`.
int socketReadiness(const SocketWaitSet* set, int index);

// With `blocking` 0 switches the socket to non-blocking mode. 1 on success.
int setSocketBlocking(SocketHandle socket, int blocking);
int setReceiveBufferSize(SocketHandle socket, int size);

// A dotted IPv4 text as inet_addr reads it; NoAddress when it is not one.
uint32_t parseIpv4Address(const char* text);
// Blocking name lookup: the first IPv4 address, or NoAddress.
uint32_t lookupHostIpv4(const char* name);

} // namespace orvan
