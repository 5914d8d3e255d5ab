#pragma once
// Writing raw RGBA8 pixels as a PNG file, with the image writer behind Image::saveToFile
// (through a temporary file, flushed, synced and renamed).

#include <cstdint>
#include <string>

namespace ge2d {

// rows: height rows of width*4 bytes of straight RGBA; bottomUp: the first row is the
// image's bottom (as glReadPixels returns it). Returns false and logs when any step fails;
// `why`, when given, then holds the reason (strerror's words of the step that failed).
bool writeRGBAToPNG(const std::string& path, const uint8_t* rows, int width, int height, bool bottomUp,
                    std::string* why = nullptr);

}  // namespace ge2d
