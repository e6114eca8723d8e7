// Entry of OrvanUpdaterKit.exe: the product's WinMain (compiled into this
// program under the name orvanProductWinMain) behind the service kit's
// endpoints. Without them it ends at once with status 2.
#include "tests/updater/support/kit_endpoints.h"

#include <windows.h>

// C linkage, as the system headers give WinMain, whose declaration the
// renaming turned into this one.
extern "C" int WINAPI orvanProductWinMain(HINSTANCE instance, HINSTANCE previousInstance, LPSTR commandLine,
                                          int showCommand);

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previousInstance, LPSTR commandLine, int showCommand)
{
    if (!pointAtServiceKit())
        return 2;
    return orvanProductWinMain(instance, previousInstance, commandLine, showCommand);
}
