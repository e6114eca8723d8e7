/*
 * Reads the service kit's two ports from the environment and, only when both are valid, replaces
 * the updater's endpoints with ones on 127.0.0.1.
 */
#include "tests/updater/support/kit_endpoints.h"

#include "updater/service_endpoints.h"

#include <cstdio>
#include <cstdlib>

namespace {

int portFromEnvironment(const char* name)
{
    const char* text = getenv(name);
    if (!text || !*text)
        return 0;
    char* end = nullptr;
    long port = strtol(text, &end, 10);
    // The whole text must be a number from 1 to 65535: "8080x", "0" and "70000" all give 0.
    return *end == '\0' && port > 0 && port <= 65535 ? int(port) : 0;
}

} // namespace

int pointAtServiceKit()
{
    int httpPort = portFromEnvironment("ORVAN_KIT_HTTP_PORT");
    int udpPort = portFromEnvironment("ORVAN_KIT_UDP_PORT");
    if (!httpPort || !udpPort)
        return 0;
    char webHost[32];
    // The one host-and-port string is passed for both web arguments.
    snprintf(webHost, sizeof webHost, "127.0.0.1:%d", httpPort);
    replaceServiceEndpoints(makeServiceEndpoints("127.0.0.1", uint16_t(udpPort), webHost, webHost));
    return 1;
}
