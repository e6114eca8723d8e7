// Posting from a test: a request with a post, driven to its end, with
// everything its callbacks reported; and reading the Node server's replies.
#pragma once

#include "http/http.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The POST server's URL for `path` (tests/fixtures/post_server.js).
std::string postServerUrl(const std::string& path);
bool postServerAvailable();

// A post that frees itself at the end of the test.
struct PostDeleter {
    void operator()(orvan::HttpPost* post) const { orvan::freePost(post); }
};
typedef std::unique_ptr<orvan::HttpPost, PostDeleter> PostHandle;
PostHandle newPost();

struct PostProgress {
    int64_t bytesSent;
    int64_t totalSize;
    int partIndex;
    int partCount;
};

// One posted request and what its callbacks said.
struct PostRun {
    orvan::HttpRequestId id = orvan::RequestNotStarted;
    int completions = 0;
    orvan::HttpResult result = orvan::Ok;
    std::string reply; // the memory body
    std::vector<orvan::HttpState> states;
    std::vector<PostProgress> progress;
    std::string fault; // the first inconsistency the callbacks saw

    int64_t lastBytesSent() const { return progress.empty() ? 0 : progress.back().bytesSent; }
    int64_t totalSize() const { return progress.empty() ? -1 : progress.back().totalSize; }
};

// Starts the post (its progress callback is set to record into `run`).
orvan::HttpRequestId startPost(const std::string& url, orvan::HttpPost* post, PostRun& run);
// Starts it and polls until it ends (or `timeoutMs` passes: the request is
// cancelled and the run has no completion).
PostRun postAndWait(const std::string& url, orvan::HttpPost* post, unsigned timeoutMs = 60000);
bool waitForEnd(PostRun& run, unsigned timeoutMs = 60000);

// The reply's lines.
std::vector<std::string> replyLines(const std::string& reply);
// The value of the line starting with `key` + " ", or "<none>".
std::string lineValue(const std::string& reply, const std::string& key);
// The body the server echoed in hex, as bytes.
std::string echoedBody(const std::string& reply);
// A JSON string as the server quotes it (ASCII text only).
std::string quoted(const std::string& text);

// A scratch file of the test run, written with `bytes`; its path.
std::string writeScratchFile(const std::string& name, const std::string& bytes);
std::string scratchFilePath(const std::string& name);

// Open file descriptors of the process, or -1 where that cannot be counted.
int openDescriptorCount();
