// The updater's texts are Windows-1252 bytes (the Win32 dialog shows them as
// they are); a terminal wants UTF-8.
#pragma once

#include <string>

// Converts a NUL-terminated Windows-1252 text. The five bytes that code page
// leaves undefined become U+FFFD.
std::string utf8FromWindows1252(const char* text);
