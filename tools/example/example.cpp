// Downloads every URL given, all at once, to memory, showing progress.
#include "http/http.h"

#include <cstdio>

using namespace orvan;

struct Download {
    const char* url;
    HttpRequestId id; // RequestNotStarted once ended: the id then names newer requests
    int64_t received, total;
};

void onProgress(HttpRequestId, HttpState, const char* data, int64_t, int64_t received, int64_t total, void* param)
{
    Download* download = static_cast<Download*>(param);
    if (data) {
        download->received = received;
        download->total = total;
        std::fprintf(stderr, "%s: %lld of %lld bytes\n", download->url, (long long)received, (long long)total);
    }
}

int onCompleted(HttpRequestId id, HttpResult result, char*, int64_t length, void* param)
{
    Download* download = static_cast<Download*>(param);
    std::printf("%s: %s, HTTP %d, %lld bytes\n", download->url, httpResultText(result), httpStatusCode(id),
                (long long)length);
    download->id = RequestNotStarted; // forget the id before it can name another request
    return 1;                         // the library frees the body
}

int main(int argc, char** argv)
{
    Download downloads[8];
    int count = 0, running = 0;
    httpStartup();
    for (int i = 1; i < argc && count < 8; ++i) {
        Download* download = &downloads[count++];
        *download = {argv[i], RequestNotStarted, 0, -1};
        download->id = startRequest(argv[i], nullptr, nullptr, 0, nullptr, 0, 0, onProgress, onCompleted, download);
        if (download->id == RequestNotStarted)
            std::printf("%s: not started: %s\n", argv[i], httpStartErrorText(httpLastStartError()));
        else
            ++running;
    }
    while (running > 0) {
        waitRequests(100); // sleeps until some request can move on
        thinkRequests();   // moves them on; completed callbacks run here
        running = 0;
        for (int i = 0; i < count; ++i)
            running += downloads[i].id != RequestNotStarted;
    }
    httpCleanup();
}
