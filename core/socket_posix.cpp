/*
 * Implements the platform socket calls over POSIX sockets, IPv4 only. Each function unwraps the
 * SocketHandle into a descriptor, makes one or two system calls and returns 0 or -1, a count, or
 * InvalidSocket. On failure errno is left for lastSocketError to translate into the common codes.
 * pollSocket checks one socket without waiting. waitOnSocketSet fills the pollfd array kept in a
 * SocketWaitSet from its sockets and wanted flags, calls poll once and writes readiness flags
 * back. For oversized datagrams and failed connects, the result is reshaped toward what Winsock
 * gives.
 */
#include "core/socket.h"

#include "core/socket_wait_set.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace orvan {

namespace {

// Maps an errno value onto the common Socket* codes. 0 maps to SocketNoError, and any value with
// no match becomes SocketOtherError.
int translateErrno(int code)
{
    switch (code) {
    case 0: return SocketNoError;
    case EINTR: return SocketInterrupted;
    case EBADF:
    case ENOTSOCK: return SocketBadHandle;
    case EACCES:
    case EPERM: return SocketAccessDenied;
    case EINVAL: return SocketBadArgument;
    case EMFILE:
    case ENFILE: return SocketTooManyOpen;
#if EWOULDBLOCK != EAGAIN
    case EWOULDBLOCK:
#endif
    case EAGAIN: return SocketWouldBlock;
    case EINPROGRESS: return SocketInProgress;
    case EALREADY: return SocketAlreadyInProgress;
    case EMSGSIZE: return SocketMessageTooLong;
    case EADDRINUSE: return SocketAddressInUse;
    case EADDRNOTAVAIL: return SocketAddressNotAvailable;
    case ENETDOWN: return SocketNetworkDown;
    case ENETUNREACH: return SocketNetworkUnreachable;
    case ECONNABORTED: return SocketConnectionAborted;
    case ECONNRESET:
    case EPIPE: return SocketConnectionReset;
    case ENOBUFS:
    case ENOMEM: return SocketNoBufferSpace;
    case EISCONN: return SocketIsConnected;
    case ENOTCONN: return SocketNotConnected;
    case ESHUTDOWN: return SocketShutDown;
    case ETIMEDOUT: return SocketTimedOut;
    case ECONNREFUSED: return SocketConnectionRefused;
    case EHOSTUNREACH: return SocketHostUnreachable;
    default: return SocketOtherError;
    }
}

// `address` is stored as given, so it must already be in network byte order, as parseIpv4Address
// returns it. `port` is in host order and is converted here.
sockaddr_in makeAddress(uint32_t address, uint16_t port)
{
    sockaddr_in result;
    memset(&result, 0, sizeof result);
    result.sin_family = AF_INET;
    result.sin_addr.s_addr = address;
    result.sin_port = htons(port);
    return result;
}

int fd(SocketHandle socket)
{
    return int(socket);
}

} // namespace

int socketStartup()
{
    return 0;
}

int socketCleanup()
{
    return 0;
}

int lastSocketError()
{
    // Reads errno, so it must be called before any other call can overwrite it.
    return translateErrno(errno);
}

SocketHandle openStreamSocket()
{
    // SOCK_CLOEXEC keeps the descriptor from passing to programs started through exec.
    int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    return s < 0 ? InvalidSocket : SocketHandle(s);
}

SocketHandle openNonBlockingStreamSocket()
{
    int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, IPPROTO_TCP);
    return s < 0 ? InvalidSocket : SocketHandle(s);
}

SocketHandle openDatagramSocket()
{
    int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    return s < 0 ? InvalidSocket : SocketHandle(s);
}

void shutdownAndCloseSocket(SocketHandle socket)
{
    // An invalid handle is ignored. Otherwise shutdown ends both directions of the connection
    // before close frees the descriptor. Neither result is checked, so an unconnected socket is
    // still closed.
    if (socket == InvalidSocket)
        return;
    ::shutdown(fd(socket), SHUT_RDWR);
    ::close(fd(socket));
}

