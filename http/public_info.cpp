// The public header's texts, accessors and settings.
#include "http/http.h"

#include "core/allocator.h"
#include "http/library_state.h"
#include "http/request_table.h"

namespace orvan {

// Gives a fixed English text for each result, and "Unknown result" for any value outside the
// listed cases.
const char* httpResultText(HttpResult result)
{
    switch (result) {
    case Ok: return "Ok";
    case NoMemory: return "Out of memory";
    case UserBufferFull: return "The body did not fit the buffer";
    case BadUrl: return "Bad URL";
    case HostNotFound: return "Host not found";
    case SocketError: return "Socket error";
    case ConnectError: return "Could not connect";
    case MalformedReply: return "Malformed reply";
    case ClientError: return "Client error (4xx)";
    case AuthRequired: return "Authorization required (401)";
    case AccessDenied: return "Access denied (403)";
    case NotFound: return "Not found (404 or 410)";
    case ServerFault: return "Server error (5xx)";
    case FileWriteError: return "Could not write the file";
    case FileReadError: return "Could not read a file to post";
    case BodyTruncated: return "The body was cut short";
    case BodyTooLarge: return "The body is too large";
    case SecureChannelError: return "Secure channel error";
    }
    return "Unknown result";
}

const char* httpStateText(HttpState state)
{
    switch (state) {
    case StartUp: return "Starting";
    case ResolveHost: return "Resolving the host";
    case AwaitHost: return "Waiting for the host lookup";
    case OpenSocket: return "Connecting";
    case Handshake: return "Securing the connection";
    case SendHeaders: return "Sending the request";
    case SendBody: return "Sending the body";
    case AwaitReply: return "Waiting for the reply";
    case ReadStatus: return "Reading the status";
    case ReadHeaders: return "Reading the headers";
    case ReadBody: return "Reading the body";
    }
    return "Unknown state";
}

const char* httpStartErrorText(HttpStartError error)
{
    switch (error) {
    case NoStartError: return "Started";
    case StartBadArguments: return "Bad arguments";
    case StartNoMemory: return "Out of memory";
    case StartFileNotOpened: return "Could not create the file";
    case StartPostRejected: return "The post could not be prepared";
    }
    return "Unknown start error";
}

// Reports the outcome of the most recent starting call, since each start sets this to NoStartError
// before its checks.
HttpStartError httpLastStartError()
{
    return library.lastStartError;
}

// Returns -1 when the id no longer finds a request; otherwise it returns the stored status, which
// a redirect resets to 0 before the new reply arrives.
int httpStatusCode(HttpRequestId id)
{
    const HttpRequest* request = findRequest(id);
    return request ? request->reply.statusCode : -1;
}

// Goes through release, the library's own deallocator, so the body is returned to the allocator it
// came from.
void httpFreeBody(char* body)
{
    release(body);
}

void setThrottleRate(int bytesPerInterval, int intervalMs)
{
    // Both values must be at least 1, or the call changes nothing; a rejected pair never leaves
    // one setting updated without the other.
    if (bytesPerInterval < 1 || intervalMs < 1)
        return;
    library.throttleChunkSize = bytesPerInterval;
    library.throttleIntervalMs = uint32_t(intervalMs);
}

void setPassBudget(int milliseconds)
{
    // A negative budget is ignored and the earlier budget stays, while zero is stored as given.
    if (milliseconds >= 0)
        library.passBudgetMs = uint32_t(milliseconds);
}

} // namespace orvan
