// Files in the game's folder (the current directory) that steer the updater.
#pragma once

#include "core/config.h"

// The installed version: 'V', three digits, a distribution letter 'A'..'J'.
constexpr const char* VersionFile = "mix" ORVAN_PATH_SEPARATOR_TEXT "version";
// Present once the first-run fetch has been made.
constexpr const char* FirstRunMarker = "mix" ORVAN_PATH_SEPARATOR_TEXT "ff";
// Present once the user declined a patch: later starts skip the check.
constexpr const char* DontUpdateMarker = "mix" ORVAN_PATH_SEPARATOR_TEXT "dontupdate";

// 1 when the file can be opened for reading. Contents are never read.
int fileExists(const char* name);
// Creates the file empty (or empties it); 1 when it could be opened for writing.
int createEmptyFile(const char* name);
