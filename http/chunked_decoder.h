// Where the chunked transfer decoder (chunked_decoder.cpp, its only writer)
// stands between receives: all it keeps of the framing.
#pragma once

namespace orvan {

enum ChunkState : int {
    ChunkSize = 0, // reading a size line
    ChunkData = 1, // passing chunk data on
    ChunkEnd = 2,  // reading the line break after the data
    LastChunk = 3, // the zero-size chunk has been read
};

// Where the chunked decoder stands inside a size line or the line break
// after a chunk's data, so that either may be split anywhere.
enum ChunkLinePhase : int {
    LineStart = 0,  // blanks before the size digits; the start of a line break
    SizeDigits = 1, // inside the size digits
    SizeEnd = 2,    // blanks after the size digits
    Extension = 3,  // after ";", skipped up to the LF
    LineCr = 4,     // a CR has been read: an LF must follow
};

struct ChunkDecoder {
    ChunkLinePhase chunkLinePhase;
    int chunkRemaining; // while a size line is read: its value so far
    ChunkState chunkState;
};

} // namespace orvan
