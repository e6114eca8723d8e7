// Whole files, by name (relative names from the current folder).
#pragma once

#include <string>

// The file's bytes, or "<missing>" when it cannot be opened, so that a test
// expecting an empty file does not pass on a missing one.
std::string readWholeFile(const std::string& name);
void writeFile(const std::string& name, const std::string& bytes);
bool fileIsThere(const std::string& name);
