#include "core/clock.h"

#include <windows.h>

uint32_t millisecondTicks()
{
    return GetTickCount();
}

void sleepMs(unsigned milliseconds)
{
    Sleep(milliseconds);
}
