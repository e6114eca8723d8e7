/*
 * Implements the same socket calls over Winsock, IPv4 only. Errors stay in Winsock's last-error
 * value, which lastSocketError returns unchanged. socketStartup must succeed before any other
 * call, and socketCleanup pairs with it. pollSocket runs select with a zero timeout on one socket.
 * waitOnSocketSet lays three fd_set records in the set's systemSets, fills them from its sockets,
 * calls select once and maps the answer back into readiness flags.
 */
#include "core/socket.h"

#include "core/socket_wait_set.h"

#include <cstddef>

#include <winsock2.h>
#include <ws2tcpip.h>

namespace orvan {

namespace {

sockaddr_in makeAddress(uint32_t address, uint16_t port)
{
    sockaddr_in result;
    ZeroMemory(&result, sizeof result);
    result.sin_family = AF_INET;
    result.sin_addr.s_addr = address;
    result.sin_port = htons(port);
    return result;
}

SOCKET sock(SocketHandle socket)
{
    return SOCKET(socket);
}

// Maps INVALID_SOCKET onto the library's InvalidSocket, so callers test one value on either
// platform.
SocketHandle handleOf(SOCKET s)
{
    return s == INVALID_SOCKET ? InvalidSocket : SocketHandle(s);
}

} // namespace

int socketStartup()
{
    WSADATA data;
    // Returns 0 on success or a Winsock error code.
    return WSAStartup(0x0101, &data);
}

int socketCleanup()
{
    return WSACleanup();
}

int lastSocketError()
{
    // Winsock's own numbers are the common code space.
    return WSAGetLastError();
}

SocketHandle openStreamSocket()
{
    return handleOf(::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
}

SocketHandle openNonBlockingStreamSocket()
{
    // Winsock has no flag for it at creation: two calls.
    SocketHandle socket = openStreamSocket();
    if (socket != InvalidSocket && !setSocketBlocking(socket, 0)) {
        // The error is saved and restored around closesocket, so lastSocketError reports why the
        // switch failed rather than what the close did.
        int error = WSAGetLastError();
        ::closesocket(sock(socket));
        WSASetLastError(error);
        return InvalidSocket;
    }
    return socket;
}

SocketHandle openDatagramSocket()
{
    return handleOf(::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP));
}

void shutdownAndCloseSocket(SocketHandle socket)
{
    if (socket == InvalidSocket)
        return;
    ::shutdown(sock(socket), SD_BOTH);
    ::closesocket(sock(socket));
}

void closeSocket(SocketHandle socket)
{
    if (socket != InvalidSocket)
        ::closesocket(sock(socket));
}

int connectSocket(SocketHandle socket, uint32_t address, uint16_t port)
{
    sockaddr_in target = makeAddress(address, port);
    return ::connect(sock(socket), reinterpret_cast<sockaddr*>(&target), sizeof target) == 0 ? 0 : -1;
}

int bindSocket(SocketHandle socket, uint32_t address, uint16_t port)
{
    sockaddr_in local = makeAddress(address, port);
    return ::bind(sock(socket), reinterpret_cast<sockaddr*>(&local), sizeof local) == 0 ? 0 : -1;
}

int listenOnSocket(SocketHandle socket, int backlog)
{
    return ::listen(sock(socket), backlog) == 0 ? 0 : -1;
}

SocketHandle acceptOnSocket(SocketHandle socket)
{
    return handleOf(::accept(sock(socket), nullptr, nullptr));
}

uint16_t socketLocalPort(SocketHandle socket)
{
    sockaddr_in local;
    int length = sizeof local;
    if (getsockname(sock(socket), reinterpret_cast<sockaddr*>(&local), &length) != 0)
        return 0;
    return ntohs(local.sin_port);
}

int sendOnSocket(SocketHandle socket, const void* bytes, int count)
{
    // No flag against SIGPIPE is needed, as Windows raises no such signal.
    int sent = ::send(sock(socket), static_cast<const char*>(bytes), count, 0);
    return sent == SOCKET_ERROR ? -1 : sent;
}

int receiveOnSocket(SocketHandle socket, void* destination, int size)
{
    int received = ::recv(sock(socket), static_cast<char*>(destination), size, 0);
    return received == SOCKET_ERROR ? -1 : received;
}

int sendDatagram(SocketHandle socket, const void* bytes, int count, uint32_t address, uint16_t port)
{
    sockaddr_in target = makeAddress(address, port);
    int sent = ::sendto(sock(socket), static_cast<const char*>(bytes), count, 0, reinterpret_cast<sockaddr*>(&target),
                        sizeof target);
    return sent == SOCKET_ERROR ? -1 : sent;
}

int receiveDatagram(SocketHandle socket, void* destination, int size, uint32_t* fromAddress, uint16_t* fromPort)
{
    sockaddr_in from;
    int length = sizeof from;
    ZeroMemory(&from, sizeof from);
    int received =
        ::recvfrom(sock(socket), static_cast<char*>(destination), size, 0, reinterpret_cast<sockaddr*>(&from), &length);
    // An oversized datagram fails here with WSAEMSGSIZE; the POSIX file reproduces this case.
    if (received == SOCKET_ERROR)
        return -1;
    if (fromAddress)
        *fromAddress = from.sin_addr.s_addr;
    if (fromPort)
        *fromPort = ntohs(from.sin_port);
    return received;
}

// Returns the number of sets that kept the socket, 0 to 3, or -1. Winsock ignores select's first
// argument, and the zero timeval makes select return at once.
int pollSocket(SocketHandle socket, int* readable, int* writable, int* error)
{
    fd_set readSet, writeSet, errorSet;
    FD_ZERO(&readSet);
    FD_ZERO(&writeSet);
    FD_ZERO(&errorSet);
    if (readable)
        FD_SET(sock(socket), &readSet);
    if (writable)
        FD_SET(sock(socket), &writeSet);
    if (error)
        FD_SET(sock(socket), &errorSet);
    timeval zero = {0, 0};
    int ready = ::select(0, readable ? &readSet : nullptr, writable ? &writeSet : nullptr, error ? &errorSet : nullptr,
                         &zero);
    if (ready == SOCKET_ERROR)
        return -1;
    if (readable)
        *readable = FD_ISSET(sock(socket), &readSet) ? 1 : 0;
    if (writable)
        *writable = FD_ISSET(sock(socket), &writeSet) ? 1 : 0;
    if (error)
        *error = FD_ISSET(sock(socket), &errorSet) ? 1 : 0;
    return ready;
}

// One select over three sets (read, write, error) sized to the room reserved,
// one after another in systemSets: Winsock reads fd_count entries, however
// many FD_SETSIZE names. Not WSAPoll: it is missing before Vista, and before
// Windows 10 version 2004 it never reports a failed connect, which select
// puts in the error set.
namespace {

enum { ReadSet = 0, WriteSet = 1, ErrorSet = 2 };

// Bytes for one fd_set holding `capacity` sockets: the fd_count header with its padding, then the
// array. On 64-bit Windows a capacity of 3 gives 8 + 3 × 8 = 32 bytes.
size_t setBytes(int capacity)
{
    return offsetof(fd_set, fd_array) + size_t(capacity) * sizeof(SOCKET);
}

fd_set* systemSet(SocketWaitSet* set, int which)
{
    // Offsets follow the current capacity and move when the set grows. Every wait refills the
    // sets, so nothing stored is lost.
    return reinterpret_cast<fd_set*>(static_cast<char*>(set->systemSets) + which * setBytes(set->capacity));
}

// Marks `flag` on every socket of the set that select left in `result`. The
// search resumes where the last one ended, since select keeps the order.
void collect(SocketWaitSet* set, const fd_set* result, int flag)
{
    // After a match, `at` stays on the found slot and the next search starts there. Example: with
    // sockets A, B, C and B, C returned, B is found after trying A, then C after trying B.
    int at = 0;
    for (u_int i = 0; i < result->fd_count; ++i) {
        for (int tried = 0; tried < set->count; ++tried, at = (at + 1) % set->count) {
            if (sock(set->sockets[at]) == result->fd_array[i]) {
                set->readiness[at] |= flag;
                break;
            }
        }
    }
}

} // namespace

size_t socketWaitSystemBytes(int capacity)
{
    return 3 * setBytes(capacity);
}

int waitOnSocketSet(SocketWaitSet* set, unsigned timeoutMs)
{
    // With no sockets, it sleeps for the timeout instead of calling select on empty sets. This
    // also keeps collect from taking a modulus by a zero count.
    if (set->count == 0) {
        Sleep(timeoutMs);
        return 0;
    }
    fd_set* readSet = systemSet(set, ReadSet);
    fd_set* writeSet = systemSet(set, WriteSet);
    fd_set* errorSet = systemSet(set, ErrorSet);
    readSet->fd_count = writeSet->fd_count = errorSet->fd_count = 0;
    for (int i = 0; i < set->count; ++i) {
        SOCKET s = sock(set->sockets[i]);
        set->readiness[i] = 0;
        if (set->wanted[i] & SocketReadable)
            readSet->fd_array[readSet->fd_count++] = s;
        if (set->wanted[i] & SocketWritable)
            writeSet->fd_array[writeSet->fd_count++] = s;
        // Every socket goes into the error set whatever it asked for, so a failed connect is
        // always seen.
        errorSet->fd_array[errorSet->fd_count++] = s;
    }
    // Splits milliseconds into seconds and microseconds: 2500 ms becomes 2 s and 500000 µs.
    timeval timeout = {long(timeoutMs / 1000), long(timeoutMs % 1000) * 1000};
    int ready = ::select(0, readSet, writeSet, errorSet, &timeout);
    if (ready == SOCKET_ERROR)
        return -1;
    if (ready == 0)
        return 0;
    collect(set, readSet, SocketReadable);
    collect(set, writeSet, SocketWritable);
    collect(set, errorSet, SocketFailed);
    // select counts a socket once per set it is in, so the count is redone per socket to match the
    // POSIX return. A socket both readable and writable counts 2 for select but 1 here.
    int sockets = 0;
    for (int i = 0; i < set->count; ++i)
        sockets += set->readiness[i] != 0;
    return sockets;
}

int setSocketBlocking(SocketHandle socket, int blocking)
{
    u_long nonBlocking = blocking ? 0 : 1;
    // FIONBIO with a non-zero value makes the socket non-blocking.
    return ioctlsocket(sock(socket), FIONBIO, &nonBlocking) == 0;
}

int setReceiveBufferSize(SocketHandle socket, int size)
{
    return setsockopt(sock(socket), SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&size), sizeof size) == 0;
}

uint32_t parseIpv4Address(const char* text)
{
    if (!text)
        return NoAddress;
    unsigned long address = inet_addr(text);
    return address == INADDR_NONE ? NoAddress : uint32_t(address);
}

uint32_t lookupHostIpv4(const char* name)
{
    if (!name)
        return NoAddress;
    hostent* found = gethostbyname(name);
    if (!found || found->h_addrtype != AF_INET || !found->h_addr_list[0])
        return NoAddress;
    uint32_t address;
    // The first address, already in network byte order, is copied into the result.
    CopyMemory(&address, found->h_addr_list[0], sizeof address);
    return address;
}

} // namespace orvan
