// The process system of the platform the tests are built for, and the helper
// program they start through it.
#pragma once

#include "updater/process_system.h"

#include <string>

ProcessSystem& platformProcessSystem();
// Full path of the helper program (built beside the test).
std::string helperProgramPath();
// Makes `folder` the local data folder where the system lets a test choose;
// false where the user's own folder stays in use.
bool useDataFolder(const std::string& folder);
