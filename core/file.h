// Files and folders, by name relative to the current directory or absolute.
#pragma once

#include <cstdint>
#include <cstdio>

namespace orvan {

// fopen: null when the file cannot be opened.
FILE* openFile(const char* name, const char* mode);
// The size of an open file, in 64 bits on every system (files pass 2 GiB),
// asked of the system: the stream neither moves nor reads ahead. -1 when
// that fails.
int64_t measureFile(FILE* file);
// 1 when the file was removed, 0 otherwise (a missing file included).
int removeFile(const char* name);
// 1 when the folder exists afterwards (made now or already there), else 0.
int makeDirectory(const char* path);

// A file held open for reading from a check until the file has been used,
// so that what was checked is what gets used. On Windows nobody may write,
// rename or delete it meanwhile (no write or delete sharing); POSIX has no
// such lock, and the hold is a plain read-only open. 0 for no hold.
typedef intptr_t FileHold;
constexpr FileHold NoFileHold = 0;

// NoFileHold when the file cannot be opened, or (Windows) is open for
// writing elsewhere.
FileHold holdFileAgainstWriters(const char* name);
// Ends the hold; NoFileHold is ignored.
void releaseFileHold(FileHold hold);

} // namespace orvan
