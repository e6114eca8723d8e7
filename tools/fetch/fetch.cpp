// fetch: downloads with the HTTP client.
//
//   fetch [LIMITS] URL [FILE]         saves the body to FILE, or writes it
//                                     to standard output
//   fetch [LIMITS] --parallel N LIST  fetches every URL of the file LIST (one
//                                     a line), N at a time, and discards the
//                                     bodies
//
// LIMITS, in seconds (fractions allowed), over the whole run:
//   --max-time S     the run may take at most S seconds
//   --speed-time S   no body byte for S seconds (from the start on) ends it
// The library itself waits as long as a server lets it; these limits are the
// caller's, enforced by cancelling the running requests (cancelRequest).
//
// Progress goes to standard error when that is a terminal. The exit status is
// the request's HttpResult (0 for Ok; with --parallel the first failure's),
// 28 when a time limit ended the run, or 255 when a request could not be
// started.
//
// Every request runs without blocking: the program starts it, then calls
// thinkRequests() and waitRequests() in turn until the CompletedCallback says
// that it has ended.
#include "http/http.h"
#include "tools/fetch/terminal.h"

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace {

const int NotStarted = 255;
const int TimedOut = 28; // as curl reports an operation timeout

// The longest wait between passes: how late the loop may notice anything
// other than a request's progress. Progress itself ends a wait at once.
const int WaitSliceMs = 100;

// Milliseconds on a steady clock; differences stay right across wrap-around.
uint32_t millisecondTicks()
{
    auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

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
    std::set<HttpRequestId> runningIds;
    uint32_t maxTimeMs = 0;   // 0: no limit
    uint32_t speedTimeMs = 0; // 0: no limit
    uint32_t startTick = 0;
    uint32_t lastByteTick = 0;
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
    run.lastByteTick = millisecondTicks();
    run.bytesReceived = bytesReceived;
    run.totalSize = totalSize;
    uint32_t now = millisecondTicks();
    if (run.showProgress && now - run.lastShown >= 200) {
        run.lastShown = now;
        showProgress(run);
    }
}

// A memory body is written out whole once the request has ended.
int writeBodyOut(HttpRequestId id, HttpResult result, char* body, int64_t length, void* param)
{
    Run& run = *static_cast<Run*>(param);
    run.runningIds.erase(id);
    if (body && length > 0 && fwrite(body, 1, static_cast<size_t>(length), stdout) != static_cast<size_t>(length))
        result = FileWriteError;
    noteStatus(run, result);
    --run.running;
    return 1; // the library frees the body
}

int keepResult(HttpRequestId id, HttpResult result, char*, int64_t, void* param)
{
    Run& run = *static_cast<Run*>(param);
    run.runningIds.erase(id);
    noteStatus(run, result);
    --run.running;
    return 1;
}

// Tops the running requests up to `parallel` from the queue; their bodies go
// to memory and are dropped.
bool startQueued(Run& run)
{
    for (; run.next < run.queue.size() && run.running < run.parallel; ++run.next, ++run.running) {
        HttpRequestId id = startRequest(run.queue[run.next].c_str(), nullptr, nullptr, 0, nullptr, 0, 0, &onProgress,
                                        &keepResult, &run);
        if (id == RequestNotStarted) {
            noteStatus(run, NotStarted);
            return false;
        }
        run.runningIds.insert(id);
    }
    return true;
}

// When a time limit has passed, cancels every running request and ends the
// run with TimedOut.
bool timeLimitReached(Run& run)
{
    uint32_t now = millisecondTicks();
    bool reached = (run.maxTimeMs && now - run.startTick >= run.maxTimeMs) ||
                   (run.speedTimeMs && now - run.lastByteTick >= run.speedTimeMs);
    if (!reached)
        return false;
    for (HttpRequestId id : run.runningIds)
        cancelRequest(id);
    run.runningIds.clear();
    run.running = 0;
    noteStatus(run, TimedOut);
    return true;
}

// Drives the requests until all have ended. The loop only waits when a pass
// brought no body bytes: while data flows, the next pass follows at once.
void driveRequests(Run& run)
{
    while (startQueued(run) && run.running > 0) {
        run.bytesArrived = false;
        thinkRequests();
        if (timeLimitReached(run))
            break;
        if (!run.bytesArrived && run.running > 0)
            waitRequests(WaitSliceMs);
    }
}

int fetchOne(Run& run, const char* url, const char* fileName)
{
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
    run.runningIds.insert(id);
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

int fetchMany(Run& run, int parallel, const char* listName)
{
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
    fprintf(stderr, "usage: fetch [LIMITS] URL [FILE]\n"
                    "       fetch [LIMITS] --parallel N URL-LIST-FILE\n"
                    "LIMITS, in seconds, over the whole run:\n"
                    "  --max-time S    end the run after S seconds\n"
                    "  --speed-time S  end the run when no body byte has come for S seconds\n"
                    "exit status: 0 Ok, 1-17 the request's HttpResult, %d a time limit ended the run,\n"
                    "             %d a request could not be started\n",
                    TimedOut, NotStarted);
    return NotStarted;
}

// Seconds as given (fractions allowed) in milliseconds; 0 when not positive.
uint32_t parseSeconds(const char* text)
{
    char* end = nullptr;
    double seconds = strtod(text, &end);
    if (end == text || *end != '\0' || !(seconds > 0) || seconds > 4e6)
        return 0;
    uint32_t ms = static_cast<uint32_t>(seconds * 1000 + 0.5);
    return ms > 0 ? ms : 1;
}

// Takes the time limits from the front of the arguments; false on a bad one.
bool takeLimits(Run& run, int& argc, char**& argv)
{
    while (argc >= 3) {
        std::string option = argv[1];
        uint32_t* limit = option == "--max-time" ? &run.maxTimeMs : option == "--speed-time" ? &run.speedTimeMs
                                                                                               : nullptr;
        if (!limit)
            return true;
        *limit = parseSeconds(argv[2]);
        if (*limit == 0)
            return false;
        argc -= 2;
        argv += 2;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    Run run;
    if (!takeLimits(run, argc, argv) || argc < 2 || argc > 4)
        return usage();
    std::string first = argv[1];
    httpStartup();
    run.startTick = millisecondTicks();
    run.lastByteTick = run.startTick;
    int status;
    if (first == "--parallel")
        status = argc == 4 ? fetchMany(run, atoi(argv[2]), argv[3]) : usage();
    else
        status = argc <= 3 ? fetchOne(run, argv[1], argc == 3 ? argv[2] : nullptr) : usage();
    httpCleanup();
    return status;
}
