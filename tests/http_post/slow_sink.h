// A raw TCP server on 127.0.0.1 that takes POST bodies slowly: a small
// receive buffer, at most `bytesPerRead` bytes per read and a pause after
// each, so that the client's socket is full most of the time and its part
// headers and file blocks have to wait over several passes. It keeps the
// request head and the body (Content-Length bytes) and answers 200 "ok".
//
// With `toyRecords` both directions are framed as the toy secure engine of
// the tests frames them: each record a 2-byte big-endian length and the
// bytes as they are.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

class SlowSink {
public:
    SlowSink(int bytesPerRead, unsigned pauseMs, bool toyRecords = false);
    ~SlowSink();
    SlowSink(const SlowSink&) = delete;
    SlowSink& operator=(const SlowSink&) = delete;

    std::string url(const std::string& path = "/") const;
    // Head and body of the last request served completely.
    std::string head() const;
    std::string body() const;
    int served() const { return served_; }
    // The longest toy record received.
    int largestRecord() const { return largestRecord_; }

private:
    void serve();
    void serveConnection(intptr_t connection);

    int bytesPerRead_;
    unsigned pauseMs_;
    bool toyRecords_;
    std::atomic<int> largestRecord_{0};
    intptr_t listener_;
    uint16_t port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<int> served_{0};
    mutable std::mutex mutex_;
    std::string head_;
    std::string body_;
    std::thread thread_;
};
