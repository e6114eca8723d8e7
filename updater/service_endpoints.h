// Where the updater finds its three services. The product always uses the
// hosts fixed at build time; tests point a run at local stand-ins through
// replaceServiceEndpoints. Both build their endpoints with
// makeServiceEndpoints, so the services' paths are written here alone.
#pragma once

#include <cstdint>

// The paths of the two HTTP services on their hosts.
constexpr char VersionCheckPath[] = "/motd/vercheck.asp";
constexpr char FirstRunPath[] = "/xtest/insertdata.php";

struct ServiceEndpoints {
    // Name or dotted address, and UDP port, of the availability service.
    char availabilityHost[64];
    uint16_t availabilityPort;
    // "http://<version-check host>" VersionCheckPath
    char versionCheckUrl[256];
    // "http://<web host>" FirstRunPath
    char firstRunUrl[256];
};

// The endpoints of services at these hosts (web hosts as "host[:port]").
// Texts too long for the record are cut, which leaves a URL no service
// answers rather than another service's.
ServiceEndpoints makeServiceEndpoints(const char* availabilityHost, uint16_t availabilityPort,
                                      const char* versionCheckHost, const char* webHost);

const ServiceEndpoints& serviceEndpoints();

// Tests only: use other endpoints for the rest of the process, or go back to
// the build's own.
void replaceServiceEndpoints(const ServiceEndpoints& endpoints);
void restoreServiceEndpoints();
