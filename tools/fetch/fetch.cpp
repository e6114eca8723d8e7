// fetch: downloads with the HTTP client.
//
//   fetch [POST OPTIONS] URL [FILE]  saves the body to FILE, or writes it
//                                to standard output
//   fetch --parallel N LIST      fetches every URL of the file LIST (one a
//                                line), N at a time, and discards the bodies
//   fetch --pin-sha256 HEX [POST OPTIONS] URL [FILE]
//                                as above, going on only when the server's
//                                RSA modulus has this SHA-256
//
// Any of these options makes the request a POST with a body of their parts,
// in the order given (fetch --help lists them).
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
#include <cstring>
#include <fstream>
#include <iterator>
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

// Body bytes going out count as activity too: the loop does not pause
// while a post streams.
void onPostProgress(HttpRequestId, int64_t, int64_t, int, int, void* param)
{
    static_cast<Run*>(param)->bytesArrived = true;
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

int fetchOne(const char* url, const char* fileName, HttpPost* post)
{
    Run run;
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

const char* const Usage = "usage: fetch [POST OPTIONS] URL [FILE]\n"
                          "       fetch --parallel N URL-LIST-FILE\n"
                          "       fetch --pin-sha256 HEX [POST OPTIONS] URL [FILE]\n"
                          "\n"
                          "POST options (each adds a part; any of them makes the request a POST):\n"
                          "  -d NAME=VALUE              a form field, form-encoded\n"
                          "  -F NAME=VALUE              a form field (a multipart field when files are posted)\n"
                          "  -F NAME=@PATH[;type=TYPE]  a file read from PATH (multipart; TYPE defaults to\n"
                          "                             application/octet-stream)\n"
                          "  --xml FILE                 an XML document read from FILE (text/xml)\n"
                          "  --dime                     send the files and XML document as a DIME message\n";

int usage()
{
    fputs(Usage, stderr);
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

// The XML documents read by --xml: the post copies them, but they are kept
// until the end anyway for simplicity.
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

// Reads the POST options at the front of the arguments into `post` (created
// on the first); `next` is left at the first other argument. False on a bad
// option.
bool readPostOptions(int argc, char** argv, int& next, HttpPost*& post)
{
    for (; next < argc; ++next) {
        std::string option = argv[next];
        bool takesValue = option == "-d" || option == "-F" || option == "--xml";
        if (!takesValue && option != "--dime")
            return true;
        if (takesValue && next + 1 >= argc)
            return false;
        if (!post && !(post = createPost()))
            return false;
        bool added = option == "--dime" ? usePostDime(post) != 0
                     : option == "--xml" ? addXmlFile(post, argv[++next])
                                         : addFormPart(post, argv[++next], option == "-d");
        if (!added) {
            fprintf(stderr, "fetch: cannot add %s %s\n", option.c_str(), option == "--dime" ? "" : argv[next]);
            return false;
        }
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && (strcmp(argv[1], "--help") == 0 || strcmp(argv[1], "-h") == 0)) {
        fputs(Usage, stdout);
        return 0;
    }
    httpStartup();
    int status;
    const char* pin = nullptr;
    int first = 1;
    if (argc >= 3 && strcmp(argv[1], "--pin-sha256") == 0) {
        pin = argv[2];
        first = 3;
    }
    if (!pin && argc >= 2 && strcmp(argv[1], "--parallel") == 0) {
        status = argc == 4 ? fetchMany(atoi(argv[2]), argv[3]) : usage();
    } else {
        int next = first;
        HttpPost* post = nullptr;
        bool optionsRead = readPostOptions(argc, argv, next, post);
        int left = argc - next;
        status = optionsRead && (left == 1 || left == 2) && (!pin || pinUrlHost(argv[next], pin))
                     ? fetchOne(argv[next], left == 2 ? argv[next + 1] : nullptr, post)
                     : usage();
        freePost(post);
    }
    httpCleanup();
    return status;
}
