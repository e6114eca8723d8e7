#include "tests/http/scripted_server.h"

#include "core/clock.h"
#include "core/socket.h"

#include <gtest/gtest.h>

using namespace orvan;

namespace {

// The sleep between retries when a socket call would block, or while waiting on a gate or a held
// connection.
constexpr unsigned PollStepMs = 1;
// How long a connection may take to deliver a whole request head before the server drops it and
// moves on.
constexpr unsigned RequestTimeoutMs = 5000;

const uint32_t loopback = parseIpv4Address("127.0.0.1");

} // namespace

ConnectionScript replyAndClose(const std::string& reply)
{
    return ConnectionScript{{ReplyPiece{reply, 0}}, false};
}

// For "abcdef" with cuts {3}, the pieces are "abc" followed by pauseMs and then "def" with no
// pause; the last piece never pauses.
ConnectionScript replyInPieces(const std::string& reply, const std::vector<size_t>& cuts, unsigned pauseMs)
{
    ConnectionScript script;
    size_t from = 0;
    for (size_t cut : cuts) {
        script.pieces.push_back(ReplyPiece{reply.substr(from, cut - from), pauseMs});
        from = cut;
    }
    script.pieces.push_back(ReplyPiece{reply.substr(from), 0});
    return script;
}

ConnectionScript replyThroughGates(const std::string& reply, const std::vector<size_t>& cuts)
{
    ConnectionScript script = replyInPieces(reply, cuts, 0);
    // The bound i + 1 < size leaves the last piece without a gate; with one cut, only piece 0
    // waits.
    for (size_t i = 0; i + 1 < script.pieces.size(); ++i)
        script.pieces[i].gateAfter = true;
    return script;
}

ScriptedServer::ScriptedServer(std::vector<ConnectionScript> scripts, bool repeatLast)
    : scripts_(std::move(scripts)), repeatLast_(repeatLast)
{
    socketStartup();
    listener_ = openStreamSocket();
    // Port 0 lets the system choose a free port, which is read back below.
    EXPECT_EQ(bindSocket(listener_, loopback, 0), 0);
    EXPECT_EQ(listenOnSocket(listener_, 64), 0);
    // Nonblocking, so acceptOnSocket returns at once and serve() can see stopping_ between
    // attempts.
    EXPECT_TRUE(setSocketBlocking(listener_, 0));
    port_ = socketLocalPort(listener_);
    thread_ = std::thread([this] { serve(); });
}

ScriptedServer::~ScriptedServer()
{
    // Set before join so that every polling loop in the server thread ends.
    stopping_ = true;
    thread_.join();
    // The listener is closed only after the thread that accepts on it has finished.
    closeSocket(listener_);
    socketCleanup();
}

std::string ScriptedServer::url(const std::string& path) const
{
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<std::string> ScriptedServer::requests() const
{
    // Copied under the lock because the server thread appends heads concurrently.
    std::lock_guard<std::mutex> guard(mutex_);
    return requests_;
}

void ScriptedServer::serve()
{
    for (size_t served = 0; !stopping_; ++served) {
        if (served >= scripts_.size() && !repeatLast_)
            return;
        // Past the end of the list the last script is reused; with two scripts and repeatLast, the
        // fifth connection gets scripts_[1].
        const ConnectionScript& script = scripts_[served < scripts_.size() ? served : scripts_.size() - 1];
        SocketHandle connection = InvalidSocket;
        while (!stopping_ && connection == InvalidSocket) {
            connection = acceptOnSocket(listener_);
            if (connection == InvalidSocket)
                sleepMs(PollStepMs);
        }
        // Only reached when stopping_ ended the accept loop.
        if (connection == InvalidSocket)
            return;
        setSocketBlocking(connection, 0);
        bool keepServing = serveConnection(connection, script);
        shutdownAndCloseSocket(connection);
        // Counted even when the connection was dropped without a full request.
        ++connectionsClosed_;
        if (!keepServing)
            return;
    }
}

// False when the server is stopping.
bool ScriptedServer::serveConnection(intptr_t connection, const ConnectionScript& script)
{
    std::string head;
    uint32_t start = millisecondTicks();
    while (head.find("\r\n\r\n") == std::string::npos) {
        if (stopping_)
            return false;
        if (millisecondTicks() - start > RequestTimeoutMs)
            return true; // the client went away without a request
        char block[1024];
        int received = receiveOnSocket(connection, block, sizeof block);
        // Zero means the client closed its side before finishing the head.
        if (received > 0)
            head.append(block, size_t(received));
        else if (received == 0)
            return true;
        else if (lastSocketError() == SocketWouldBlock)
            sleepMs(PollStepMs);
        else
            return true;
    }
    {
        std::lock_guard<std::mutex> guard(mutex_);
        // The whole head is recorded, including any bytes the client sent after the blank line
        // within the same receive.
        requests_.push_back(head);
    }
    for (const ReplyPiece& piece : script.pieces) {
        size_t sent = 0;
        while (sent < piece.bytes.size()) {
            if (stopping_)
                return false;
            int count = sendOnSocket(connection, piece.bytes.data() + sent, int(piece.bytes.size() - sent));
            if (count > 0)
                sent += size_t(count);
            else if (count < 0 && lastSocketError() == SocketWouldBlock)
                sleepMs(PollStepMs);
            else
                return true; // the client has gone
        }
        if (piece.pauseAfterMs)
            sleepMs(piece.pauseAfterMs);
        if (piece.gateAfter) {
            // gatesPassed_ is touched only by this thread; gatesOpened_ is raised by openGate from
            // the test thread, and an openGate called early lets the server pass at once.
            ++gatesPassed_;
            while (gatesOpened_ < gatesPassed_) {
                if (stopping_)
                    return false;
                sleepMs(PollStepMs);
            }
        }
    }
    while (script.holdOpen && !stopping_)
        sleepMs(PollStepMs);
    // False only when stopping, which makes serve() return.
    return !stopping_;
}
