// Points the updater at the local service kit whose ports the test wrapper
// exported (ORVAN_KIT_HTTP_PORT, ORVAN_KIT_UDP_PORT), so every run gets fresh
// free ports: used by the updater's tests and by the end-to-end runs' twin of
// the updater program, before the product's own entry runs. There, three
// more variables apply: ORVAN_KIT_SIGNED=1 builds in the tests' signing key,
// ORVAN_KIT_TIME_LIMITS=QUIET,STALLED shortens the updater's time limits
// (milliseconds), and ORVAN_KIT_VERSION_CHECK_PORT sends the version check to
// another local port.
#pragma once

// 1 when both ports were set and valid and the endpoints now lead to
// 127.0.0.1; 0 otherwise (the run must then not go ahead: it would reach
// for the product's real services).
int pointAtServiceKit();

// The public half of the tests' signing key (made in the build tree: see
// tests/updater/CMakeLists.txt), in place of the build's own key.
void useTestsPatchKey();
