/*
 * Reads, writes and checks whole files by name, in binary mode so bytes pass through unchanged.
 */
#include "tests/support/files.h"

#include <filesystem>
#include <fstream>
#include <sstream>

std::string readWholeFile(const std::string& name)
{
    std::ifstream file(name, std::ios::binary);
    if (!file)
        return "<missing>";
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

void writeFile(const std::string& name, const std::string& bytes)
{
    std::ofstream(name, std::ios::binary) << bytes;
}

bool fileIsThere(const std::string& name)
{
    std::error_code ignored;
    // The error_code overload answers false on an error instead of throwing.
    return std::filesystem::exists(name, ignored);
}
