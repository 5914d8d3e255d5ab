/*
 * Supplies the image tests with input files and with reference pixels to compare against. The
 * ImageMagick helpers exchange pixels with convert through headerless RGBA files placed beside the
 * image, and learn of failure only from the exit status. The make functions start from a
 * zero-filled header, overwrite fields at fixed offsets with the put functions, then append the
 * payload. They do not check the header against the payload, so a test can describe an image whose
 * data is short, missing or too long. The squish pair and patternRGBA work in memory alone.
 */
#include "ImageTestSupport.h"

#include <gtest/gtest.h>
#include <squish.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "support/TestEnv.h"

namespace ge2d::test {

bool runTool(const std::string& command) {
    // A redirect at the end of the line covers just the last command of a compound line such as
    // "a; b".
    std::string quiet = command + " >/dev/null 2>&1";
    // Anything but 0 counts as failure, including a command that was not found or a shell that
    // could not start.
    return std::system(quiet.c_str()) == 0;
}

bool runConvert(const std::string& arguments) {
    // The lookup runs once per process, but the expectation below runs on every call, so each test
    // that needs convert fails and not just the first one.
    static const bool present = runTool("command -v convert");
    EXPECT_TRUE(present) << "ImageMagick's convert is missing: run scripts/setup";
    // EXPECT_TRUE does not leave the function, so the && is what keeps a missing tool from being
    // started.
    return present && runTool("convert " + arguments);
}

Bytes readFileBytes(const std::string& path) {
    // A file that cannot be opened yields an empty vector, not an error, so callers should check
    // the size or contents.
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFileBytes(const std::string& path, const Bytes& bytes) {
    // The stream closes on return, which flushes the bytes before a tool is started on the file. A
    // failed open or write is not reported.
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

Bytes decodeWithImageMagick(const std::string& path) {
    std::string raw = path + ".decoded.rgba";
    // The single quotes let paths contain spaces, but a path with a single quote in it would end
    // the quoting early. An empty result means that convert failed.
    if (!runConvert("'" + path + "' -depth 8 'rgba:" + raw + "'")) return {};
    return readFileBytes(raw);
}

// Cuts the format prefix to name the raw file: "tga:/tmp/a.tga" gives "/tmp/a.tga.source.rgba".
// Without a colon, find returns npos and npos + 1 wraps to 0, which keeps the whole name.
bool makeImageWithImageMagick(const Bytes& rgba, int width, int height, const std::string& options,
                              const std::string& output) {
    // The output may carry a format prefix such as "PNG32:".
    std::string raw = output.substr(output.find(':') + 1) + ".source.rgba";
    writeFileBytes(raw, rgba);
    // Raw RGBA has no header, so -size and -depth must come before the input they describe. The
    // options follow it, unquoted, so that one string can carry several arguments.
    return runConvert("-size " + std::to_string(width) + "x" + std::to_string(height) +
                      " -depth 8 'rgba:" + raw + "' " + options + " '" + output + "'");
}

// The put functions overwrite in place without a range check: the vector must already reach past
// the field. Bits above the field's width are dropped, and 0x1234 is stored as 34 12.
void putLE16(Bytes& b, size_t at, uint32_t v) {
    b[at] = static_cast<unsigned char>(v);
    b[at + 1] = static_cast<unsigned char>(v >> 8);
}
// The low half goes first, so 0x03525650 is stored as 50 56 52 03.
void putLE32(Bytes& b, size_t at, uint32_t v) {
    putLE16(b, at, v & 0xFFFF);
    putLE16(b, at + 2, v >> 16);
}
void putLE64(Bytes& b, size_t at, uint64_t v) {
    putLE32(b, at, static_cast<uint32_t>(v));
    putLE32(b, at + 4, static_cast<uint32_t>(v >> 32));
}
// The high byte goes first, so 0x1234 is stored as 12 34.
void putBE16(Bytes& b, size_t at, uint32_t v) {
    b[at] = static_cast<unsigned char>(v >> 8);
    b[at + 1] = static_cast<unsigned char>(v);
}
void putBE32(Bytes& b, size_t at, uint32_t v) {
    putBE16(b, at, v >> 16);
    putBE16(b, at + 2, v & 0xFFFF);
}

// Appends through resize and memcpy: GCC 12 misreads vector::insert at the end of a
// fixed-size header as an out-of-bounds copy (-Warray-bounds).
void appendBytes(Bytes& b, const Bytes& tail) {
    // An empty vector may have a null data(), which memcpy must not be given even for 0 bytes. The
    // two arguments must be different vectors, because the resize would change the length of the
    // tail too.
    if (tail.empty()) return;
    size_t at = b.size();
    b.resize(at + tail.size());
    std::memcpy(b.data() + at, tail.data(), tail.size());
}

Bytes makePVRv2(int width, int height, uint32_t pixelType, const Bytes& levels) {
    Bytes b(52, 0);
    putLE32(b, 0, 52);
    // Height comes before width in both PVR versions, unlike in KTX and Targa.
    putLE32(b, 4, static_cast<uint32_t>(height));
    putLE32(b, 8, static_cast<uint32_t>(width));
    putLE32(b, 16, pixelType);
    // One length covers all levels together. The mipmap count at offset 12 stays 0.
    putLE32(b, 20, static_cast<uint32_t>(levels.size()));
    std::memcpy(b.data() + 44, "PVR!", 4);
    putLE32(b, 48, 1);
    appendBytes(b, levels);
    return b;
}

Bytes makePVRv3(int width, int height, uint64_t pixelFormat, uint32_t mipmaps, const Bytes& levels,
                uint32_t flags, const Bytes& metadata) {
    Bytes b(52, 0);
    // Stored low byte first this reads 'P', 'V', 'R', 3, which is how a reader tells version 3
    // from version 2, whose first word is the header size 52.
    putLE32(b, 0, 0x03525650);
    putLE32(b, 4, flags);
    putLE64(b, 8, pixelFormat);
    putLE32(b, 24, static_cast<uint32_t>(height));
    putLE32(b, 28, static_cast<uint32_t>(width));
    // Depth, surfaces and faces are all 1: a single flat image.
    putLE32(b, 32, 1);
    putLE32(b, 36, 1);
    putLE32(b, 40, 1);
    putLE32(b, 44, mipmaps);
    putLE32(b, 48, static_cast<uint32_t>(metadata.size()));
    appendBytes(b, metadata);
    appendBytes(b, levels);
    return b;
}

Bytes makeDDS(int width, int height, const char* fourCC, uint32_t mipmaps, const Bytes& blocks) {
    Bytes b(128, 0);
    std::memcpy(b.data(), "DDS ", 4);
    // The size field leaves out the 4 signature bytes, hence 124 in a header of 128.
    putLE32(b, 4, 124);
    putLE32(b, 12, static_cast<uint32_t>(height));
    putLE32(b, 16, static_cast<uint32_t>(width));
    putLE32(b, 28, mipmaps);
    putLE32(b, 76, 32);
    putLE32(b, 80, 4);  // pixel format flags: four-character code
    // Copies exactly 4 characters without the terminator, so fourCC must have at least that many.
    std::memcpy(b.data() + 84, fourCC, 4);
    appendBytes(b, blocks);
    return b;
}

Bytes makeKTX(int width, int height, uint32_t internalFormat, const std::vector<Bytes>& levels,
              const Bytes& keyValues) {
    static const unsigned char kIdentifier[12] = {0xAB, 'K',  'T',  'X',  ' ',  '1',
                                                  '1',  0xBB, '\r', '\n', 0x1A, '\n'};
    Bytes b(64, 0);
    std::memcpy(b.data(), kIdentifier, 12);
    // The byte-order mark, stored as 01 02 03 04, tells a reader that the other header words are
    // little-endian.
    putLE32(b, 12, 0x04030201);
    putLE32(b, 28, internalFormat);
    putLE32(b, 36, static_cast<uint32_t>(width));
    putLE32(b, 40, static_cast<uint32_t>(height));
    putLE32(b, 56, static_cast<uint32_t>(levels.size()));
    putLE32(b, 60, static_cast<uint32_t>(keyValues.size()));
    appendBytes(b, keyValues);
    for (const Bytes& level : levels) {
        size_t at = b.size();
        // The size word needs room before putLE32 can write it. No padding is added after a level,
        // so only lengths that are multiples of 4 keep the next size word aligned.
        b.resize(at + 4);
        putLE32(b, at, static_cast<uint32_t>(level.size()));
        appendBytes(b, level);
    }
    return b;
}

Bytes makeTGA(int type, int width, int height, int depth, uint8_t descriptor, const Bytes& pixels,
              const Bytes& idField) {
    Bytes b(18, 0);
    // A single byte holds the length, so an ID field can have at most 255 bytes.
    b[0] = static_cast<unsigned char>(idField.size());
    b[2] = static_cast<unsigned char>(type);
    // Negative sizes are allowed on purpose: the cast and mask turn -1 into 0xFFFF, the bit
    // pattern of a signed 16-bit -1.
    putLE16(b, 12, static_cast<uint32_t>(width) & 0xFFFF);
    putLE16(b, 14, static_cast<uint32_t>(height) & 0xFFFF);
    b[16] = static_cast<unsigned char>(depth);
    b[17] = descriptor;
    appendBytes(b, idField);
    appendBytes(b, pixels);
    return b;
}

Bytes squishCompress(const Bytes& rgba, int width, int height, int flags) {
    // Sizes round up to whole 4 x 4 blocks: a 5 x 3 image takes 2 blocks, 16 bytes in DXT1 and 32
    // in DXT3 or DXT5.
    Bytes blocks(static_cast<size_t>(squish::GetStorageRequirements(width, height, flags)));
    squish::CompressImage(rgba.data(), width, height, blocks.data(), flags);
    return blocks;
}

Bytes squishDecompress(const Bytes& blocks, int width, int height, int flags) {
    Bytes rgba(static_cast<size_t>(width) * height * 4);
    // squish is not told the length of the input, so blocks must hold all the data that this size
    // and these flags call for.
    squish::DecompressImage(rgba.data(), width, height, blocks.data(), flags);
    return rgba;
}

Bytes patternRGBA(int width, int height, bool withAlpha) {
    Bytes b(static_cast<size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            unsigned char* p = b.data() + (static_cast<size_t>(y) * width + x) * 4;
            // Red rises from 0 to 255 along a row, for width 5 as 0, 63, 127, 191, 255, and green
            // does the same down a column. max() avoids a division by zero when the image is one
            // pixel wide or high.
            p[0] = static_cast<unsigned char>(x * 255 / std::max(width - 1, 1));
            p[1] = static_cast<unsigned char>(y * 255 / std::max(height - 1, 1));
            // Blue mixes both coordinates and wraps at 256: at (4, 2) it is 148 + 182 = 330,
            // stored as 74. This helps to show swapped rows or columns.
            p[2] = static_cast<unsigned char>((x * 37 + y * 91) & 0xFF);
            p[3] = withAlpha ? static_cast<unsigned char>((x * 53 + y * 29 + 17) & 0xFF) : 255;
        }
    return b;
}

}  // namespace ge2d::test
