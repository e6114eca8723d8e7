/*
 * Routes secureRandomBytes to an installed test source when there is one, and otherwise to the
 * system source.
 */
#include "core/random_source.h"
#include "core/random_source_override.h"

namespace orvan {

namespace {
RandomSourceFunction overrideSource = nullptr;
void* overrideContext = nullptr;
}

void overrideRandomSource(RandomSourceFunction source, void* context)
{
    overrideSource = source;
    overrideContext = context;
}

int secureRandomBytes(void* out, size_t length)
{
    if (length == 0)
        return 1;
    if (overrideSource)
        return overrideSource(overrideContext, out, length) ? 1 : 0;
    return systemRandomBytes(out, length);
}

} // namespace orvan
