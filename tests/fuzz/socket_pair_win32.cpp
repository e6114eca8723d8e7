#include "tests/fuzz/fuzz_support.h"

using namespace orvan;

namespace {

const uint32_t loopback = parseIpv4Address("127.0.0.1");

SocketHandle listener = InvalidSocket;
uint16_t listenerPort;

bool listening()
{
    if (listener != InvalidSocket)
        return true;
    socketStartup();
    listener = openStreamSocket();
    if (listener == InvalidSocket)
        return false;
    // Binding to port 0 lets the system pick a free port, which socketLocalPort reads back below.
    if (bindSocket(listener, loopback, 0) != 0 || listenOnSocket(listener, 4) != 0) {
        closeSocket(listener);
        listener = InvalidSocket;
        return false;
    }
    listenerPort = socketLocalPort(listener);
    return true;
}

} // namespace

// Winsock has no local socket pair: a loopback connection stands in for one.
bool openSocketPair(SocketHandle* first, SocketHandle* second)
{
    if (!listening())
        return false;
    *first = openStreamSocket();
    if (*first == InvalidSocket)
        return false;
    if (connectSocket(*first, loopback, listenerPort) != 0 || (*second = acceptOnSocket(listener)) == InvalidSocket) {
        closeSocket(*first);
        return false;
    }
    return setSocketBlocking(*first, 0) && setSocketBlocking(*second, 0);
}
