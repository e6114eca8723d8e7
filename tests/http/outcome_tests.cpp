// How a request's outcome is settled when several things end it: the first
// failure recorded is the one reported, and a close that ends the body never
// hides a failure that came before it.
#include "http/reply_parsing.h"
#include "http/request_outcome.h"
#include "http/request_table.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

using namespace orvan;

namespace {

// Ways a test ends a request: failing it with a result, failing it with a result and a socket
// error, or closing while the body is read.
enum class Step { Fail, FailWithSocketError, EndAtClose };

struct Event {
    Step step;
    HttpResult result; // for Fail and FailWithSocketError
    int socketError;   // for FailWithSocketError
};

// One sequence of events, applied in order to a fresh request, with the result and socket error
// that must remain afterwards.
struct OutcomeCase {
    const char* name;
    int64_t bytesReceived; // of a 10-byte body
    std::vector<Event> events;
    HttpResult result;
    int socketError;
};

class Outcomes : public ::testing::TestWithParam<OutcomeCase> {
protected:
    void SetUp() override { httpStartup(); }
    void TearDown() override { httpCleanup(); }
};

TEST_P(Outcomes, FirstFailureWins)
{
    const OutcomeCase& c = GetParam();
    HttpRequest* request = newRequest();
    ASSERT_NE(request, nullptr);
    request->state = ReadBody;
    // A 10-byte body with bytesReceived set directly lets endBodyAtClose choose between Ok (10 of
    // 10) and BodyTruncated (4 of 10) with no connection at all.
    request->totalSize = 10;
    request->bytesReceived = c.bytesReceived;
    // Later events are still applied after the first one completes the request, so each row checks
    // that they leave the first outcome in place.
    for (const Event& event : c.events) {
        switch (event.step) {
        case Step::Fail: failRequest(request, event.result); break;
        case Step::FailWithSocketError: failRequestWithSocketError(request, event.result, event.socketError); break;
        case Step::EndAtClose: endBodyAtClose(request); break;
        }
    }
    // However many events ran, the request ends completed exactly once.
    EXPECT_EQ(request->completed, 1);
    EXPECT_EQ(request->result, c.result);
    EXPECT_EQ(request->socketError, c.socketError);
    freeRequest(request);
}

// The close event; its result and socket error fields are unused.
const Event closed{Step::EndAtClose, Ok, 0};

// A failure after a truncating close loses because the close has already settled BodyTruncated,
// and a socket error is kept only alongside the failure that carried it first.
INSTANTIATE_TEST_SUITE_P(
    Sequences, Outcomes,
    ::testing::Values(
        OutcomeCase{"close after the whole body", 10, {closed}, Ok, 0},
        OutcomeCase{"close before the whole body", 4, {closed}, BodyTruncated, 0},
        OutcomeCase{"later failure loses", 4, {{Step::Fail, FileWriteError, 0}, {Step::Fail, SocketError, 0}},
                    FileWriteError, 0},
        OutcomeCase{"socket error of the first failure kept", 4,
                    {{Step::FailWithSocketError, SocketError, 10054}, {Step::FailWithSocketError, SocketError, 10060}},
                    SocketError, 10054},
        OutcomeCase{"socket error not added to an earlier failure", 4,
                    {{Step::Fail, MalformedReply, 0}, {Step::FailWithSocketError, SocketError, 10054}},
                    MalformedReply, 0},
        OutcomeCase{"close does not hide a failure", 4, {{Step::Fail, FileWriteError, 0}, closed}, FileWriteError, 0},
        OutcomeCase{"close does not hide a failure on a whole body", 10, {{Step::Fail, SecureChannelError, 0}, closed},
                    SecureChannelError, 0},
        OutcomeCase{"failure after a truncating close loses", 4, {closed, {Step::Fail, SocketError, 0}}, BodyTruncated,
                    0}),
    [](const ::testing::TestParamInfo<OutcomeCase>& param) {
        // Test parameter names may hold only letters, digits and underscores, so every other
        // character of the row name becomes '_'.
        std::string name = param.param.name;
        for (char& ch : name)
            if (!isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

} // namespace