void closeSocket(SocketHandle socket)
{
    if (socket != InvalidSocket)
        ::close(fd(socket));
}

// On a non-blocking socket, a connect still under way gives -1 with EINPROGRESS. Its outcome shows
// later through pollSocket or waitOnSocketSet.
int connectSocket(SocketHandle socket, uint32_t address, uint16_t port)
{
    sockaddr_in target = makeAddress(address, port);
    return ::connect(fd(socket), reinterpret_cast<sockaddr*>(&target), sizeof target) == 0 ? 0 : -1;
}

int bindSocket(SocketHandle socket, uint32_t address, uint16_t port)
{
    int reuse = 1;
    // SO_REUSEADDR lets a port still held by a closed connection be bound again. If the option
    // cannot be set, the bind is still tried.
    setsockopt(fd(socket), SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
    sockaddr_in local = makeAddress(address, port);
    return ::bind(fd(socket), reinterpret_cast<sockaddr*>(&local), sizeof local) == 0 ? 0 : -1;
}

int listenOnSocket(SocketHandle socket, int backlog)
{
    return ::listen(fd(socket), backlog) == 0 ? 0 : -1;
}

SocketHandle acceptOnSocket(SocketHandle socket)
{
    int s = ::accept4(fd(socket), nullptr, nullptr, SOCK_CLOEXEC);
    return s < 0 ? InvalidSocket : SocketHandle(s);
}

// Returns 0 when getsockname fails. After binding to port 0, this gives the port the system chose.
uint16_t socketLocalPort(SocketHandle socket)
{
    sockaddr_in local;
    socklen_t length = sizeof local;
    if (getsockname(fd(socket), reinterpret_cast<sockaddr*>(&local), &length) != 0)
        return 0;
    return ntohs(local.sin_port);
}

int sendOnSocket(SocketHandle socket, const void* bytes, int count)
{
    // MSG_NOSIGNAL makes a send to a closed peer fail with EPIPE, reported as
    // SocketConnectionReset, instead of raising SIGPIPE.
    ssize_t sent = ::send(fd(socket), bytes, size_t(count), MSG_NOSIGNAL);
    return sent < 0 ? -1 : int(sent);
}

int receiveOnSocket(SocketHandle socket, void* destination, int size)
{
    // A result of 0 is the peer's orderly close.
    ssize_t received = ::recv(fd(socket), destination, size_t(size), 0);
    return received < 0 ? -1 : int(received);
}

int sendDatagram(SocketHandle socket, const void* bytes, int count, uint32_t address, uint16_t port)
{
    sockaddr_in target = makeAddress(address, port);
    ssize_t sent = ::sendto(fd(socket), bytes, size_t(count), MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&target),
                            sizeof target);
    return sent < 0 ? -1 : int(sent);
}

int receiveDatagram(SocketHandle socket, void* destination, int size, uint32_t* fromAddress, uint16_t* fromPort)
{
    sockaddr_in from;
    socklen_t length = sizeof from;
    memset(&from, 0, sizeof from);
    // MSG_TRUNC makes Linux report a datagram's full length, so an oversized
    // one is refused here as Winsock refuses it.
    ssize_t received =
        ::recvfrom(fd(socket), destination, size_t(size), MSG_TRUNC, reinterpret_cast<sockaddr*>(&from), &length);
    if (received < 0)
        return -1;
    // Example: with `size` 512 and a 600-byte datagram, recvfrom returns 600 and the buffer holds
    // the first 512. The call returns -1, and lastSocketError gives SocketMessageTooLong.
    if (received > size) {
        errno = EMSGSIZE;
        return -1;
    }
    if (fromAddress)
        *fromAddress = from.sin_addr.s_addr;
    if (fromPort)
        *fromPort = ntohs(from.sin_port);
    return int(received);
}

