/*
 * Runs test HTTP requests through the orvan client and records in a Transfer what the progress and
 * completion callbacks report, checking their consistency as the calls arrive. startTransfer
 * starts a request to memory or to a fresh numbered file, with onProgress and onCompleted bound to
 * that Transfer through the param pointer. driveUntilDone then pumps thinkRequests until every
 * Transfer's completion count is nonzero, and runTransfer chains the two. Server URLs come from
 * ports held in environment variables, and patternBytes with isPattern produce and compare the
 * expected body bytes.
 */
#include "tests/http_servers/transfer.h"

#include "core/clock.h"

#include <cstdlib>

using namespace orvan;

namespace {

// An unset variable gives an empty string, which is what serversAvailable tests for.
std::string portOf(const char* variable)
{
    const char* port = std::getenv(variable);
    return port ? port : "";
}

// Keeps only the first fault, so the message points at the earliest inconsistency rather than at
// its consequences.
void noteFault(Transfer& transfer, const std::string& fault)
{
    if (transfer.progressFault.empty())
        transfer.progressFault = fault;
}

// A call without data is a state change and goes to stateChanges. A call with data must come in
// ReadBody with an unchanged totalSize. For Memory, data is the whole body so far, so only the
// part beyond progressBody is appended: with 100 bytes kept and length = bytesReceived = 250,
// data+100 is appended for 150 bytes. For File, data is just the new piece, and the pieces must
// sum to bytesReceived.
void onProgress(HttpRequestId request, HttpState state, const char* data, int64_t length, int64_t bytesReceived,
                int64_t totalSize, void* param)
{
    Transfer& transfer = *static_cast<Transfer*>(param);
    ++transfer.progressCalls;
    if (transfer.completions > 0)
        noteFault(transfer, "progress after completion");
    if (request != transfer.id)
        noteFault(transfer, "progress for id " + std::to_string(request));
    if (!data) {
        if (length != 0)
            noteFault(transfer, "no data but length " + std::to_string(length));
        transfer.stateChanges.push_back(state);
        return;
    }
    if (state != ReadBody)
        noteFault(transfer, "body data in state " + std::to_string(state));
    // -2 means no body call yet, so the first body call sets the value and every later one must
    // match it.
    if (transfer.totalSize != -2 && transfer.totalSize != totalSize)
        noteFault(transfer, "totalSize changed");
    transfer.totalSize = totalSize;

    int64_t before = static_cast<int64_t>(transfer.progressBody.size());
    if (transfer.destination == Destination::Memory) {
        // The whole body so far: only its new tail is news.
        if (length != bytesReceived || length < before) {
            noteFault(transfer, "memory progress with " + std::to_string(length) + " bytes of " +
                                    std::to_string(bytesReceived) + " received");
            // Returning here also keeps a shrinking length from reaching the append below, where
            // length - before would be negative.
            return;
        }
        transfer.progressBody.append(data + before, static_cast<size_t>(length - before));
    } else {
        // The piece just written.
        if (bytesReceived != before + length)
            noteFault(transfer, "file progress pieces do not add up to bytesReceived");
        transfer.progressBody.append(data, static_cast<size_t>(length));
    }
}

// Counting completions lets driveUntilDone see the end and lets onProgress flag calls that arrive
// later. The body is checked for a NUL at body[length] and is copied only when it is non-null and
// non-empty, so body stays empty otherwise.
int onCompleted(HttpRequestId request, HttpResult result, char* body, int64_t length, void* param)
{
    Transfer& transfer = *static_cast<Transfer*>(param);
    if (request != transfer.id)
        noteFault(transfer, "completion for id " + std::to_string(request));
    ++transfer.completions;
    transfer.result = result;
    transfer.length = length;
    transfer.bodyPointerNull = body == nullptr;
    if (body && body[length] != '\0')
        noteFault(transfer, "memory body not followed by a NUL");
    if (body && length > 0)
        transfer.body.assign(body, static_cast<size_t>(length));
    return 1;
}

} // namespace

bool serversAvailable()
{
    // Both ports are needed, because the tests use the nginx server and the chunked server alike.
    return !portOf("ORVAN_TEST_HTTP_PORT").empty() && !portOf("ORVAN_TEST_CHUNKED_PORT").empty();
}

std::string nginxUrl(const std::string& path, const std::string& host)
{
    return "http://" + host + ":" + portOf("ORVAN_TEST_HTTP_PORT") + path;
}

std::string chunkedUrl(const std::string& path)
{
    return "http://127.0.0.1:" + portOf("ORVAN_TEST_CHUNKED_PORT") + path;
}

// Byte i is byte i%4, least significant first, of the 32-bit product (i/4+1)×2654435761, so bytes
// 0–3 come from 1× that constant and bytes 4–7 from 2×. A shorter pattern is always a prefix of a
// longer one.
std::string patternBytes(size_t length)
{
    std::string bytes(length, '\0');
    for (size_t i = 0; i < length; ++i) {
        uint32_t word = static_cast<uint32_t>(i / 4 + 1) * 2654435761u;
        bytes[i] = static_cast<char>(word >> (8 * (i % 4)));
    }
    return bytes;
}

::testing::AssertionResult isPattern(const std::string& bytes, size_t length)
{
    std::string expected = patternBytes(length);
    // The shared prefix is compared first, so a wrong byte is reported before a length mismatch. A
    // correct 10-byte prefix of an expected 12 yields "10 bytes instead of 12".
    size_t common = bytes.size() < length ? bytes.size() : length;
    for (size_t i = 0; i < common; ++i) {
        if (bytes[i] != expected[i])
            return ::testing::AssertionFailure() << "first wrong byte at " << i << " of " << bytes.size();
    }
    if (bytes.size() != length)
        return ::testing::AssertionFailure() << bytes.size() << " bytes instead of " << length;
    return ::testing::AssertionSuccess();
}

HttpRequestId startTransfer(Transfer& transfer)
{
    if (transfer.destination == Destination::Memory) {
        transfer.id = startRequest(transfer.url.c_str(), nullptr, nullptr, 0, nullptr, 0, 0, &onProgress,
                                   &onCompleted, &transfer);
    } else {
        // This counter is shared across the process, giving each File transfer its own
        // transfer1.bin, transfer2.bin and so on in the current folder. The tests remove these
        // files themselves.
        static int fileCount = 0;
        transfer.fileName = "transfer" + std::to_string(++fileCount) + ".bin";
        transfer.id = saveRequestToFile(transfer.url.c_str(), transfer.fileName.c_str(), nullptr, nullptr, 0, 0,
                                        &onProgress, &onCompleted, &transfer);
    }
    return transfer.id;
}

bool driveUntilDone(const std::vector<Transfer*>& transfers, unsigned timeoutMs)
{
    // Completion is checked before the timeout, so a transfer that ends during the last pass still
    // counts. Each pass runs thinkRequests once, then sleeps 1 ms.
    uint32_t start = millisecondTicks();
    for (;;) {
        bool running = false;
        for (Transfer* transfer : transfers)
            running = running || transfer->completions == 0;
        if (!running)
            return true;
        if (millisecondTicks() - start > timeoutMs)
            break;
        thinkRequests();
        sleepMs(1);
    }
    // On timeout, every request that has not completed is cancelled by its id, and false is
    // returned.
    for (Transfer* transfer : transfers) {
        if (transfer->completions == 0)
            cancelRequest(transfer->id);
    }
    return false;
}

bool runTransfer(Transfer& transfer)
{
    // An id below zero counts as not started, and the short-circuit then skips the drive loop.
    return startTransfer(transfer) >= 0 && driveUntilDone({&transfer});
}
