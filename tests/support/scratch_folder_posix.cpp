/*
 * Builds a mkdtemp template under TMPDIR, or under /tmp when TMPDIR is unset or empty.
 */
#include "tests/support/scratch_directory.h"

#include <cstdlib>
#include <vector>

std::string makeScratchFolder(const std::string& prefix)
{
    const char* temporary = getenv("TMPDIR");
    std::string pattern = std::string(temporary && *temporary ? temporary : "/tmp") + "/" + prefix + "XXXXXX";
    // mkdtemp rewrites the X's in place, so it needs a writable, null-terminated copy.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    return mkdtemp(name.data()) ? std::string(name.data()) : std::string();
}
