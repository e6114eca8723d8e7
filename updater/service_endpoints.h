// Where the updater finds its three services. The product always uses the
// hosts fixed at build time (generated header "service_endpoints.h"); tests
// point a run at local stand-ins through replaceServiceEndpoints.
#pragma once

#include <cstdint>

struct ServiceEndpoints {
    // Name or dotted address, and UDP port, of the availability service.
    char availabilityHost[64];
    uint16_t availabilityPort;
    // "http://<version-check host>/motd/vercheck.asp"
    char versionCheckUrl[256];
    // "http://<web host>/xtest/insertdata.php"
    char firstRunUrl[256];
};

const ServiceEndpoints& serviceEndpoints();

// Tests only: use other endpoints for the rest of the process (the version
// check's base URL included), or go back to the build's own.
void replaceServiceEndpoints(const ServiceEndpoints& endpoints);
void restoreServiceEndpoints();
