// A program of someone else's: it downloads three URLs at once (to memory, to
// a file, a 404) over the public header alone and checks what the library
// reports. Its own names (a Status with an Ok, an allocate and a release)
// live beside the library's in the same file and the same link.
#include <http/http.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#if ORVAN_HTTP_VERSION_MAJOR != 1
#error "unexpected library version"
#endif

enum Status { Ok, Failed };

void* allocate(size_t size)
{
    return std::malloc(size);
}

void release(void* block)
{
    std::free(block);
}

namespace {

struct Outcome {
    orvan::HttpRequestId id = orvan::RequestNotStarted;
    orvan::HttpResult result = orvan::BadUrl;
    int statusCode = -2;
    int64_t length = -1;
    int completions = 0;
};

int failures = 0;

void check(bool holds, const char* what)
{
    std::printf("%s: %s\n", holds ? "ok  " : "FAIL", what);
    failures += !holds;
}

int onCompleted(orvan::HttpRequestId id, orvan::HttpResult result, char* body, int64_t length, void* param)
{
    Outcome* outcome = static_cast<Outcome*>(param);
    outcome->result = result;
    outcome->statusCode = orvan::httpStatusCode(id);
    outcome->length = length;
    ++outcome->completions;
    outcome->id = orvan::RequestNotStarted;
    if (body)
        orvan::httpFreeBody(body); // kept (returned 0 below), freed through the public header
    return 0;
}

int checkDownloads(const std::string& base)
{
    using namespace orvan;
    Outcome memory, file, missing;
    httpStartup();
    setPassBudget(50);
    memory.id = startRequest((base + "/files/1m").c_str(), nullptr, nullptr, 0, nullptr, 0, 0, nullptr, onCompleted,
                             &memory);
    file.id = saveRequestToFile((base + "/files/1b").c_str(), "consumer-body.bin", nullptr, nullptr, 0, 0, nullptr,
                                onCompleted, &file);
    missing.id = startGet((base + "/status/404").c_str(), 0, onCompleted, &missing);
    check(memory.id >= 0 && file.id >= 0 && missing.id >= 0, "three requests started");
    for (int pass = 0; pass < 3000 && (memory.completions + file.completions + missing.completions) < 3; ++pass) {
        waitRequests(10);
        thinkRequests();
    }
    check(memory.result == orvan::Ok && memory.length == 1048576 && memory.statusCode == 200, "1 MiB to memory");
    check(file.result == orvan::Ok && file.length == 1 && file.statusCode == 200, "1 byte to a file");
    check(missing.result == NotFound && missing.statusCode == 404, "a 404");
    check(std::strcmp(httpResultText(missing.result), "Not found (404 or 410)") == 0, "the result's text");
    check(std::strcmp(httpStateText(ReadBody), "Reading the body") == 0, "a state's text");
    check(saveRequestToFile("http://127.0.0.1/", "no-such-folder/x", nullptr, nullptr, 0, 0, nullptr, nullptr,
                            nullptr) == RequestNotStarted &&
              httpLastStartError() == StartFileNotOpened,
          "a request that does not start says why");
    httpCleanup();
    std::remove("consumer-body.bin");
    return failures;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    // The program's own allocator and Status, untouched by the library's.
    void* mine = allocate(16);
    release(mine);
    Status status = mine && checkDownloads(argv[1]) == 0 ? Ok : Failed;
    std::printf("consumer: %s\n", status == Ok ? "Ok" : "Failed");
    return status == Ok ? 0 : 1;
}
