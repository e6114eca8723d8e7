#include "tests/updater/support/kit_endpoints.h"

#include "updater/patch_signature.h"
#include "updater/service_endpoints.h"
#include "updater/time_limits.h"

// The tests' key; the build's own key header has the same form.
#include "generated/tests_patch_key.h"

#include <cstdio>
#include <cstring>
#include <cstdlib>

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

constexpr PatchSigningKey TestsKey = {testsPatchKeyModulus, testsPatchKeyModulusLength, testsPatchKeyExponent,
                                      testsPatchKeyExponentLength};

// ORVAN_KIT_TIME_LIMITS=QUIET,STALLED in milliseconds.
void applyTimeLimitsFromEnvironment()
{
    const char* text = getenv("ORVAN_KIT_TIME_LIMITS");
    unsigned long quiet = 0;
    unsigned long stalled = 0;
    if (text && sscanf(text, "%lu,%lu", &quiet, &stalled) == 2)
        replaceUpdaterTimeLimits({uint32_t(quiet), uint32_t(stalled)});
}

} // namespace

void useTestsPatchKey()
{
    replacePatchSigningKey(&TestsKey);
}

int pointAtServiceKit()
{
    int httpPort = portFromEnvironment("ORVAN_KIT_HTTP_PORT");
    int udpPort = portFromEnvironment("ORVAN_KIT_UDP_PORT");
    if (!httpPort || !udpPort)
        return 0;
    // ORVAN_KIT_VERSION_CHECK_PORT: the version check goes to another local
    // server (one that never answers, say).
    int versionCheckPort = portFromEnvironment("ORVAN_KIT_VERSION_CHECK_PORT");
    char webHost[32];
    char versionCheckHost[32];
    snprintf(webHost, sizeof webHost, "127.0.0.1:%d", httpPort);
    snprintf(versionCheckHost, sizeof versionCheckHost, "127.0.0.1:%d", versionCheckPort ? versionCheckPort : httpPort);
    replaceServiceEndpoints(makeServiceEndpoints("127.0.0.1", uint16_t(udpPort), versionCheckHost, webHost));
    const char* signedRun = getenv("ORVAN_KIT_SIGNED");
    if (signedRun && strcmp(signedRun, "1") == 0)
        useTestsPatchKey();
    applyTimeLimitsFromEnvironment();
    return 1;
}
