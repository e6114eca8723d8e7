// Many requests at once, all driven by one thinkRequests loop.
#include "tests/http_servers/http_servers.h"

#include "core/file.h"
#include "tests/support/allocation_faults.h"

#include <memory>
#include <set>
#include <vector>

using namespace orvan;

// Fifty requests of three kinds, all started before the first pass, each
// with its own id; every one ends once with its own exact body, and after
// the last cleanup the library holds no memory.
TEST(HttpServersConcurrency, FiftyRequestsThroughOneLoop)
{
    ASSERT_TRUE(serversAvailable()) << "run this through tests/fixtures/with_servers.sh";
    AllocationFaults counted;
    httpStartup();

    const size_t mebibyte = 1024 * 1024;
    std::vector<std::unique_ptr<Transfer>> transfers;
    std::vector<Transfer*> all;
    std::set<HttpRequestId> ids;
    for (int i = 0; i < 50; ++i) {
        auto transfer = std::make_unique<Transfer>();
        transfer->url = i % 3 == 2 ? chunkedUrl("/chunked/pieces") : nginxUrl("/files/1m");
        transfer->destination = i % 3 == 1 ? Destination::File : Destination::Memory;
        ASSERT_GE(startTransfer(*transfer), 0) << i;
        ids.insert(transfer->id);
        all.push_back(transfer.get());
        transfers.push_back(std::move(transfer));
    }
    EXPECT_EQ(ids.size(), 50u);

    ASSERT_TRUE(driveUntilDone(all));
    for (size_t i = 0; i < all.size(); ++i) {
        const Transfer& transfer = *all[i];
        SCOPED_TRACE(std::to_string(i) + " " + transfer.url + " " + destinationName(transfer.destination));
        EXPECT_EQ(transfer.completions, 1);
        EXPECT_EQ(transfer.result, Ok);
        EXPECT_EQ(transfer.progressFault, "");
        size_t size = i % 3 == 2 ? chunkedPiecesSize : mebibyte;
        if (transfer.destination == Destination::Memory) {
            EXPECT_TRUE(isPattern(transfer.body, size));
        } else {
            EXPECT_TRUE(isPattern(readWholeFile(transfer.fileName), size));
            removeFile(transfer.fileName.c_str());
        }
    }

    httpCleanup();
    EXPECT_EQ(counted.outstanding(), 0);
}
