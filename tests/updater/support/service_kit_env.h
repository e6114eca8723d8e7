// What tests/fixtures/with_service_kit.sh tells the test it runs: the local
// services' ports and the kit's state folder, where the availability flags
// can be switched and nginx's access log be read.
#pragma once

#include "core/config.h"
#include "tests/support/wait.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace serviceKit {

inline uint16_t httpPort()
{
    const char* port = getenv("ORVAN_KIT_HTTP_PORT");
    return port ? uint16_t(atoi(port)) : 0;
}

inline uint16_t udpPort()
{
    const char* port = getenv("ORVAN_KIT_UDP_PORT");
    return port ? uint16_t(atoi(port)) : 0;
}

// A file of the kit's state folder (a Linux path, reached through Wine's
// drive Z: on Windows).
inline std::string stateFile(const std::string& relative)
{
    const char* folder = getenv("ORVAN_KIT_STATE_DIR");
    return std::string(ORVAN_WINDOWS ? "Z:" : "") + (folder ? folder : "") + "/" + relative;
}

inline bool running()
{
    return httpPort() != 0 && udpPort() != 0 && getenv("ORVAN_KIT_STATE_DIR");
}

// The flags word of later availability replies; the responder reads the file
// for every query.
inline void setAvailabilityFlags(int flags)
{
    std::ofstream(stateFile("availability.flags")) << flags << "\n";
}

inline std::string httpUrl(const std::string& path)
{
    return "http://127.0.0.1:" + std::to_string(httpPort()) + path;
}

// Request lines ("GET /path?query HTTP/1.1 status bytes") nginx has logged.
class AccessLog {
public:
    // Remembers where the log ends now: lines() reports what comes after.
    AccessLog() : start_(size()) {}

    std::vector<std::string> lines(const std::string& containing = "") const
    {
        std::ifstream log(stateFile("nginx/logs/access.log"), std::ios::binary);
        log.seekg(std::streamoff(start_));
        std::vector<std::string> found;
        for (std::string line; std::getline(log, line);) {
            if (line.find(containing) != std::string::npos)
                found.push_back(line);
        }
        return found;
    }

    // nginx writes a line once it has finished the request, which may be just
    // after the client has read the reply: wait a little for it.
    std::vector<std::string> awaitLines(const std::string& containing, size_t count, unsigned timeoutMs = 3000) const
    {
        std::vector<std::string> found;
        waitUntil([&] { return (found = lines(containing)).size() >= count; }, timeoutMs, 5);
        return found;
    }

private:
    static size_t size()
    {
        std::ifstream log(stateFile("nginx/logs/access.log"), std::ios::binary | std::ios::ate);
        return log ? size_t(log.tellg()) : 0;
    }

    size_t start_;
};

} // namespace serviceKit
