/*
 * Keeps the process's service endpoints in one static record, built at start from the build-time
 * hosts and port and handed out by reference. replaceServiceEndpoints overwrites it and
 * restoreServiceEndpoints rebuilds it as at start, so references taken earlier see the change.
 */
#include "updater/service_endpoints.h"

#include "core/text.h"
#include "updater/product.h"

#include "generated/build_services.h"

#include <cstdio>

using namespace orvan;

namespace {

ServiceEndpoints buildEndpoints()
{
    char availabilityHost[64];
    // A host set at build time wins; else the host is the game name under the configured domain
    // ("didizov." then the domain), cut by snprintf to fit the 64-byte buffer.
    if (ORVAN_AVAILABILITY_HOST[0])
        copyBounded(availabilityHost, ORVAN_AVAILABILITY_HOST, sizeof availabilityHost);
    else
        snprintf(availabilityHost, sizeof availabilityHost, "%s.%s", GameName, ORVAN_AVAILABILITY_DOMAIN);
    return makeServiceEndpoints(availabilityHost, ORVAN_AVAILABILITY_PORT, ORVAN_VERSION_CHECK_HOST, ORVAN_WEB_HOST);
}

ServiceEndpoints current = buildEndpoints();

} // namespace

ServiceEndpoints makeServiceEndpoints(const char* availabilityHost, uint16_t availabilityPort,
                                      const char* versionCheckHost, const char* webHost)
{
    ServiceEndpoints endpoints;
    copyBounded(endpoints.availabilityHost, availabilityHost, sizeof endpoints.availabilityHost);
    endpoints.availabilityPort = availabilityPort;
    // snprintf cuts a URL longer than 255 characters and still ends it with a terminator.
    snprintf(endpoints.versionCheckUrl, sizeof endpoints.versionCheckUrl, "http://%s%s", versionCheckHost,
             VersionCheckPath);
    snprintf(endpoints.firstRunUrl, sizeof endpoints.firstRunUrl, "http://%s%s", webHost, FirstRunPath);
    return endpoints;
}

const ServiceEndpoints& serviceEndpoints()
{
    return current;
}

void replaceServiceEndpoints(const ServiceEndpoints& endpoints)
{
    current = endpoints;
}

void restoreServiceEndpoints()
{
    current = buildEndpoints();
}
