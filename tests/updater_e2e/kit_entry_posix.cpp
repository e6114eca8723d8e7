// Entry of orvan_updater_kit: the product's main (compiled into this program
// under the name orvanProductMain) behind the service kit's endpoints.
#include "tests/updater/support/kit_endpoints.h"

#include <cstdio>

int orvanProductMain(int argc, char** argv);

int main(int argc, char** argv)
{
    if (!pointAtServiceKit()) {
        fprintf(stderr, "orvan_updater_kit: ORVAN_KIT_HTTP_PORT and ORVAN_KIT_UDP_PORT must name the "
                        "service kit's ports (run it through tests/fixtures/with_service_kit.sh)\n");
        return 2;
    }
    return orvanProductMain(argc, argv);
}
