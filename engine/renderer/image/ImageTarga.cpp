// The Targa reader of Image: uncompressed true colour (type 2), uncompressed grey (type 3)
// and run-length true colour (type 10). The ID field and any colour map are skipped; every
// size is checked against the data before a byte is read.

#include <cstdlib>
#include <cstdint>
#include <utility>
#include <cstring>

#include "renderer/image/Image.h"

namespace ge2d {

namespace {

constexpr ssize_t kTGAHeaderSize = 18;

struct TargaHeader {
    int type;
    int width, height;
    int depth;
    bool topFirst;
    size_t pixelStart;
};

int16_t le16s(const unsigned char* p) {
    return static_cast<int16_t>(p[0] | p[1] << 8);
}
uint16_t le16(const unsigned char* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

TargaHeader readTargaHeader(const unsigned char* data) {
    TargaHeader h;
    h.type = data[2];
    h.width = le16s(data + 12);
    h.height = le16s(data + 14);
    h.depth = data[16];
    h.topFirst = (data[17] & 0x20) != 0;
    size_t mapBytes = data[1] ? static_cast<size_t>(le16(data + 5)) * ((data[7] + 7u) / 8u) : 0;
    h.pixelStart = static_cast<size_t>(kTGAHeaderSize) + data[0] + mapBytes;
    return h;
}

Texture2D::PixelFormat targaFormat(const TargaHeader& h) {
    if (h.type == 3) return h.depth == 8 ? Texture2D::PixelFormat::I8 : Texture2D::PixelFormat::NONE;
    switch (h.depth) {
        case 32:
            return Texture2D::PixelFormat::RGBA8888;
        case 24:
            return Texture2D::PixelFormat::RGB888;
        case 16:
            return Texture2D::PixelFormat::RGB5A1;
        default:
            return Texture2D::PixelFormat::NONE;
    }
}

// Targa stores blue first; the engine wants red first.
void swapRedBlue(unsigned char* pixel, int bytesPerPixel) {
    if (bytesPerPixel >= 3) std::swap(pixel[0], pixel[2]);
}

// Run-length packets: a header byte (bit 7 = run, low 7 bits = count - 1), then one pixel
// repeated or count raw pixels. Data that ends early keeps what was written; a packet
// that would run past the image fails.
bool readRunLength(const unsigned char* src, size_t srcLen, unsigned char* out, size_t pixels, int bpp) {
    size_t at = 0, written = 0;
    while (written < pixels && at < srcLen) {
        unsigned header = src[at++];
        size_t count = (header & 0x7F) + 1u;
        if (count > pixels - written) return false;
        bool run = header & 0x80;
        for (size_t i = 0; i < count; ++i) {
            size_t from = run ? at : at + i * static_cast<size_t>(bpp);
            if (from + static_cast<size_t>(bpp) > srcLen) return true;
            unsigned char* dst = out + (written + i) * static_cast<size_t>(bpp);
            std::memcpy(dst, src + from, static_cast<size_t>(bpp));
            swapRedBlue(dst, bpp);
        }
        at += run ? static_cast<size_t>(bpp) : count * static_cast<size_t>(bpp);
        written += count;
    }
    return true;
}

void flipRows(unsigned char* pixels, int width, int height, int bpp) {
    size_t rowBytes = static_cast<size_t>(width) * static_cast<size_t>(bpp);
    unsigned char* scratch = static_cast<unsigned char*>(std::malloc(rowBytes));
    if (!scratch) return;
    for (int y = 0; y < height / 2; ++y) {
        unsigned char* a = pixels + rowBytes * static_cast<size_t>(y);
        unsigned char* b = pixels + rowBytes * static_cast<size_t>(height - 1 - y);
        std::memcpy(scratch, a, rowBytes);
        std::memcpy(a, b, rowBytes);
        std::memcpy(b, scratch, rowBytes);
    }
    std::free(scratch);
}

}  // namespace

bool Image::initWithTGAData(const unsigned char* data, ssize_t dataLen) {
    if (dataLen < kTGAHeaderSize) return fail("unknown image format");
    TargaHeader h = readTargaHeader(data);
    if (h.type != 2 && h.type != 3 && h.type != 10) return fail("unknown image format");
    if (h.width <= 0 || h.height <= 0 || h.width > image_defaults::kMaxImageSide ||
        h.height > image_defaults::kMaxImageSide)
        return fail("bad Targa size");
    Texture2D::PixelFormat format = targaFormat(h);
    if (format == Texture2D::PixelFormat::NONE) return fail("unsupported Targa pixel depth");
    int bpp = h.depth / 8;
    size_t pixels = static_cast<size_t>(h.width) * static_cast<size_t>(h.height);
    size_t size = pixels * static_cast<size_t>(bpp);
    if (size > static_cast<size_t>(image_defaults::kMaxDecodedSize)) return fail("decoded image too large");
    if (h.pixelStart > static_cast<size_t>(dataLen)) return fail("Targa data cut short");
    const unsigned char* src = data + h.pixelStart;
    size_t srcLen = static_cast<size_t>(dataLen) - h.pixelStart;
    if (h.type != 10 && srcLen < size) return fail("Targa data cut short");
    // A packet of 1 + bpp bytes gives at most 128 pixels: run-length data that could not
    // describe a fraction of the image is cut short, not worth a buffer of the full size.
    if (h.type == 10 && pixels > (srcLen / (1u + static_cast<size_t>(bpp)) + 1u) * 128u)
        return fail("Targa data cut short");

    auto* out = static_cast<unsigned char*>(std::calloc(size, 1));
    if (!out) return fail("out of memory");
    if (h.type == 10) {
        if (!readRunLength(src, srcLen, out, pixels, bpp)) {
            std::free(out);
            return fail("Targa run-length packet past the image");
        }
    } else {
        std::memcpy(out, src, size);
        for (size_t i = 0; i < pixels; ++i) swapRedBlue(out + i * static_cast<size_t>(bpp), bpp);
    }
    if (h.topFirst) flipRows(out, h.width, h.height, bpp);

    _data = out;
    _dataLen = static_cast<ssize_t>(size);
    _width = h.width;
    _height = h.height;
    _renderFormat = format;
    _fileType = Format::TGA;
    _hasPremultipliedAlpha = false;
    return true;
}

}  // namespace ge2d
