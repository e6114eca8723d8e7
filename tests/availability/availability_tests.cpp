#include "availability/availability.h"
#include "core/clock.h"
#include "core/socket.h"
#include "tests/support/wait.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace orvan;

namespace {

const uint32_t loopback = parseIpv4Address("127.0.0.1");
const std::string didizovQuery("\x09\0\0\0\0didizov\0", 13);

// Waits are generous: under AddressSanitizer, or Wine on a loaded machine, a
// loopback datagram can take a good part of a second. Only the lower bounds
// of the resend timing are tight, since the check must never act early.
constexpr unsigned AnswerWaitMs = 5000;

// A UDP stand-in for the availability service on a free loopback port.
class Responder {
public:
    Responder()
    {
        socket_ = openDatagramSocket();
        bindSocket(socket_, loopback, 0);
        port = socketLocalPort(socket_);
    }
    ~Responder() { closeSocket(socket_); }

    // Waits up to `timeoutMs` for a query; empty when none came.
    std::string receiveQuery(unsigned timeoutMs = AnswerWaitMs)
    {
        if (!waitUntil([&] { return isReadable(socket_) == 1; }, timeoutMs, 1))
            return {};
        char buffer[128];
        int length = receiveDatagram(socket_, buffer, sizeof buffer, &clientAddress_, &clientPort_);
        return length > 0 ? std::string(buffer, size_t(length)) : std::string();
    }

    void reply(const std::string& datagram) { replyFrom(socket_, datagram); }

    void replyFrom(SocketHandle from, const std::string& datagram)
    {
        sendDatagram(from, datagram.data(), int(datagram.size()), clientAddress_, clientPort_);
    }

    uint16_t port = 0;

private:
    SocketHandle socket_;
    uint32_t clientAddress_ = 0;
    uint16_t clientPort_ = 0;
};

std::string replyWithFlags(uint8_t low)
{
    return std::string("\xFE\xFD\x09\0\0\0", 6) + char(low);
}

AvailabilityResult pollUntilFinal(unsigned timeoutMs)
{
    AvailabilityResult result = Waiting;
    waitUntil([&] { return (result = pollAvailabilityCheck()) != Waiting; }, timeoutMs, 5);
    return result;
}

class Availability : public ::testing::Test {
protected:
    void SetUp() override { socketStartup(); }
    void TearDown() override { socketCleanup(); }
};

} // namespace

TEST_F(Availability, FlagsDecideTheResult)
{
    struct Case {
        uint8_t flags;
        AvailabilityResult expected;
    } cases[] = {{1, Unavailable}, {2, TemporarilyUnavailable}, {3, Unavailable}, {4, Available}, {0, Available}};
    for (const Case& c : cases) {
        Responder service;
        startAvailabilityCheck("didizov", "127.0.0.1", service.port);
        ASSERT_EQ(service.receiveQuery(), didizovQuery);
        service.reply(replyWithFlags(c.flags));
        EXPECT_EQ(pollUntilFinal(AnswerWaitMs), c.expected) << "flags " << int(c.flags);
        EXPECT_EQ(availabilityResult, c.expected);
        EXPECT_STREQ(registeredGameName, "didizov");
    }
}

TEST_F(Availability, InvalidRepliesAreIgnoredAndTheCheckGoesOn)
{
    struct Case {
        const char* name;
        std::string datagram;
        bool fromOtherPort;
    } cases[] = {
        {"six bytes", std::string("\xFE\xFD\x09\0\0\0", 6), false},
        {"longer than 64 bytes", replyWithFlags(1) + std::string(60, 'x'), false},
        {"wrong header", std::string("\xFE\xFD\x08\0\0\0\x01", 7), false},
        {"another source port", replyWithFlags(1), true},
    };
    for (const Case& c : cases) {
        Responder service;
        startAvailabilityCheck("didizov", "127.0.0.1", service.port);
        ASSERT_EQ(service.receiveQuery(), didizovQuery) << c.name;
        SocketHandle other = openDatagramSocket();
        bindSocket(other, loopback, 0);
        if (c.fromOtherPort)
            service.replyFrom(other, c.datagram);
        else
            service.reply(c.datagram);
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(pollAvailabilityCheck(), Waiting) << c.name;
        // The genuine answer follows the invalid one on the same path, so the
        // check reads the invalid one first whenever it arrives: only when
        // that one was ignored does the result come from the genuine flags.
        service.reply(replyWithFlags(2));
        EXPECT_EQ(pollUntilFinal(AnswerWaitMs), TemporarilyUnavailable) << c.name;
        closeSocket(other);
    }
}

TEST_F(Availability, SilentServiceGetsOneResendThenCountsAsAvailable)
{
    Responder service;
    uint32_t start = millisecondTicks();
    startAvailabilityCheck("didizov", "127.0.0.1", service.port);
    ASSERT_EQ(service.receiveQuery(), didizovQuery);

    AvailabilityResult result = Waiting;
    std::string resend;
    uint32_t resendAt = 0;
    while (result == Waiting && millisecondTicks() - start < 10000) {
        result = pollAvailabilityCheck();
        if (resend.empty()) {
            std::string datagram = service.receiveQuery(0);
            if (!datagram.empty()) {
                resend = datagram;
                resendAt = millisecondTicks() - start;
            }
        }
        sleepMs(10);
    }
    uint32_t finishedAt = millisecondTicks() - start;
    EXPECT_EQ(resend, didizovQuery);
    EXPECT_GT(resendAt, 2000u);
    EXPECT_LT(resendAt, 3500u);
    EXPECT_EQ(result, Available);
    EXPECT_GT(finishedAt, 4000u);
    EXPECT_LT(finishedAt, 7000u);
    EXPECT_EQ(service.receiveQuery(0), "") << "only two datagrams are sent";
}

TEST_F(Availability, UnresolvableServiceIsAvailableAtOnce)
{
    // A label over 63 characters cannot be put into a DNS query, so the
    // lookup fails on this machine without sending anything anywhere.
    const std::string unresolvable = std::string(64, 'x') + ".invalid";
    const uint16_t anyPort = 9;
    startAvailabilityCheck("didizov", unresolvable.c_str(), anyPort);
    EXPECT_EQ(pollAvailabilityCheck(), Available);
    EXPECT_EQ(availabilityResult, Available);
}
