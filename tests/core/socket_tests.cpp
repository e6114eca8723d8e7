/*
 * Checks the socket layer on loopback. Failures must surface through lastSocketError as the
 * layer's own common codes on either platform. A refused non-blocking connect must show in the
 * error set only, and a wait set must report each socket's readiness and time out when nothing is
 * ready. Datagrams must carry their sender, an oversize one must be refused, and addresses must
 * parse only from dotted text. The fixture brackets each test with socketStartup and
 * socketCleanup, while the address test runs without it. Each asynchronous outcome is polled with
 * waitUntil for up to five seconds rather than expected at once.
 */
#include "core/socket.h"
#include "tests/support/wait.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace orvan;

namespace {

// Parsed during static initialisation, before any socketStartup; the address test shows that
// parsing needs no startup and yields network byte order.
const uint32_t loopback = parseIpv4Address("127.0.0.1");

class Sockets : public ::testing::Test {
protected:
    void SetUp() override { socketStartup(); }
    void TearDown() override { socketCleanup(); }
};

// A listening socket on a free loopback port.
SocketHandle listenOnLoopback(uint16_t* port)
{
    // Port 0 lets the system pick a free port, which socketLocalPort reads back; backlog 4 covers
    // the three clients a test connects one at a time.
    SocketHandle listener = openStreamSocket();
    EXPECT_EQ(bindSocket(listener, loopback, 0), 0);
    EXPECT_EQ(listenOnSocket(listener, 4), 0);
    *port = socketLocalPort(listener);
    return listener;
}

} // namespace

TEST_F(Sockets, ErrorsUseTheCommonNumbers)
{
    SocketHandle idle = openStreamSocket();
    char byte;
    // A socket that was never connected refuses to receive.
    EXPECT_EQ(receiveOnSocket(idle, &byte, 1), -1);
    EXPECT_EQ(lastSocketError(), SocketNotConnected);
    closeSocket(idle);

    uint16_t port = 0;
    SocketHandle listener = listenOnLoopback(&port);
    SocketHandle client = openStreamSocket();
    ASSERT_TRUE(setSocketBlocking(client, 0));
    // On loopback the connect may finish at once; otherwise a non-blocking connect reports
    // SocketWouldBlock on Windows or SocketInProgress on POSIX, and both are accepted.
    if (connectSocket(client, loopback, port) != 0) {
        int error = lastSocketError();
        EXPECT_TRUE(error == SocketWouldBlock || error == SocketInProgress) << error;
    }
    int writable = 0;
    // Writability marks the finished connect; with no data sent, the non-blocking receive must
    // then fail with SocketWouldBlock rather than block.
    EXPECT_TRUE(waitUntil([&] { return pollSocket(client, nullptr, &writable, nullptr) == 1 && writable; }, 5000));
    EXPECT_EQ(receiveOnSocket(client, &byte, 1), -1);
    EXPECT_EQ(lastSocketError(), SocketWouldBlock);
    shutdownAndCloseSocket(client);
    closeSocket(listener);
}

TEST_F(Sockets, RefusedConnectShowsInTheErrorSetAlone)
{
    uint16_t port = 0;
    // Binding and then closing frees the port, so a connect to it is refused.
    closeSocket(listenOnLoopback(&port)); // a port nobody listens on now
    SocketHandle client = openStreamSocket();
    ASSERT_TRUE(setSocketBlocking(client, 0));
    connectSocket(client, loopback, port);
    int writable = 0, error = 0, sets = 0;
    EXPECT_TRUE(waitUntil(
        [&] {
            sets = pollSocket(client, nullptr, &writable, &error);
            return sets != 0;
        },
        5000));
    // Readability was not asked (nullptr), so the return counts the sets the socket appeared in:
    // exactly one, the error set, with writable left at 0.
    EXPECT_EQ(sets, 1);
    EXPECT_EQ(error, 1);
    EXPECT_EQ(writable, 0);
    closeSocket(client);
}

