/*
 * Runs one availability check as a small state machine over file-scope state.
 * startAvailabilityCheck resolves the service, builds the query and sends it.
 * pollAvailabilityCheck, called repeatedly, reads replies without blocking and resends once after
 * 2 s of silence. It ends with Available after a second silence. finish closes the socket and
 * records availabilityResult, and a socket left invalid by a failed lookup or open makes the next
 * poll answer Available.
 */
#include "availability/availability.h"

#include "core/clock.h"
#include "core/socket.h"
#include "core/text.h"

#include <cstring>

namespace orvan {

char registeredGameName[64];
AvailabilityResult availabilityResult = Waiting;

namespace {

constexpr uint8_t QueryType = 0x09;
constexpr uint32_t ResendAfterMs = 2000;
constexpr int MinimumReplyLength = 7;
constexpr int DatagramCapacity = 64;

SocketHandle availabilitySocket = InvalidSocket;
uint32_t serviceAddress;
uint16_t servicePort;
uint8_t queryPacket[DatagramCapacity];
int queryLength;
uint32_t lastSendTime;
int resendCount;

void sendQuery()
{
    // A failed send only leads to the timeout path.
    sendDatagram(availabilitySocket, queryPacket, queryLength, serviceAddress, servicePort);
    lastSendTime = millisecondTicks();
}

AvailabilityResult finish(AvailabilityResult result)
{
    closeSocket(availabilitySocket);
    availabilitySocket = InvalidSocket;
    availabilityResult = result;
    return result;
}

AvailabilityResult resultFromFlags(const uint8_t* flags)
{
    // The four flag bytes are read big-endian, and bit 0 wins over bit 1: flags 00 00 00 03 give
    // Unavailable, while 00 00 00 02 give TemporarilyUnavailable.
    uint32_t word = uint32_t(flags[0]) << 24 | uint32_t(flags[1]) << 16 | uint32_t(flags[2]) << 8 | flags[3];
    if (word & 1u)
        return Unavailable;
    if (word & 2u)
        return TemporarilyUnavailable;
    return Available;
}

// Reads one datagram; Waiting when it is not a valid reply from the service.
AvailabilityResult readReply()
{
    uint8_t reply[DatagramCapacity];
    uint32_t fromAddress = 0;
    uint16_t fromPort = 0;
    int length = receiveDatagram(availabilitySocket, reply, sizeof reply, &fromAddress, &fromPort);
    // A datagram from any other address or port, or shorter than the 3-byte header plus 4 flag
    // bytes, is ignored and the check keeps waiting.
    if (length < MinimumReplyLength || fromAddress != serviceAddress || fromPort != servicePort)
        return Waiting;
    if (reply[0] != 0xFE || reply[1] != 0xFD || reply[2] != QueryType)
        return Waiting;
    return resultFromFlags(reply + 3);
}

} // namespace

void startAvailabilityCheck(const char* gameName, const char* serviceHost, uint16_t port)
{
    copyBounded(registeredGameName, gameName, sizeof registeredGameName);
    availabilitySocket = InvalidSocket;
    availabilityResult = Waiting;
    socketStartup();

    uint32_t address = parseIpv4Address(serviceHost);
    if (address == NoAddress)
        address = lookupHostIpv4(serviceHost);
    if (address == NoAddress)
        return;
    serviceAddress = address;
    servicePort = port;

    availabilitySocket = openDatagramSocket();
    if (availabilitySocket == InvalidSocket)
        return;

    memset(queryPacket, 0, sizeof queryPacket);
    queryPacket[0] = QueryType;
    // The name and its NUL must fit the datagram after the 5-byte header.
    size_t nameLength = strlen(gameName);
    if (nameLength > DatagramCapacity - 6)
        nameLength = DatagramCapacity - 6;
    memcpy(queryPacket + 5, gameName, nameLength);
    // The size counts the 5-byte header, the name and the zero byte left by the memset, so a
    // 10-character name gives 16 bytes.
    queryLength = int(nameLength) + 6;

    sendQuery();
    resendCount = 0;
}

AvailabilityResult pollAvailabilityCheck()
{
    if (availabilitySocket == InvalidSocket) {
        availabilityResult = Available;
        return Available;
    }
    if (isReadable(availabilitySocket)) {
        AvailabilityResult result = readReply();
        if (result != Waiting)
            return finish(result);
    }
    // The unsigned difference stays right across tick wrap, and the resend comes only once more
    // than 2000 ms have passed.
    if (millisecondTicks() - lastSendTime <= ResendAfterMs)
        return Waiting;
    // The single resend also went unanswered, so the check fails open.
    if (resendCount == 1)
        return finish(Available);
    sendQuery();
    ++resendCount;
    return Waiting;
}

} // namespace orvan
