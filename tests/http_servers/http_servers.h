#pragma once

#include "http/http.h"
#include "tests/http_servers/transfer.h"

#include <gtest/gtest.h>

#include <cstddef>

// Each test runs with the library started and ends with it cleaned up.
class HttpServers : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(serversAvailable()) << "run this through tests/fixtures/with_servers.sh";
        orvan::httpStartup();
    }
    void TearDown() override { orvan::httpCleanup(); }
};

inline const char* destinationName(Destination destination)
{
    return destination == Destination::Memory ? "to memory" : "to a file";
}

inline const Destination bothDestinations[] = {Destination::Memory, Destination::File};

// Body sizes of the Node server's replies, as tests/fixtures/chunked_server.js sends them.
constexpr size_t chunkedPiecesSize = 1 + 2 + 9 + 10 + 15 + 16 + 255 + 256 + 1000 + 1023 + 4095 + 4096 + 8191 + 8192 +
                                     8193 + 65535 + 65536 + 100000;
constexpr size_t chunkedBigSize = 100 + (8 * 1024 * 1024 + 3) + 7;
constexpr size_t chunkedSplitSize = 0x1a + 0xb + 0x3ff + 0x2000;
