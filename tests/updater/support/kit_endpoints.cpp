#include "tests/updater/support/kit_endpoints.h"

#include "updater/service_endpoints.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

int portFromEnvironment(const char* name)
{
    const char* text = getenv(name);
    if (!text || !*text)
        return 0;
    char* end = nullptr;
    long port = strtol(text, &end, 10);
    return *end == '\0' && port > 0 && port <= 65535 ? int(port) : 0;
}

} // namespace

int pointAtServiceKit()
{
    int httpPort = portFromEnvironment("ORVAN_KIT_HTTP_PORT");
    int udpPort = portFromEnvironment("ORVAN_KIT_UDP_PORT");
    if (!httpPort || !udpPort)
        return 0;
    ServiceEndpoints endpoints;
    memset(&endpoints, 0, sizeof endpoints);
    snprintf(endpoints.availabilityHost, sizeof endpoints.availabilityHost, "127.0.0.1");
    endpoints.availabilityPort = uint16_t(udpPort);
    snprintf(endpoints.versionCheckUrl, sizeof endpoints.versionCheckUrl,
             "http://127.0.0.1:%d/motd/vercheck.asp", httpPort);
    snprintf(endpoints.firstRunUrl, sizeof endpoints.firstRunUrl, "http://127.0.0.1:%d/xtest/insertdata.php",
             httpPort);
    replaceServiceEndpoints(endpoints);
    return 1;
}
