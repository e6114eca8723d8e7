/*
 * Runs a loopback HTTP server on its own thread that serves one connection at a time and reads
 * each request in small, paced reads. The constructor binds a free port and starts serve, which
 * polls a nonblocking listener and hands each connection to serveConnection. That reads until the
 * head and Content-Length body are in, stores them under the mutex for head() and body(), sends a
 * fixed 200 reply and counts it in served_. The destructor sets stopping_, which every loop
 * checks, before joining the thread and closing the listener.
 */
#include "tests/http_post/slow_sink.h"

#include "core/clock.h"
#include "core/socket.h"

#include <cstdlib>

using namespace orvan;

namespace {

// A small window: the client's socket fills long before its body is out.
constexpr int SmallReceiveBuffer = 16384;
// The sleep when there is nothing to accept or read, so the polling loops do not spin.
constexpr unsigned IdleStepMs = 1;
// A connection that has not delivered its whole body within a minute is dropped without storing
// anything or counting it.
constexpr unsigned ConnectionTimeoutMs = 60000;

} // namespace

SlowSink::SlowSink(int bytesPerRead, unsigned pauseMs, bool toyRecords)
    : bytesPerRead_(bytesPerRead), pauseMs_(pauseMs), toyRecords_(toyRecords)
{
    socketStartup();
    listener_ = openStreamSocket();
    // Set before listen: accepted sockets take the listener's buffer size.
    setReceiveBufferSize(listener_, SmallReceiveBuffer);
    // Port 0 lets the system choose a free port, read back into port_ for url().
    bindSocket(listener_, parseIpv4Address("127.0.0.1"), 0);
    listenOnSocket(listener_, 8);
    // Nonblocking, so accept returns InvalidSocket instead of waiting and serve keeps seeing
    // stopping_.
    setSocketBlocking(listener_, 0);
    port_ = socketLocalPort(listener_);
    thread_ = std::thread([this] { serve(); });
}

SlowSink::~SlowSink()
{
    // Set before join: serve and serveConnection check it on every iteration, so the thread
    // returns within one pause.
    stopping_ = true;
    thread_.join();
    closeSocket(listener_);
}

std::string SlowSink::url(const std::string& path) const
{
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::string SlowSink::head() const
{
    std::lock_guard<std::mutex> guard(mutex_);
    return head_;
}

std::string SlowSink::body() const
{
    std::lock_guard<std::mutex> guard(mutex_);
    return body_;
}

void SlowSink::serve()
{
    while (!stopping_) {
        SocketHandle connection = acceptOnSocket(listener_);
        if (connection == InvalidSocket) {
            sleepMs(IdleStepMs);
            continue;
        }
        setSocketBlocking(connection, 0);
        serveConnection(connection);
        shutdownAndCloseSocket(connection);
    }
}

void SlowSink::serveConnection(intptr_t connection)
{
    std::string received;
    std::string records; // toy records not yet complete
    size_t headEnd = std::string::npos;
    size_t wanted = 0;
    uint32_t start = millisecondTicks();
    std::string block(size_t(bytesPerRead_), '\0');
    // With a 120-byte head and Content-Length 500, the loop stops once received holds 620 bytes.
    while (headEnd == std::string::npos || received.size() < headEnd + wanted) {
        if (stopping_ || millisecondTicks() - start > ConnectionTimeoutMs)
            return;
        int count = receiveOnSocket(connection, block.data(), bytesPerRead_);
        // Zero means the peer closed and any error other than would-block ends the connection;
        // either way nothing is stored.
        if (count == 0 || (count < 0 && lastSocketError() != SocketWouldBlock))
            return;
        if (count > 0 && !toyRecords_) {
            received.append(block.data(), size_t(count));
        } else if (count > 0) {
            records.append(block.data(), size_t(count));
            while (records.size() >= 2) {
                // The length is big-endian: bytes 0x3F 0x01 give 16129. An incomplete record stays
                // in records until more bytes arrive.
                size_t length = size_t(static_cast<unsigned char>(records[0])) << 8 | static_cast<unsigned char>(records[1]);
                if (records.size() < 2 + length)
                    break;
                if (int(length) > largestRecord_)
                    largestRecord_ = int(length);
                received.append(records, 2, length);
                records.erase(0, 2 + length);
            }
        }
        sleepMs(count > 0 ? pauseMs_ : IdleStepMs);
        if (headEnd == std::string::npos && (headEnd = received.find("\r\n\r\n")) != std::string::npos) {
            headEnd += 4;
            size_t label = received.find("Content-Length: ");
            // A Content-Length label found only after the head, or not at all (npos), leaves
            // wanted at 0; 16 skips the label itself.
            wanted = label < headEnd ? size_t(std::strtoull(received.c_str() + label + 16, nullptr, 10)) : 0;
        }
    }
    {
        std::lock_guard<std::mutex> guard(mutex_);
        head_ = received.substr(0, headEnd);
        body_ = received.substr(headEnd);
    }
    std::string reply = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";
    if (toyRecords_)
        reply = std::string{char(0), char(reply.size())} + reply;
    size_t sent = 0;
    while (sent < reply.size() && !stopping_) {
        // Partial sends continue from sent; would-block waits a step, and any other result stops
        // sending.
        int count = sendOnSocket(connection, reply.data() + sent, int(reply.size() - sent));
        if (count > 0)
            sent += size_t(count);
        else if (count < 0 && lastSocketError() == SocketWouldBlock)
            sleepMs(IdleStepMs);
        else
            break;
    }
    // Counted even when the reply could not be sent in full.
    ++served_;
}
