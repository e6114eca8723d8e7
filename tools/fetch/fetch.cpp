// fetch: downloads with the HTTP client.
//
//   fetch URL [FILE]             saves the body to FILE, or writes it to
//                                standard output
//   fetch --parallel N LIST      fetches every URL of the file LIST (one a
//                                line), N at a time, and discards the bodies
//   fetch --pin-sha256 HEX URL [FILE]
//                                as fetch URL, going on only when the
//                                server's RSA modulus has this SHA-256
//
// Progress goes to standard error when that is a terminal. The exit status is
// the request's HttpResult (0 for Ok; with --parallel the first failure's),
// or 255 when a request could not be started.
//
// Every request runs without blocking: the program starts it, then calls
// thinkRequests() until the CompletedCallback says that it has ended.
#include "core/clock.h"
#include "http/http.h"
#include "tools/fetch/terminal.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

const int NotStarted = 255;

struct Run {
    std::vector<std::string> queue; // the URLs of --parallel
    size_t next = 0;                // the first of them not started yet
    int parallel = 1;
    int running = 0;
    int status = Ok; // the first failure
    bool bytesArrived = false;
    bool showProgress = false; // of the one request of `fetch URL`
    uint32_t lastShown = 0;
    int64_t bytesReceived = 0;
    int64_t totalSize = -1;
};

void noteStatus(Run& run, int status)
{
    if (run.status == Ok)
        run.status = status;
}

void showProgress(const Run& run)
{
    if (run.totalSize > 0)
        fprintf(stderr, "\r%" PRId64 " of %" PRId64 " bytes (%d%%)", run.bytesReceived, run.totalSize,
                static_cast<int>(run.bytesReceived * 100 / run.totalSize));
    else
        fprintf(stderr, "\r%" PRId64 " bytes", run.bytesReceived);
}

void onProgress(HttpRequestId, HttpState, const char* data, int64_t, int64_t bytesReceived, int64_t totalSize,
                void* param)
{
    Run& run = *static_cast<Run*>(param);
    if (!data)
        return;
    run.bytesArrived = true;
    run.bytesReceived = bytesReceived;
    run.totalSize = totalSize;
    uint32_t now = millisecondTicks();
    if (run.showProgress && now - run.lastShown >= 200) {
        run.lastShown = now;
        showProgress(run);
    }
}

// A memory body is written out whole once the request has ended.
int writeBodyOut(HttpRequestId, HttpResult result, char* body, int64_t length, void* param)
{
    Run& run = *static_cast<Run*>(param);
    if (body && length > 0 && fwrite(body, 1, static_cast<size_t>(length), stdout) != static_cast<size_t>(length))
        result = FileWriteError;
    noteStatus(run, result);
    --run.running;
    return 1; // the library frees the body
}

int keepResult(HttpRequestId, HttpResult result, char*, int64_t, void* param)
{
    Run& run = *static_cast<Run*>(param);
    noteStatus(run, result);
    --run.running;
    return 1;
}

// Tops the running requests up to `parallel` from the queue; their bodies go
// to memory and are dropped.
bool startQueued(Run& run)
{
    for (; run.next < run.queue.size() && run.running < run.parallel; ++run.next, ++run.running) {
        if (startRequest(run.queue[run.next].c_str(), nullptr, nullptr, 0, nullptr, 0, 0, &onProgress, &keepResult,
                         &run) == RequestNotStarted) {
            noteStatus(run, NotStarted);
            return false;
        }
    }
    return true;
}

// Drives the requests until all have ended. The loop only sleeps when a
// pass brought no body bytes: while data flows, the next pass follows at once.
void driveRequests(Run& run)
{
    while (startQueued(run) && run.running > 0) {
        run.bytesArrived = false;
        thinkRequests();
        if (!run.bytesArrived)
            sleepMs(1);
    }
}

int fetchOne(const char* url, const char* fileName)
{
    Run run;
    run.showProgress = isTerminal(stderr);
    HttpRequestId id;
    if (fileName) {
        id = saveRequestToFile(url, fileName, nullptr, nullptr, 0, 0, &onProgress, &keepResult, &run);
    } else {
        makeBinary(stdout);
        id = startRequest(url, nullptr, nullptr, 0, nullptr, 0, 0, &onProgress, &writeBodyOut, &run);
    }
    if (id == RequestNotStarted)
        return NotStarted;
    run.running = 1;
    driveRequests(run);
    if (run.showProgress) {
        showProgress(run);
        fputc('\n', stderr);
    }
    if (fflush(stdout) != 0)
        noteStatus(run, FileWriteError);
    return run.status;
}

int fetchMany(int parallel, const char* listName)
{
    Run run;
    run.parallel = parallel;
    std::ifstream list(listName);
    for (std::string line; std::getline(list, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty())
            run.queue.push_back(line);
    }
    if (!list.eof() || run.queue.empty() || parallel < 1)
        return NotStarted;
    driveRequests(run);
    return run.status;
}

int usage()
{
    fprintf(stderr, "usage: fetch URL [FILE]\n"
                    "       fetch --parallel N URL-LIST-FILE\n"
                    "       fetch --pin-sha256 HEX URL [FILE]\n");
    return NotStarted;
}

// Pins the key of the URL's host: HEX is the SHA-256 of its RSA modulus.
bool pinUrlHost(const std::string& url, const std::string& hex)
{
    size_t start = url.find("://");
    if (start == std::string::npos || hex.size() != 64)
        return false;
    start += 3;
    std::string host = url.substr(start, url.find_first_of(":/", start) - start);
    uint8_t digest[32];
    for (size_t i = 0; i < 32; ++i) {
        char* end = nullptr;
        std::string pair = hex.substr(2 * i, 2);
        digest[i] = static_cast<uint8_t>(strtoul(pair.c_str(), &end, 16));
        if (*end != '\0')
            return false;
    }
    return pinServerKey(host.c_str(), digest) == 1;
}

} // namespace

int main(int argc, char** argv)
{
    const char* pin = nullptr;
    if (argc >= 4 && std::string(argv[1]) == "--pin-sha256") {
        pin = argv[2];
        argv += 2;
        argc -= 2;
    }
    if (argc < 2 || argc > 4)
        return usage();
    std::string first = argv[1];
    httpStartup();
    int status;
    if (pin && (first == "--parallel" || !pinUrlHost(first, pin)))
        status = usage();
    else if (first == "--parallel")
        status = argc == 4 ? fetchMany(atoi(argv[2]), argv[3]) : usage();
    else
        status = argc <= 3 ? fetchOne(argv[1], argc == 3 ? argv[2] : nullptr) : usage();
    httpCleanup();
    return status;
}
