#pragma once
// The limits and defaults of image decoding, in one place. Sizes in files are checked
// against these before anything is allocated, so a corrupt header cannot ask for gigabytes.

#include <cstdint>

namespace ge2d::image_defaults {

// gzip-wrapped images start inflating into this much and double as needed.
constexpr int64_t kGZipStartSize = 256 * 1024;
// No unwrapped container and no decoded image may be larger than this.
constexpr int64_t kMaxUnwrappedSize = 256 * 1024 * 1024;
constexpr int64_t kMaxDecodedSize = 256 * 1024 * 1024;
// Widest and highest image any reader accepts; the GL's own limit is checked later, by the
// texture, and the byte limit above bounds the memory.
constexpr int kMaxImageSide = 65536;
// Largest PNG chunk other than image data that the reader allocates for (text, profiles);
// a bigger one makes the image an error.
constexpr int64_t kMaxPngChunkBytes = 1024 * 1024;
// Mipmap level slots of an image; further levels in a file are ignored.
constexpr int kMaxMipmaps = 16;
// The key of the enciphered "GEZp" container unless the program sets another
// (setGEZKey). It only obscures resources; it protects nothing.
constexpr uint32_t kGEZDefaultKey[4] = {0x6B6F6C76u, 0x612D6765u, 0x7A2D6B65u, 0x792D3031u};

}  // namespace ge2d::image_defaults
