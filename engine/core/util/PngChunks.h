#pragma once
// A walk over the chunks of a PNG held in memory, without decoding anything. A chunk's
// length is checked against the bytes that follow it before any reader acts on it: libpng
// allocates what an ancillary chunk declares (up to 2 GB for 41 bytes of input) before it
// finds out that the data ends.

#include <cstddef>
#include <cstdint>
#include <string>

namespace ge2d {

struct PngChunkWalk {
    uint32_t width = 0, height = 0;  // from IHDR
    bool complete = false;           // the walk reached IEND
};

// False with a reason when the bytes are not a PNG signature followed by an IHDR chunk, or
// when a chunk's length runs past the end of the data. Data after IEND is not looked at.
bool walkPngChunks(const unsigned char* data, size_t size, PngChunkWalk* walk, std::string* why);

}  // namespace ge2d
