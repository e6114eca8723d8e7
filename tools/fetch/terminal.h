// The two console facts the fetch tool needs that differ between systems.
#pragma once

#include <cstdio>

// Whether the stream is an interactive terminal (not a file or a pipe).
bool isTerminal(FILE* stream);
// Makes the stream pass bytes through unchanged: no line-ending translation.
void makeBinary(FILE* stream);
