// Starting requests and polling them to their end from a test.
#pragma once

#include "http/http.h"
#include "tests/support/files.h"

#include <string>
#include <vector>

// What a request reported through its two callbacks.
struct Outcome {
    int completions = 0;
    orvan::HttpRequestId id = orvan::RequestNotStarted;
    orvan::HttpResult result = orvan::Ok;
    std::string body;
    int64_t length = -1;
    bool bodyPointerNull = false;
    std::vector<orvan::HttpState> states; // state of each progress call without data
    std::vector<std::string> pieces;      // data of each progress call with data
    std::vector<int64_t> totalSizes;      // totalSize of each progress call with data
    int keepBody = 1;                     // what the CompletedCallback returns
    char* keptBody = nullptr;             // the body, when kept
};

// The callbacks that fill an Outcome passed as their parameter.
int recordCompletion(orvan::HttpRequestId id, orvan::HttpResult result, char* body, int64_t length, void* param);
void recordProgress(orvan::HttpRequestId id, orvan::HttpState state, const char* data, int64_t length,
                    int64_t bytesReceived, int64_t totalSize, void* param);

// Calls thinkRequests until `done` holds or `timeoutMs` passes.
template <typename Done>
bool pollUntil(Done done, unsigned timeoutMs = 5000);

// A GET to memory with both callbacks recording into `outcome`.
orvan::HttpRequestId startRecordedGet(const std::string& url, Outcome& outcome, const char* headers = nullptr);
// Starts a recorded GET to memory and polls it to its end.
Outcome fetch(const std::string& url, const char* headers = nullptr);
// The same, saved to `fileName`.
Outcome fetchToFile(const std::string& url, const std::string& fileName);

// A path in this test program's own scratch folder (made once, removed at
// exit), named after the running test and `name`.
std::string scratchPath(const std::string& name);

#include "core/clock.h"

template <typename Done>
bool pollUntil(Done done, unsigned timeoutMs)
{
    uint32_t start = orvan::millisecondTicks();
    while (!done()) {
        if (orvan::millisecondTicks() - start > timeoutMs)
            return false;
        orvan::thinkRequests();
        orvan::sleepMs(1);
    }
    return true;
}
