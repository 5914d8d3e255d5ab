#pragma once
// Writing raw RGBA8 pixels as a PNG file, with the image writer behind Image::saveToFile
// (through a unique temporary file, flushed, synced and renamed; a symbolic link, a folder, a
// named pipe or a device at the name is refused, never written through nor replaced).

#include <cstdint>
#include <string>

namespace ge2d {

// rows: height rows of width*4 bytes of straight RGBA; bottomUp: the first row is the
// image's bottom (as glReadPixels returns it). Returns false and logs when any step fails;
// `why`, when given, then holds the reason (files::mayWriteAt's words for a name refused,
// strerror's of the step that failed otherwise).
bool writeRGBAToPNG(const std::string& path, const uint8_t* rows, int width, int height, bool bottomUp,
                    std::string* why = nullptr);

}  // namespace ge2d
