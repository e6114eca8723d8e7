// A raw TCP server on 127.0.0.1 that plays scripted replies, byte for byte,
// for what no real server sends: broken status lines, header blocks that
// never end, chunk lines split across segments, early closes.
//
// Connections are served one after another from a thread of the server's
// own. For each, the server reads the request head (up to its blank line)
// and keeps it, then sends the script's pieces with their pauses, then closes
// (or holds the connection open until the server is destroyed).
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct ReplyPiece {
    std::string bytes;
    unsigned pauseAfterMs = 0;
    // Wait after this piece until the test calls openGate(), so that the
    // client has certainly read it before the next piece is sent.
    bool gateAfter = false;
};

struct ConnectionScript {
    std::vector<ReplyPiece> pieces;
    bool holdOpen = false; // keep the connection open once the pieces are sent
};

// The status line of a plain 200 reply, and a chunked reply's whole head.
inline const std::string okHead = "HTTP/1.1 200 OK\r\n";
inline std::string chunkedHead()
{
    return okHead + "Transfer-Encoding: chunked\r\n\r\n";
}

// A script that sends `reply` in one piece and closes.
ConnectionScript replyAndClose(const std::string& reply);
// `reply` in pieces cut at `cuts` (ascending offsets), with a pause after each.
ConnectionScript replyInPieces(const std::string& reply, const std::vector<size_t>& cuts, unsigned pauseMs);
// `reply` in pieces cut at `cuts`, each piece but the last followed by a gate.
ConnectionScript replyThroughGates(const std::string& reply, const std::vector<size_t>& cuts);

class ScriptedServer {
public:
    // Serves the scripts in order, one connection each; with `repeatLast`
    // every further connection gets the last script again.
    explicit ScriptedServer(std::vector<ConnectionScript> scripts, bool repeatLast = false);
    ~ScriptedServer();
    ScriptedServer(const ScriptedServer&) = delete;
    ScriptedServer& operator=(const ScriptedServer&) = delete;

    uint16_t port() const { return port_; }
    // "http://127.0.0.1:<port>" followed by `path`.
    std::string url(const std::string& path = "/") const;
    // The request heads received so far, one per connection, in order.
    std::vector<std::string> requests() const;
    // Lets the server past its next gate.
    void openGate() { ++gatesOpened_; }
    // Connections the server has closed (or given up on) so far.
    int connectionsClosed() const { return connectionsClosed_; }

private:
    void serve();
    bool serveConnection(intptr_t connection, const ConnectionScript& script);

    std::vector<ConnectionScript> scripts_;
    bool repeatLast_;
    intptr_t listener_;
    uint16_t port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<int> gatesOpened_{0};
    std::atomic<int> connectionsClosed_{0};
    int gatesPassed_ = 0;
    mutable std::mutex mutex_;
    std::vector<std::string> requests_;
    std::thread thread_;
};
