// The availability reply, through the real check on loopback: the fuzz bytes
// are one datagram from the service. Each input is sent first from a foreign
// port (never accepted), then from the service itself, then followed by a
// plain "available" reply. Checked against an independent reading of the
// reply's form: 7 to 64 bytes beginning FE FD 09, the flags' bit 0
// (unavailable) winning over bit 1 (temporarily unavailable). A datagram that
// is not accepted costs one poll and leaves the check waiting, so the reply
// after it still ends the check.
#include "availability/availability.h"
#include "core/clock.h"
#include "core/socket.h"
#include "tests/fuzz/fuzz_support.h"

#include <cstdint>
#include <cstring>

using namespace orvan;

namespace {

const uint32_t loopback = parseIpv4Address("127.0.0.1");
const char GameName[] = "didizov";
const uint8_t PlainAvailable[] = {0xFE, 0xFD, 0x09, 0, 0, 0, 0};
constexpr size_t LargestDatagram = 65507;
constexpr unsigned QueryWaitMs = 2000;

struct Service {
    SocketHandle socket = InvalidSocket;
    uint16_t port = 0;
};

Service openService()
{
    socketStartup();
    Service service;
    service.socket = openDatagramSocket();
    FUZZ_CHECK(service.socket != InvalidSocket);
    FUZZ_CHECK(bindSocket(service.socket, loopback, 0) == 0);
    FUZZ_CHECK(setSocketBlocking(service.socket, 0));
    service.port = socketLocalPort(service.socket);
    return service;
}

// The check's query; returns the port it came from.
uint16_t receiveQuery(const Service& service)
{
    uint8_t query[64];
    uint32_t fromAddress = 0;
    uint16_t fromPort = 0;
    int length = -1;
    for (uint32_t start = millisecondTicks(); length < 0 && millisecondTicks() - start < QueryWaitMs;) {
        length = receiveDatagram(service.socket, query, sizeof query, &fromAddress, &fromPort);
        if (length < 0)
            sleepMs(1);
    }
    const uint8_t expected[] = {0x09, 0, 0, 0, 0, 'd', 'i', 'd', 'i', 'z', 'o', 'v', 0};
    FUZZ_CHECK(length == int(sizeof expected) && memcmp(query, expected, sizeof expected) == 0);
    return fromPort;
}

AvailabilityResult expectedResult(const uint8_t* reply, size_t size)
{
    if (size < 7 || size > 64 || reply[0] != 0xFE || reply[1] != 0xFD || reply[2] != 0x09)
        return Waiting;
    if (reply[6] & 1)
        return Unavailable;
    if (reply[6] & 2)
        return TemporarilyUnavailable;
    return Available;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Service service = openService();
    static Service foreign = openService();
    if (size > LargestDatagram)
        size = LargestDatagram;

    startAvailabilityCheck(GameName, "127.0.0.1", service.port);
    uint16_t checkPort = receiveQuery(service);
    FUZZ_CHECK(sendDatagram(foreign.socket, data, int(size), loopback, checkPort) == int(size));
    FUZZ_CHECK(sendDatagram(service.socket, data, int(size), loopback, checkPort) == int(size));
    FUZZ_CHECK(sendDatagram(service.socket, PlainAvailable, sizeof PlainAvailable, loopback, checkPort) ==
               int(sizeof PlainAvailable));

    FUZZ_CHECK(pollAvailabilityCheck() == Waiting);
    AvailabilityResult expected = expectedResult(data, size);
    AvailabilityResult result = pollAvailabilityCheck();
    FUZZ_CHECK(result == expected);
    if (result == Waiting) {
        FUZZ_CHECK(pollAvailabilityCheck() == Available);
        FUZZ_CHECK(availabilityResult == Available);
    } else {
        FUZZ_CHECK(availabilityResult == result);
    }
    return 0;
}
