// The reply stream through the real connection states: the fuzz bytes are
// what the server sends, fed to a request over a connected socket pair
// (setConnectionSeam) in pieces chosen by the input, to memory, to a caller's
// buffer or to a file, through interim replies and redirects.
//
// Input: byte 0 the destination (low two bits: 0 and 3 memory, 1 caller's
// buffer, 2 file); byte 1 the caller's buffer size (1 + 8 x byte); byte 2 the
// number of cuts in each script of the split run (1 + low four bits; bit 7:
// the close comes with the last piece instead of after it); byte 3 the seed
// that places the cuts; then one script per connection, separated by "~~~~"
// (a redirect opens the next connection).
//
// Each input runs twice, once with every script sent whole and closed before
// the request reads, once split into pieces with passes in between. Checked:
// one completion; the body length reported equals the bytes delivered (to
// memory, to progress calls, to the file); both runs end alike with the same
// body; Ok only when the body is complete, against an independent reading of
// replies of a strict form; nothing running and nothing allocated after the
// close.
#include "core/clock.h"
#include "core/file.h"
#include "http/http.h"
#include "http/request_table.h"
#include "http/testing.h"
#include "tests/fuzz/fuzz_support.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace orvan;

namespace {

enum Destination { GrowingMemory, CallerBuffer, SaveFile };

const std::string ScriptSeparator = "~~~~";
constexpr size_t HeaderBytes = 4;
// A request that neither ends nor waits after this many passes in a row is
// stuck.
constexpr int MostPassesPerStep = 2000;
// The replies of one input open at most this many connections (eleven
// redirects and the final reply, with room to spare).
constexpr size_t MostConnections = 16;

struct Input {
    Destination destination = GrowingMemory;
    int bufferSize = 0;
    int cuts = 1;
    bool closeWithLast = false;
    uint32_t splitSeed = 0;
    std::vector<std::string> scripts;
};

Input readInput(const uint8_t* data, size_t size)
{
    Input input;
    int choice = data[0] & 3;
    input.destination = choice == 1 ? CallerBuffer : choice == 2 ? SaveFile : GrowingMemory;
    input.bufferSize = 1 + 8 * data[1];
    input.cuts = 1 + (data[2] & 0x0F);
    input.closeWithLast = (data[2] & 0x80) != 0;
    input.splitSeed = data[3];
    std::string rest(reinterpret_cast<const char*>(data) + HeaderBytes, size - HeaderBytes);
    size_t from = 0;
    for (size_t at; (at = rest.find(ScriptSeparator, from)) != std::string::npos; from = at + ScriptSeparator.size())
        input.scripts.push_back(rest.substr(from, at - from));
    input.scripts.push_back(rest.substr(from));
    return input;
}

struct Connection {
    SocketHandle ours;   // the server's end, fed by the target
    SocketHandle theirs; // the request's end
    bool closed = false;
};

struct Outcome {
    int completions = 0;
    HttpResult result = Ok;
    int64_t length = -1;
    bool bodyNull = false;
    const char* bodyPointer = nullptr;
    std::string body;       // the memory body, or the save file's bytes
    std::string pieces;     // file: the pieces progress reported, in order
    int64_t lastWhole = 0;  // memory: the length of the last progress report with data
    bool terminated = true; // memory: the body was followed by a NUL
};

struct Run {
    HttpRequestId id = RequestNotStarted;
    Destination destination = GrowingMemory;
    std::vector<Connection> connections;
    size_t fed = 0;
    Outcome outcome;
};

Run* currentRun;

SocketHandle connectToScript(const char*, uint16_t)
{
    Connection connection{InvalidSocket, InvalidSocket};
    if (currentRun->connections.size() >= MostConnections ||
        !openSocketPair(&connection.ours, &connection.theirs))
        return InvalidSocket;
    currentRun->connections.push_back(connection);
    return connection.theirs;
}

int onCompleted(HttpRequestId, HttpResult result, char* body, int64_t length, void* param)
{
    Outcome* outcome = static_cast<Outcome*>(param);
    ++outcome->completions;
    outcome->result = result;
    outcome->length = length;
    outcome->bodyNull = body == nullptr;
    outcome->bodyPointer = body;
    if (body && length >= 0) {
        outcome->body.assign(body, size_t(length));
        outcome->terminated = body[length] == '\0';
    }
    return 1;
}

void onProgress(HttpRequestId, HttpState, const char* data, int64_t length, int64_t, int64_t, void* param)
{
    Outcome* outcome = static_cast<Outcome*>(param);
    if (!data)
        return;
    if (currentRun->destination == SaveFile)
        outcome->pieces.append(data, size_t(length));
    else
        outcome->lastWhole = length;
}

// What a pass may change. A pass reads what has arrived (a block of it, in
// the head states), so a request whose signature stays has nothing to read
// and waits for its peer.
struct Signature {
    HttpState state;
    int length, readPos, chunkState, chunkLinePhase, chunkRemaining, redirectCount;
    int64_t bytesReceived;
    SocketHandle socket;
    bool operator==(const Signature& other) const { return memcmp(this, &other, sizeof *this) == 0; }
};

Signature signatureOf(const HttpRequest* request)
{
    Signature signature;
    memset(&signature, 0, sizeof signature);
    signature.state = request->state;
    signature.length = request->recvBuffer.length;
    signature.readPos = request->recvBuffer.readPos;
    signature.chunkState = request->chunk.chunkState;
    signature.chunkLinePhase = request->chunk.chunkLinePhase;
    signature.chunkRemaining = request->chunk.chunkRemaining;
    signature.redirectCount = request->redirectCount;
    signature.bytesReceived = request->bytesReceived;
    signature.socket = request->socket;
    return signature;
}

bool ended(const Run& run)
{
    return run.outcome.completions > 0;
}

// Passes until the request has ended, opened a connection that has no script
// yet, or waits for its peer.
void settle(Run& run)
{
    for (int passes = 0; passes < MostPassesPerStep; ++passes) {
        if (ended(run) || run.connections.size() > run.fed)
            return;
        HttpRequest* request = findRequest(run.id);
        FUZZ_CHECK(request != nullptr);
        Signature before = signatureOf(request);
        thinkRequests();
        if (ended(run) || signatureOf(findRequest(run.id)) == before)
            return;
    }
    FUZZ_CHECK(!"the request kept running without progress");
}

// Sends everything unless the request stops taking bytes (it has ended, or
// closed its end).
void sendAll(Run& run, Connection& connection, const char* bytes, size_t count)
{
    size_t sent = 0;
    for (int stalls = 0; sent < count && !ended(run) && stalls < MostPassesPerStep;) {
        int now = sendOnSocket(connection.ours, bytes + sent, int(count - sent));
        if (now > 0) {
            sent += size_t(now);
            continue;
        }
        if (now < 0 && lastSocketError() != SocketWouldBlock)
            return;
        thinkRequests();
        ++stalls;
    }
}

// Reads what the request sent (its request head), so that the close is an
// orderly one on every system, then closes the server's end.
void closeServerEnd(Connection& connection)
{
    char block[4096];
    while (receiveOnSocket(connection.ours, block, sizeof block) > 0) {
    }
    shutdownAndCloseSocket(connection.ours);
    connection.closed = true;
}

uint32_t nextSplit(uint32_t& state)
{
    state = state * 1103515245u + 12345u;
    return state >> 16;
}

void feedConnection(Run& run, const Input& input, bool whole)
{
    Connection& connection = run.connections[run.fed];
    const std::string& script = run.fed < input.scripts.size() ? input.scripts[run.fed] : std::string();
    ++run.fed;
    if (whole) {
        sendAll(run, connection, script.data(), script.size());
        closeServerEnd(connection);
        settle(run);
        return;
    }
    // Cut points anywhere in the script, each piece sent on its own with
    // passes in between.
    uint32_t state = input.splitSeed * 2654435761u + uint32_t(run.fed);
    std::vector<size_t> cuts;
    for (int i = 0; i < input.cuts && script.size() > 1; ++i)
        cuts.push_back(1 + nextSplit(state) % (script.size() - 1));
    cuts.push_back(script.size());
    std::sort(cuts.begin(), cuts.end());
    size_t at = 0;
    for (size_t cut : cuts) {
        if (cut == at || ended(run))
            continue;
        sendAll(run, connection, script.data() + at, cut - at);
        at = cut;
        if (at == script.size() && input.closeWithLast)
            closeServerEnd(connection);
        settle(run);
    }
    if (!connection.closed)
        closeServerEnd(connection);
    settle(run);
}

std::string readFileBytes(const std::string& name)
{
    std::string bytes;
    FILE* file = openFile(name.c_str(), "rb");
    if (!file)
        return bytes;
    char block[4096];
    size_t count;
    while ((count = fread(block, 1, sizeof block, file)) > 0)
        bytes.append(block, count);
    fclose(file);
    return bytes;
}

const std::string& saveFileName()
{
    static const std::string name = [] {
        const char* folder = getenv("TMPDIR");
        if (!folder)
            folder = getenv("TEMP");
        // Runs of this target in parallel each need a file of their own.
        uintptr_t where = reinterpret_cast<uintptr_t>(&folder);
        return std::string(folder ? folder : ".") + "/orvan_fuzz_reply_" + std::to_string(millisecondTicks()) + "_" +
               std::to_string(where % 1000003u) + ".bin";
    }();
    return name;
}

Outcome runOnce(const Input& input, bool whole)
{
    Run run;
    run.destination = input.destination;
    // Connections are kept by reference while new ones are opened.
    run.connections.reserve(MostConnections);
    currentRun = &run;
    httpStartup();
    const char* url = "http://127.0.0.1:8080/reply";
    std::vector<char> callerBuffer(size_t(input.bufferSize));
    switch (input.destination) {
    case GrowingMemory:
        run.id = startRequest(url, nullptr, nullptr, 0, nullptr, 0, 0, &onProgress, &onCompleted, &run.outcome);
        break;
    case CallerBuffer:
        run.id = startRequest(url, nullptr, callerBuffer.data(), input.bufferSize, nullptr, 0, 0, &onProgress,
                              &onCompleted, &run.outcome);
        break;
    case SaveFile:
        run.id = saveRequestToFile(url, saveFileName().c_str(), nullptr, nullptr, 0, 0, &onProgress, &onCompleted,
                                   &run.outcome);
        break;
    }
    FUZZ_CHECK(run.id != RequestNotStarted);

    for (;;) {
        settle(run);
        if (ended(run))
            break;
        // Not ended and not waiting for a new connection's script: the
        // request waits although its peer has closed.
        FUZZ_CHECK(run.connections.size() > run.fed);
        feedConnection(run, input, whole);
    }

    Outcome& outcome = run.outcome;
    FUZZ_CHECK(outcome.completions == 1);
    FUZZ_CHECK(testingActiveRequests() == 0);
    FUZZ_CHECK(outcome.length >= 0);
    if (input.destination == SaveFile) {
        FUZZ_CHECK(outcome.bodyNull);
        FUZZ_CHECK(int64_t(outcome.pieces.size()) == outcome.length);
        outcome.body = readFileBytes(saveFileName());
        // A failed write removes the file; any other ending leaves what was written.
        if (outcome.result != FileWriteError)
            FUZZ_CHECK(outcome.body == outcome.pieces);
        removeFile(saveFileName().c_str());
    } else {
        FUZZ_CHECK(!outcome.bodyNull);
        FUZZ_CHECK(outcome.terminated);
        FUZZ_CHECK(outcome.lastWhole == outcome.length);
        if (input.destination == CallerBuffer) {
            FUZZ_CHECK(outcome.bodyPointer == callerBuffer.data());
            FUZZ_CHECK(outcome.length < input.bufferSize);
        }
    }
    for (Connection& connection : run.connections)
        if (!connection.closed)
            closeServerEnd(connection);
    httpCleanup();
    currentRun = nullptr;
    FUZZ_CHECK(outstandingAllocations() == 0);
    return outcome;
}

// An independent reading of one connection's script, for replies of a strict
// form only: "HTTP/1.1 ddd reason" lines, "Name: value" headers of printable
// text, interim (1xx) replies before a final 2xx one, and a body framed by
// chunked coding, Content-Length or the close. Anything else is not judged.
struct Expectation {
    bool judged = false;
    bool ok = false;
    std::string body;
};

Expectation notOk()
{
    Expectation expectation;
    expectation.judged = true;
    return expectation;
}

Expectation okWith(std::string body)
{
    Expectation expectation;
    expectation.judged = true;
    expectation.ok = true;
    expectation.body = std::move(body);
    return expectation;
}

bool printable(const std::string& text)
{
    for (unsigned char c : text)
        if (c < 0x20 || c > 0x7E)
            return false;
    return true;
}

bool isHex(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

std::string lowerCase(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return text;
}

struct Head {
    int code = 0;
    bool chunked = false;
    int lengths = 0;
    std::string length;
};

// Reads a status line and header block from `at`; false when they are not of
// the strict form (or not complete).
bool readHead(const std::string& script, size_t& at, Head& head)
{
    if (script.compare(at, 9, "HTTP/1.1 ") != 0 || script.size() < at + 13)
        return false;
    for (size_t i = at + 9; i < at + 12; ++i)
        if (script[i] < '0' || script[i] > '9')
            return false;
    head.code = atoi(script.substr(at + 9, 3).c_str());
    if (script[at + 12] != ' ')
        return false;
    size_t lineEnd = script.find("\r\n", at + 13);
    if (lineEnd == std::string::npos || !printable(script.substr(at + 13, lineEnd - at - 13)))
        return false;
    at = lineEnd + 2;
    for (;;) {
        size_t end = script.find("\r\n", at);
        if (end == std::string::npos)
            return false;
        if (end == at) {
            at += 2;
            return true;
        }
        std::string line = script.substr(at, end - at);
        at = end + 2;
        size_t colon = line.find(": ");
        if (colon == std::string::npos || colon == 0 || !printable(line))
            return false;
        std::string name = line.substr(0, colon), value = line.substr(colon + 2);
        for (char c : name)
            if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'))
                return false;
        // The client matches these names case-sensitively as substrings of
        // the whole block: any other spelling or place is not judged.
        std::string lower = lowerCase(line);
        bool contentLength = name == "Content-Length", transferEncoding = name == "Transfer-Encoding";
        if ((lower.find("content-length") != std::string::npos && !contentLength) ||
            (lower.find("transfer-encoding") != std::string::npos && !transferEncoding) ||
            lower.find("content-length", 1) != std::string::npos ||
            lower.find("transfer-encoding", 1) != std::string::npos)
            return false;
        if (transferEncoding) {
            if (value != "chunked")
                return false;
            head.chunked = true;
        }
        if (contentLength) {
            ++head.lengths;
            head.length = value;
        }
    }
}

Expectation readChunkedBody(const std::string& script, size_t at)
{
    std::string body;
    for (;;) {
        size_t lineEnd = script.find('\n', at);
        if (lineEnd == std::string::npos)
            return notOk();
        std::string line = script.substr(at, lineEnd - at);
        at = lineEnd + 1;
        if (line.empty() || line.back() != '\r')
            return {};
        line.pop_back();
        size_t digits = 0;
        while (digits < line.size() && isHex(line[digits]))
            ++digits;
        if (digits < line.size() && line[digits] != ';') {
            // Blanks around the size are the client's to accept or refuse.
            if (line[digits] == ' ' || line[digits] == '\t')
                return {};
            return notOk();
        }
        if (digits == 0)
            return notOk();
        size_t first = 0;
        while (first < digits && line[first] == '0')
            ++first;
        if (digits - first > 8)
            return notOk();
        uint64_t size = digits == first ? 0 : strtoull(line.substr(first, digits - first).c_str(), nullptr, 16);
        if (size == 0)
            return okWith(body);
        if (size > script.size() - at)
            return notOk();
        body += script.substr(at, size);
        at += size;
        std::string after = script.substr(at, 2);
        if (after != "\r\n")
            return std::string("\r\n").compare(0, after.size(), after) == 0 ? notOk() : Expectation{};
        at += 2;
    }
}

Expectation expectationFor(const std::string& script)
{
    size_t at = 0;
    Head head;
    do {
        head = Head{};
        if (!readHead(script, at, head))
            return {};
    } while (head.code >= 100 && head.code <= 199);
    if (head.code < 200 || head.code > 299 || head.lengths > 1)
        return {};
    // Chunked coding wins over a Content-Length.
    if (head.chunked)
        return readChunkedBody(script, at);
    if (head.lengths == 0)
        return okWith(script.substr(at));
    const std::string& value = head.length;
    bool digitsOnly = !value.empty() && value.find_first_not_of("0123456789") == std::string::npos;
    if (!digitsOnly)
        return value.find_first_of(" \t") == std::string::npos ? notOk() : Expectation{};
    if (value.size() > 18)
        return {};
    uint64_t length = strtoull(value.c_str(), nullptr, 10);
    if (length > script.size() - at)
        return notOk();
    return okWith(script.substr(at, size_t(length)));
}

void checkAgainstExpectation(const Input& input, const Outcome& outcome)
{
    Expectation expected = expectationFor(input.scripts[0]);
    if (!expected.judged)
        return;
    if (!expected.ok) {
        FUZZ_CHECK(outcome.result != Ok);
        return;
    }
    if (input.destination == CallerBuffer && expected.body.size() >= size_t(input.bufferSize)) {
        FUZZ_CHECK(outcome.result == UserBufferFull);
        return;
    }
    FUZZ_CHECK(outcome.result == Ok);
    FUZZ_CHECK(outcome.body == expected.body);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < HeaderBytes)
        return 0;
    countAllocations();
    setConnectionSeam(&connectToScript);
    Input input = readInput(data, size);

    Outcome whole = runOnce(input, true);
    Outcome split = runOnce(input, false);
    bool sameBody = whole.length == split.length && whole.body == split.body;
    if (whole.result != split.result || !sameBody)
        fprintf(stderr, "whole: result %d, length %lld; split: result %d, length %lld\n", int(whole.result),
                static_cast<long long>(whole.length), int(split.result), static_cast<long long>(split.length));
    FUZZ_CHECK(whole.result == split.result);
    if (!sameBody) {
        // A caller's buffer that overflowed keeps the pieces that fitted, and
        // which those are depends on the pieces (a 4xx or 5xx status is then
        // reported over UserBufferFull). Every other ending has one body.
        bool statusResult = whole.result >= ClientError && whole.result <= ServerFault;
        FUZZ_CHECK(input.destination == CallerBuffer && (whole.result == UserBufferFull || statusResult));
        const std::string& shorter = whole.body.size() < split.body.size() ? whole.body : split.body;
        const std::string& longer = whole.body.size() < split.body.size() ? split.body : whole.body;
        FUZZ_CHECK(longer.compare(0, shorter.size(), shorter) == 0);
    }
    checkAgainstExpectation(input, whole);
    return 0;
}
