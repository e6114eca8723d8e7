// Bodies from nginx (with Content-Length) and from the Node server (chunked),
// to memory and to a file: the bytes, and what the callbacks report on the way.
#include "tests/http_servers/http_servers.h"

#include "core/file.h"

#include <cstdint>
#include <string>

using namespace orvan;

namespace {

struct BodyCase {
    std::string url;
    size_t size;
    int64_t totalSize; // what every progress call with data must carry
};

// Every body arrives whole and exact, the memory body NUL-terminated, and the
// progress calls add up to it: a memory request sees the whole body so far
// each time, a file request each piece as it is written.
void expectExactBodies(const std::vector<BodyCase>& cases)
{
    for (Destination destination : bothDestinations) {
        for (const BodyCase& row : cases) {
            SCOPED_TRACE(row.url + " " + destinationName(destination));
            Transfer transfer;
            transfer.url = row.url;
            transfer.destination = destination;
            ASSERT_TRUE(runTransfer(transfer));
            EXPECT_EQ(transfer.completions, 1);
            EXPECT_EQ(transfer.result, Ok);
            EXPECT_EQ(transfer.length, static_cast<int64_t>(row.size));
            EXPECT_EQ(transfer.progressFault, "");
            EXPECT_TRUE(isPattern(transfer.progressBody, row.size));
            if (row.size > 0) {
                EXPECT_EQ(transfer.totalSize, row.totalSize);
            }
            if (destination == Destination::Memory) {
                EXPECT_FALSE(transfer.bodyPointerNull);
                EXPECT_TRUE(isPattern(transfer.body, row.size));
            } else {
                EXPECT_TRUE(transfer.bodyPointerNull);
                EXPECT_TRUE(isPattern(readWholeFile(transfer.fileName), row.size));
                removeFile(transfer.fileName.c_str());
            }
        }
    }
}

} // namespace

TEST_F(HttpServers, FilesWithContentLength)
{
    const size_t mebibyte = 1024 * 1024;
    expectExactBodies({{nginxUrl("/files/0b"), 0, 0},
                       {nginxUrl("/files/1b"), 1, 1},
                       {nginxUrl("/files/1m"), mebibyte, mebibyte},
                       {nginxUrl("/files/16m"), 16 * mebibyte, 16 * mebibyte}});
}

TEST_F(HttpServers, ChunkedRepliesDecodeExactly)
{
    expectExactBodies({{chunkedUrl("/chunked/pieces"), chunkedPiecesSize, -1},
                       {chunkedUrl("/chunked/big"), chunkedBigSize, -1},
                       {chunkedUrl("/chunked/split"), chunkedSplitSize, -1}});
}
