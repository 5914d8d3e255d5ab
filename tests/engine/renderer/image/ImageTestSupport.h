#pragma once
// Helpers of the image tests: running the fixture tools (ImageMagick's convert, etc1tool),
// reading and writing files, and small builders of compressed-texture files whose headers
// the tests then bend.

#include <cstdint>
#include <string>
#include <vector>

#include "support/LogCapture.h"

namespace ge2d::test {

using Bytes = std::vector<unsigned char>;

// Runs a shell command line made by the test (never from outside input); true on exit 0.
bool runTool(const std::string& command);
// "convert" with the given arguments; fails the calling test when the tool is missing.
bool runConvert(const std::string& arguments);

Bytes readFileBytes(const std::string& path);
void writeFileBytes(const std::string& path, const Bytes& bytes);

// ImageMagick's own decode of an image file as 8-bit RGBA rows, top row first.
Bytes decodeWithImageMagick(const std::string& path);
// Writes width x height RGBA pixels as a raw file and turns it into `output` with
// extra convert options (e.g. "PNG8:" prefixes go in `output`).
bool makeImageWithImageMagick(const Bytes& rgba, int width, int height, const std::string& options,
                              const std::string& output);

void putLE16(Bytes& b, size_t at, uint32_t v);
void putLE32(Bytes& b, size_t at, uint32_t v);
void putLE64(Bytes& b, size_t at, uint64_t v);
void putBE16(Bytes& b, size_t at, uint32_t v);
void putBE32(Bytes& b, size_t at, uint32_t v);

// PVR version 2: 52-byte header (pixel type in the flags' low byte, data length) + levels.
Bytes makePVRv2(int width, int height, uint32_t pixelType, const Bytes& levels);
// PVR version 3: 52-byte header, metadata, levels.
Bytes makePVRv3(int width, int height, uint64_t pixelFormat, uint32_t mipmaps, const Bytes& levels,
                uint32_t flags = 0, const Bytes& metadata = {});
// DDS: 128-byte header with the four-character code + block data.
Bytes makeDDS(int width, int height, const char* fourCC, uint32_t mipmaps, const Bytes& blocks);
// KTX: 64-byte header, key/value data, then each level as a size word and its blocks.
Bytes makeKTX(int width, int height, uint32_t internalFormat, const std::vector<Bytes>& levels,
              const Bytes& keyValues = {});
// Targa: 18-byte header (optionally an ID field) + pixel data as given.
Bytes makeTGA(int type, int width, int height, int depth, uint8_t descriptor, const Bytes& pixels,
              const Bytes& idField = {});

// S3TC blocks of an RGBA image made by libsquish (flags: squish::kDxt1/3/5).
Bytes squishCompress(const Bytes& rgba, int width, int height, int flags);
// libsquish's own decode of those blocks into RGBA.
Bytes squishDecompress(const Bytes& blocks, int width, int height, int flags);

// A deterministic RGBA test pattern with varied colours and alphas.
Bytes patternRGBA(int width, int height, bool withAlpha);

}  // namespace ge2d::test
