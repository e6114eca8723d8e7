// Requests against the servers of tests/fixtures/with_servers.sh, with
// everything their callbacks report kept for the tests to check.
#pragma once

#include "http/http.h"
#include "tests/support/files.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

// URLs of the two servers, from the ports the wrapper exports.
std::string nginxUrl(const std::string& path, const std::string& host = "127.0.0.1");
std::string chunkedUrl(const std::string& path);
// Whether the wrapper's variables are there.
bool serversAvailable();

// The first `length` bytes of the pattern that every served file and
// chunked reply is made of (tests/fixtures/pattern.js).
std::string patternBytes(size_t length);
// Compares with the pattern and describes the first difference, without
// printing megabytes on failure.
::testing::AssertionResult isPattern(const std::string& bytes, size_t length);

enum class Destination { Memory, File };

// One request and what its callbacks said.
struct Transfer {
    std::string url;
    Destination destination = Destination::Memory;
    std::string fileName; // chosen by startTransfer for a File transfer

    orvan::HttpRequestId id = orvan::RequestNotStarted;
    int completions = 0;
    orvan::HttpResult result = orvan::Ok;
    bool bodyPointerNull = false;
    std::string body; // the memory body as the CompletedCallback saw it
    int64_t length = -1;

    std::vector<orvan::HttpState> stateChanges; // progress calls without data
    std::string progressBody; // the body rebuilt from the progress calls with data
    int progressCalls = 0;
    int64_t totalSize = -2;     // as the body's progress calls reported it; -2 before any
    std::string progressFault;  // the first inconsistency seen by either callback
};

// Starts the request (to memory, or to a fresh file in the current folder).
orvan::HttpRequestId startTransfer(Transfer& transfer);
// Calls thinkRequests until every transfer has completed or `timeoutMs`
// has passed; cancels what is still running then. True when all completed.
bool driveUntilDone(const std::vector<Transfer*>& transfers, unsigned timeoutMs = 60000);
// Starts one transfer and drives it to its end; false when it could not start
// or did not end.
bool runTransfer(Transfer& transfer);
