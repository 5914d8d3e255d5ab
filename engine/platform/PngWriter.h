#pragma once
// Writing RGBA8 pixels as a PNG file, through a temporary file and a rename.

#include <cstdint>
#include <string>

namespace ge2d {

// rows: height rows of width*4 bytes; bottomUp: the first row is the image's bottom
// (as glReadPixels returns it). Returns false and logs when any step fails.
bool writeRGBAToPNG(const std::string& path, const uint8_t* rows, int width, int height, bool bottomUp);

}  // namespace ge2d
