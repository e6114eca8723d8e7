#include "updater/service_endpoints.h"

#include "core/text.h"
#include "patch_query/patch_query_internal.h"
#include "updater/product.h"

// The build constants; the header beside this file shares their file name.
#include "generated/service_endpoints.h"

#include <cstdio>

namespace {

ServiceEndpoints buildEndpoints()
{
    ServiceEndpoints endpoints;
    if (ORVAN_AVAILABILITY_HOST[0])
        copyBounded(endpoints.availabilityHost, ORVAN_AVAILABILITY_HOST, sizeof endpoints.availabilityHost);
    else
        snprintf(endpoints.availabilityHost, sizeof endpoints.availabilityHost, "%s.%s", GameName,
                 ORVAN_AVAILABILITY_DOMAIN);
    endpoints.availabilityPort = ORVAN_AVAILABILITY_PORT;
    snprintf(endpoints.versionCheckUrl, sizeof endpoints.versionCheckUrl, "http://%s/motd/vercheck.asp",
             ORVAN_VERSION_CHECK_HOST);
    snprintf(endpoints.firstRunUrl, sizeof endpoints.firstRunUrl, "http://%s/xtest/insertdata.php", ORVAN_WEB_HOST);
    return endpoints;
}

ServiceEndpoints current = buildEndpoints();

} // namespace

const ServiceEndpoints& serviceEndpoints()
{
    return current;
}

void replaceServiceEndpoints(const ServiceEndpoints& endpoints)
{
    current = endpoints;
    setPatchQueryBaseUrl(current.versionCheckUrl);
}

void restoreServiceEndpoints()
{
    current = buildEndpoints();
    setPatchQueryBaseUrl(nullptr);
}
