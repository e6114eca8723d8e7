// fetch: downloads with the HTTP client.
//
//   fetch [OPTIONS] [POST OPTIONS] URL [FILE]  saves the body to FILE, or
//                                     writes it to standard output
//   fetch [LIMITS] --parallel N LIST  fetches every URL of the file LIST (one
//                                     a line), N at a time, and discards the
//                                     bodies
// OPTIONS are the time limits and --pin-sha256 HEX: go on only when the
// server's RSA modulus has this SHA-256.
//
// Any POST option makes the request a POST with a body of their parts, in
// the order given (fetch --help lists them).
//
// LIMITS, in seconds (fractions allowed), over the whole run:
//   --max-time S     the run may take at most S seconds
//   --speed-time S   no body byte for S seconds (from the start on), sent
//                    or received, ends it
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
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

using namespace orvan;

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
    const char* pin = nullptr; // --pin-sha256's HEX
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

// Body bytes going out count as activity too: the loop does not pause while
// a post streams, and a long upload is no stalled transfer.
void onPostProgress(HttpRequestId, int64_t, int64_t, int, int, void* param)
{
    Run& run = *static_cast<Run*>(param);
    run.bytesArrived = true;
    run.lastByteTick = millisecondTicks();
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

int fetchOne(Run& run, const char* url, const char* fileName, HttpPost* post)
{
    run.showProgress = isTerminal(stderr);
    setPostProgress(post, &onPostProgress, &run);
    HttpRequestId id;
    if (fileName) {
        id = saveRequestToFile(url, fileName, nullptr, post, 0, 0, &onProgress, &keepResult, &run);
    } else {
        makeBinary(stdout);
        id = startRequest(url, nullptr, nullptr, 0, post, 0, 0, &onProgress, &writeBodyOut, &run);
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

void printUsage(FILE* out)
{
    fprintf(out,
            "usage: fetch [LIMITS] [--pin-sha256 HEX] [POST OPTIONS] URL [FILE]\n"
            "       fetch [LIMITS] --parallel N URL-LIST-FILE\n"
            "LIMITS, in seconds, over the whole run:\n"
            "  --max-time S    end the run after S seconds\n"
            "  --speed-time S  end the run when no body byte has moved for S seconds\n"
            "--pin-sha256 HEX: go on only when the https server's RSA modulus has this SHA-256\n"
            "                  (64 hexadecimal digits)\n"
            "POST options (each adds a part; any of them makes the request a POST):\n"
            "  -d NAME=VALUE              a form field, form-encoded\n"
            "  -F NAME=VALUE              a form field (a multipart field when files are posted)\n"
            "  -F NAME=@PATH[;type=TYPE]  a file read from PATH (multipart; TYPE defaults to\n"
            "                             application/octet-stream)\n"
            "  --xml FILE                 an XML document read from FILE (text/xml)\n"
            "  --dime                     send the files and XML document as a DIME message\n"
            "exit status: 0 Ok, 1-17 the request's HttpResult, %d a time limit ended the run,\n"
            "             %d a request could not be started\n",
            TimedOut, NotStarted);
}

int usage()
{
    printUsage(stderr);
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


// An XML document read from a file; the post keeps its own copy.
bool addXmlFile(HttpPost* post, const char* name)
{
    std::ifstream file(name, std::ios::binary);
    std::string document((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    return file.good() || file.eof() ? addPostXml(post, document.data(), static_cast<int>(document.size())) : false;
}

// "NAME=VALUE" or "NAME=@PATH[;type=TYPE]".
bool addFormPart(HttpPost* post, const std::string& argument, bool encoded)
{
    size_t equals = argument.find('=');
    if (equals == std::string::npos)
        return false;
    std::string name = argument.substr(0, equals), value = argument.substr(equals + 1);
    if (encoded || value.empty() || value[0] != '@')
        return addPostField(post, name.c_str(), value.c_str(), 1) != 0;
    std::string path = value.substr(1), type = "application/octet-stream";
    size_t typeAt = path.find(";type=");
    if (typeAt != std::string::npos) {
        type = path.substr(typeAt + 6);
        path.erase(typeAt);
    }
    size_t slash = path.find_last_of("/\\");
    std::string fileName = slash == std::string::npos ? path : path.substr(slash + 1);
    return addPostDiskFile(post, name.c_str(), path.c_str(), fileName.c_str(), type.c_str()) != 0;
}

// Takes the POST options from the front of the arguments into `post`
// (created on the first); false on a bad one.
bool takePostOptions(HttpPost*& post, int& argc, char**& argv)
{
    while (argc >= 2) {
        std::string option = argv[1];
        bool takesValue = option == "-d" || option == "-F" || option == "--xml";
        if (!takesValue && option != "--dime")
            return true;
        if (takesValue && argc < 3)
            return false;
        if (!post && !(post = createPost()))
            return false;
        bool added = option == "--dime" ? usePostDime(post) != 0
                     : option == "--xml" ? addXmlFile(post, argv[2])
                                         : addFormPart(post, argv[2], option == "-d");
        if (!added) {
            fprintf(stderr, "fetch: cannot add %s %s\n", option.c_str(), takesValue ? argv[2] : "");
            return false;
        }
        argc -= takesValue ? 2 : 1;
        argv += takesValue ? 2 : 1;
    }
    return true;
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

// Takes the time limits and the pin from the front of the arguments; false on
// a bad one.
bool takeLimits(Run& run, int& argc, char**& argv)
{
    while (argc >= 3) {
        std::string option = argv[1];
        if (option == "--pin-sha256") {
            run.pin = argv[2];
            argc -= 2;
            argv += 2;
            continue;
        }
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
    if (argc == 2 && (strcmp(argv[1], "--help") == 0 || strcmp(argv[1], "-h") == 0)) {
        printUsage(stdout);
        return 0;
    }
    Run run;
    HttpPost* post = nullptr;
    bool parallel = false;
    bool understood = takeLimits(run, argc, argv);
    if (understood && argc >= 2 && strcmp(argv[1], "--parallel") == 0)
        parallel = true;
    else if (understood)
        understood = takePostOptions(post, argc, argv);
    if (!understood || argc < 2 || argc > (parallel ? 4 : 3)) {
        freePost(post);
        return usage();
    }
    httpStartup();
    run.startTick = millisecondTicks();
    run.lastByteTick = run.startTick;
    int status;
    if (parallel)
        status = argc == 4 && !run.pin ? fetchMany(run, atoi(argv[2]), argv[3]) : usage();
    else if (run.pin && !pinUrlHost(argv[1], run.pin))
        status = usage();
    else
        status = fetchOne(run, argv[1], argc == 3 ? argv[2] : nullptr, post);
    httpCleanup();
    freePost(post);
    return status;
}
