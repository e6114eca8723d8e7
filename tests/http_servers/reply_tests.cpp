// How replies end a request: redirects, status codes, refused connections,
// and the host lookup.
#include "tests/http_servers/http_servers.h"

#include "core/file.h"
#include "core/socket.h"

#include <algorithm>
#include <string>

using namespace orvan;

namespace {

bool sawState(const Transfer& transfer, HttpState state)
{
    return std::find(transfer.stateChanges.begin(), transfer.stateChanges.end(), state) !=
           transfer.stateChanges.end();
}

// A loopback port that nobody listens on: bound by the system's choice, then let go.
uint16_t closedPort()
{
    socketStartup();
    SocketHandle socket = openStreamSocket();
    bindSocket(socket, parseIpv4Address("127.0.0.1"), 0);
    uint16_t port = socketLocalPort(socket);
    closeSocket(socket);
    socketCleanup();
    return port;
}

} // namespace

// Only the last reply's body counts: the bodies of the 3xx replies on the
// way land neither in memory nor in the file.
TEST_F(HttpServers, Redirects)
{
    struct {
        const char* path;
        Destination destination;
        HttpResult result;
        size_t size;
    } const cases[] = {
        {"/moved/absolute", Destination::Memory, Ok, 1024 * 1024},
        {"/moved/relative", Destination::File, Ok, 1024 * 1024},
        {"/hop/11", Destination::File, Ok, 1},
        {"/hop/11", Destination::Memory, Ok, 1},
        {"/hop/12", Destination::Memory, NotFound, 0},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(std::string(row.path) + " " + destinationName(row.destination));
        Transfer transfer;
        transfer.url = nginxUrl(row.path);
        transfer.destination = row.destination;
        ASSERT_TRUE(runTransfer(transfer));
        EXPECT_EQ(transfer.completions, 1);
        EXPECT_EQ(transfer.result, row.result);
        EXPECT_EQ(transfer.progressFault, "");
        EXPECT_EQ(transfer.length, static_cast<int64_t>(row.size));
        if (row.destination == Destination::Memory) {
            EXPECT_TRUE(isPattern(transfer.body, row.size));
        } else {
            EXPECT_TRUE(isPattern(readWholeFile(transfer.fileName), row.size));
            removeFile(transfer.fileName.c_str());
        }
    }
}

// The body of an error reply is still read and handed over.
TEST_F(HttpServers, StatusCodesMapToResults)
{
    struct {
        int status;
        HttpResult result;
    } const cases[] = {
        {200, Ok},       {401, AuthRequired}, {403, AccessDenied}, {404, NotFound},
        {410, NotFound}, {418, ClientError},  {503, ServerFault},
    };
    for (const auto& row : cases) {
        std::string status = std::to_string(row.status);
        SCOPED_TRACE(status);
        Transfer transfer;
        transfer.url = nginxUrl("/status/" + status);
        ASSERT_TRUE(runTransfer(transfer));
        EXPECT_EQ(transfer.completions, 1);
        EXPECT_EQ(transfer.result, row.result);
        EXPECT_EQ(transfer.body, "status " + status + "\n");
    }
}

TEST_F(HttpServers, RefusedConnectionIsAConnectError)
{
    Transfer transfer;
    transfer.url = "http://127.0.0.1:" + std::to_string(closedPort()) + "/files/1b";
    ASSERT_TRUE(runTransfer(transfer));
    EXPECT_EQ(transfer.completions, 1);
    EXPECT_EQ(transfer.result, ConnectError);
    EXPECT_EQ(transfer.length, 0);
}

// A name goes through the lookup thread (the request passes AwaitHost); a
// numeric address does not.
TEST_F(HttpServers, HostNamesAreLookedUp)
{
    Transfer named;
    named.url = nginxUrl("/files/1m", "localhost");
    Transfer numeric;
    numeric.url = nginxUrl("/files/1m");
    for (Transfer* transfer : {&named, &numeric}) {
        SCOPED_TRACE(transfer->url);
        ASSERT_TRUE(runTransfer(*transfer));
        EXPECT_EQ(transfer->result, Ok);
        EXPECT_TRUE(isPattern(transfer->body, 1024 * 1024));
    }
    EXPECT_TRUE(sawState(named, AwaitHost));
    EXPECT_FALSE(sawState(numeric, AwaitHost));
}