// Returns how many of the asked-for flags are set, from 0 to 3, or -1. A null pointer is a flag
// not asked for. Only readable and writable choose the events, since poll reports errors anyway.
int pollSocket(SocketHandle socket, int* readable, int* writable, int* error)
{
    pollfd entry;
    entry.fd = fd(socket);
    entry.events = short((readable ? POLLIN : 0) | (writable ? POLLOUT : 0));
    entry.revents = 0;
    if (::poll(&entry, 1, 0) < 0)
        return -1;
    if (entry.revents & POLLNVAL) {
        errno = EBADF;
        return -1;
    }
    // A socket whose connect failed polls as writable with POLLERR; Windows
    // puts it in the error set alone, and so does this.
    int failed = (entry.revents & POLLERR) != 0;
    // POLLHUP counts as readable, so a reader goes on to recv and sees the close as 0.
    int canRead = (entry.revents & (POLLIN | POLLHUP)) != 0;
    int canWrite = (entry.revents & POLLOUT) != 0 && !failed;
    int sets = 0;
    if (readable) {
        *readable = canRead;
        sets += canRead;
    }
    if (writable) {
        *writable = canWrite;
        sets += canWrite;
    }
    if (error) {
        *error = failed;
        sets += failed;
    }
    return sets;
}

// poll's own array: one entry a socket, filled from the set by each wait.
size_t socketWaitSystemBytes(int capacity)
{
    return size_t(capacity) * sizeof(pollfd);
}

namespace {

// Failed and writable never come together: POLLERR or POLLNVAL hides POLLOUT, as in pollSocket.
int readinessOf(short events)
{
    int readiness = 0;
    if (events & (POLLIN | POLLHUP))
        readiness |= SocketReadable;
    if (events & (POLLERR | POLLNVAL))
        readiness |= SocketFailed;
    else if (events & POLLOUT)
        readiness |= SocketWritable;
    return readiness;
}

} // namespace

// Every entry and readiness flag is rebuilt first, so flags from an earlier wait never survive a
// timeout or failure. Returns poll's count of sockets with any event, 0 on timeout or signal, or
// -1.
int waitOnSocketSet(SocketWaitSet* set, unsigned timeoutMs)
{
    pollfd* entries = static_cast<pollfd*>(set->systemSets);
    for (int i = 0; i < set->count; ++i) {
        int wanted = set->wanted[i];
        entries[i].fd = fd(set->sockets[i]);
        entries[i].events = short(((wanted & SocketReadable) ? POLLIN : 0) | ((wanted & SocketWritable) ? POLLOUT : 0));
        entries[i].revents = 0;
        set->readiness[i] = 0;
    }
    int ready = ::poll(entries, nfds_t(set->count), int(timeoutMs));
    // A signal cut the wait short: nothing is ready, and the caller looks again.
    if (ready < 0 && errno == EINTR)
        return 0;
    for (int i = 0; ready > 0 && i < set->count; ++i)
        set->readiness[i] = readinessOf(entries[i].revents);
    return ready;
}

int setSocketBlocking(SocketHandle socket, int blocking)
{
    // Reads the flags and writes them back, so only O_NONBLOCK changes. Returns 1 on success, 0 on
    // failure.
    int flags = fcntl(fd(socket), F_GETFL, 0);
    if (flags < 0)
        return 0;
    flags = blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK);
    return fcntl(fd(socket), F_SETFL, flags) == 0;
}

int setReceiveBufferSize(SocketHandle socket, int size)
{
    return setsockopt(fd(socket), SOL_SOCKET, SO_RCVBUF, &size, sizeof size) == 0;
}

uint32_t parseIpv4Address(const char* text)
{
    if (!text)
        return NoAddress;
    in_addr_t address = inet_addr(text);
    return address == INADDR_NONE ? NoAddress : uint32_t(address);
}

uint32_t lookupHostIpv4(const char* name)
{
    addrinfo hints;
    memset(&hints, 0, sizeof hints);
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (!name || getaddrinfo(name, nullptr, &hints, &found) != 0 || !found)
        return NoAddress;
    // Only the first address is used; the family hint makes ai_addr a sockaddr_in. The address is
    // copied out before the list is freed.
    uint32_t address = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr.s_addr;
    freeaddrinfo(found);
    return address;
}

} // namespace orvan