TEST_F(Sockets, AWaitSetReportsEachSocketForWhatItWasAskedAbout)
{
    uint16_t port = 0;
    SocketHandle listener = listenOnLoopback(&port);
    SocketHandle clients[3];
    SocketHandle served[3];
    for (int i = 0; i < 3; ++i) {
        clients[i] = openStreamSocket();
        ASSERT_EQ(connectSocket(clients[i], loopback, port), 0);
        served[i] = acceptOnSocket(listener);
        ASSERT_NE(served[i], InvalidSocket);
    }
    // Data for the first and the last client only.
    ASSERT_EQ(sendOnSocket(served[0], "x", 1), 1);
    ASSERT_EQ(sendOnSocket(served[2], "x", 1), 1);
    uint16_t deadPort = 0;
    closeSocket(listenOnLoopback(&deadPort));
    SocketHandle refused = openNonBlockingStreamSocket();
    ASSERT_NE(refused, InvalidSocket);
    connectSocket(refused, loopback, deadPort);

    SocketWaitSet* set = nullptr;
    // Room for four entries; each add returns its slot index, and a fifth add gets -1.
    ASSERT_EQ(reserveSocketWaitSet(&set, 4), 1);
    EXPECT_EQ(addToSocketWaitSet(set, clients[0], SocketReadable), 0);
    EXPECT_EQ(addToSocketWaitSet(set, clients[1], SocketReadable), 1);
    EXPECT_EQ(addToSocketWaitSet(set, clients[2], SocketReadable | SocketWritable), 2);
    EXPECT_EQ(addToSocketWaitSet(set, refused, SocketWritable), 3);
    EXPECT_EQ(addToSocketWaitSet(set, clients[1], SocketReadable), -1) << "beyond the room reserved";
    EXPECT_TRUE(waitUntil(
        [&] {
            // Data and the refusal arrive asynchronously, so 50 ms waits repeat until slots 0, 2
            // and 3 all show what is expected.
            return waitOnSocketSet(set, 50) > 0 && socketReadiness(set, 0) &&
                   socketReadiness(set, 2) == (SocketReadable | SocketWritable) && socketReadiness(set, 3);
        },
        5000));
    EXPECT_EQ(socketReadiness(set, 0), SocketReadable);
    // Client 1 got no data, so its slot stays 0 although it was waited on.
    EXPECT_EQ(socketReadiness(set, 1), 0);
    EXPECT_EQ(socketReadiness(set, 2), SocketReadable | SocketWritable);
    // Masked so that extra bits on the refused socket don't matter; it must report failure without
    // writability.
    EXPECT_EQ(socketReadiness(set, 3) & (SocketFailed | SocketWritable), SocketFailed);

    // Nothing ready: the wait lasts its timeout.
    clearSocketWaitSet(set);
    // Clearing restarts slot numbering at 0.
    EXPECT_EQ(addToSocketWaitSet(set, clients[1], SocketReadable), 0);
    uint32_t start = millisecondTicks();
    EXPECT_EQ(waitOnSocketSet(set, 100), 0);
    // 20 ms of slack for tick granularity: a full 100 ms wait may measure as little as 80.
    EXPECT_GE(millisecondTicks() - start + 20, 100u);

    freeSocketWaitSet(set);
    closeSocket(refused);
    for (int i = 0; i < 3; ++i) {
        closeSocket(clients[i]);
        closeSocket(served[i]);
    }
    closeSocket(listener);
}

TEST_F(Sockets, DatagramsCarryTheirSenderAndOversizeIsRefused)
{
    SocketHandle receiver = openDatagramSocket();
    ASSERT_EQ(bindSocket(receiver, loopback, 0), 0);
    uint16_t receiverPort = socketLocalPort(receiver);
    SocketHandle sender = openDatagramSocket();
    ASSERT_EQ(bindSocket(sender, loopback, 0), 0);

    char big[100];
    memset(big, 'b', sizeof big);
    ASSERT_EQ(sendDatagram(sender, big, sizeof big, loopback, receiverPort), int(sizeof big));
    ASSERT_EQ(sendDatagram(sender, "hi", 2, loopback, receiverPort), 2);

    char buffer[64];
    uint32_t from = 0;
    uint16_t fromPort = 0;
    ASSERT_TRUE(waitUntil([&] { return isReadable(receiver) == 1; }, 5000));
    // The 100-byte datagram does not fit in 64 bytes and is refused with SocketMessageTooLong; the
    // next receive gets "hi", so the oversize datagram was consumed rather than left queued.
    EXPECT_EQ(receiveDatagram(receiver, buffer, sizeof buffer, &from, &fromPort), -1);
    EXPECT_EQ(lastSocketError(), SocketMessageTooLong);
    ASSERT_TRUE(waitUntil([&] { return isReadable(receiver) == 1; }, 5000));
    EXPECT_EQ(receiveDatagram(receiver, buffer, sizeof buffer, &from, &fromPort), 2);
    EXPECT_EQ(from, loopback);
    // The sender was bound, so the port the receiver sees equals the sender's local port.
    EXPECT_EQ(fromPort, socketLocalPort(sender));
    closeSocket(sender);
    closeSocket(receiver);
}

TEST(Addresses, DottedTextParsesAndNamesDoNot)
{
    EXPECT_EQ(parseIpv4Address("127.0.0.1"), loopback);
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&loopback);
    EXPECT_EQ(bytes[0], 127); // network byte order
    EXPECT_EQ(bytes[3], 1);
    // Names are not resolved: both "localhost" and nullptr give NoAddress.
    EXPECT_EQ(parseIpv4Address("localhost"), NoAddress);
    EXPECT_EQ(parseIpv4Address(nullptr), NoAddress);
}
