// Conversion of pixel data between the plain texture formats before upload. Each source
// pixel is read as R, G, B, A (grey sources give R = G = B = I; missing alpha is 255) and
// written in the target's layout. Sources and targets outside the table are not converted.

#include <cstdint>
#include <cstring>
#include <new>

#include "renderer/Texture2D.h"

namespace ge2d {

namespace {

using PF = Texture2D::PixelFormat;

struct Rgba {
    unsigned r, g, b, a;
};

// Gives the bytes per pixel of a source format; 0 marks one that cannot be read. A8 and the packed
// 16-bit formats end in the default, so they can be targets but not sources. convertDataToFormat
// divides by this value, so convertible has to refuse 0 first.
int sourceBytes(PF format) {
    switch (format) {
        case PF::RGBA8888:
            return 4;
        case PF::RGB888:
            return 3;
        case PF::I8:
            return 1;
        case PF::AI88:
            return 2;
        default:
            return 0;
    }
}

int targetBytes(PF format) {
    switch (format) {
        case PF::RGBA8888:
            return 4;
        case PF::RGB888:
            return 3;
        case PF::RGB565:
        case PF::AI88:
        case PF::RGBA4444:
        case PF::RGB5A1:
            return 2;
        case PF::A8:
        case PF::I8:
            return 1;
        default:
            return 0;
    }
}

// Cells of the table that keep the source: alpha from a source without alpha.
bool convertible(PF from, PF to) {
    if (sourceBytes(from) == 0 || targetBytes(to) == 0) return false;
    return !(to == PF::A8 && (from == PF::RGB888 || from == PF::I8));
}

// The default case is right for AI88 only because convertible has already refused each format that
// sourceBytes does not list. A format added there needs its own case here.
Rgba readPixel(const unsigned char* p, PF from) {
    switch (from) {
        case PF::RGBA8888:
            return {p[0], p[1], p[2], p[3]};
        case PF::RGB888:
            return {p[0], p[1], p[2], 255};
        case PF::I8:
            return {p[0], p[0], p[0], 255};
        default:
            return {p[0], p[0], p[0], p[1]};  // AI88
    }
}

// The weights add up to 1000 and the 500 rounds to nearest, so channels in 0..255 give a result in
// 0..255: white is (255000 + 500) / 1000 = 255, pure red (76245 + 500) / 1000 = 76.
unsigned luma(const Rgba& c) {
    return (c.r * 299 + c.g * 587 + c.b * 114 + 500) / 1000;
}

// Stores the packed pixel in the machine's own byte order, which GL expects for its 16-bit pixel
// types. memcpy keeps this valid when p is not aligned for uint16_t.
void store16(unsigned char* p, unsigned value) {
    uint16_t v = static_cast<uint16_t>(value);
    std::memcpy(p, &v, 2);
}

// A grey source keeps its own intensity; a colour source is weighed into luminance.
unsigned intensity(const Rgba& c, PF from) {
    return from == PF::I8 || from == PF::AI88 ? c.r : luma(c);
}

void writePixel(unsigned char* p, const Rgba& c, PF from, PF to) {
    switch (to) {
        case PF::RGBA8888:
            p[0] = static_cast<unsigned char>(c.r);
            p[1] = static_cast<unsigned char>(c.g);
            p[2] = static_cast<unsigned char>(c.b);
            p[3] = static_cast<unsigned char>(c.a);
            break;
        case PF::RGB888:
            p[0] = static_cast<unsigned char>(c.r);
            p[1] = static_cast<unsigned char>(c.g);
            p[2] = static_cast<unsigned char>(c.b);
            break;
        case PF::RGB565:
            // Keeps the top 5, 6 and 5 bits: r = 255, g = 128, b = 0 gives 31 << 11 | 32 << 5 | 0
            // = 0xFC00.
            store16(p, (c.r >> 3) << 11 | (c.g >> 2) << 5 | (c.b >> 3));
            break;
        case PF::A8:
            p[0] = static_cast<unsigned char>(c.a);
            break;
        case PF::I8:
            p[0] = static_cast<unsigned char>(intensity(c, from));
            break;
        case PF::AI88:
            p[0] = static_cast<unsigned char>(intensity(c, from));
            p[1] = static_cast<unsigned char>(c.a);
            break;
        case PF::RGBA4444:
            store16(p, (c.r >> 4) << 12 | (c.g >> 4) << 8 | (c.b >> 4) << 4 | (c.a >> 4));
            break;
        default:
            // Alpha keeps only its top bit: 128 and above becomes 1, 127 and below becomes 0.
            store16(p, (c.r >> 3) << 11 | (c.g >> 3) << 6 | (c.b >> 3) << 1 | (c.a >> 7));
            break;  // RGB5A1
    }
}

}  // namespace

// Returns the format the output is really in. Without a conversion *outData is the caller's own
// input; after one it is a new[] array the caller must delete[], so compare the pointers before
// freeing.
PF Texture2D::convertDataToFormat(const unsigned char* data, ssize_t dataLen, PixelFormat originFormat,
                                  PixelFormat format, unsigned char** outData, ssize_t* outDataLen) {
    *outData = const_cast<unsigned char*>(data);
    *outDataLen = dataLen;
    if (format == originFormat || format == PF::AUTO || !data || dataLen <= 0) return originFormat;
    if (!convertible(originFormat, format)) return originFormat;

    size_t inBytes = static_cast<size_t>(sourceBytes(originFormat));
    size_t outBytes = static_cast<size_t>(targetBytes(format));
    // Rounds down, so a trailing partial pixel is dropped: 10 bytes of RGB888 give 3 pixels.
    size_t pixels = static_cast<size_t>(dataLen) / inBytes;
    auto* out = new (std::nothrow) unsigned char[pixels * outBytes > 0 ? pixels * outBytes : 1];
    if (!out) return originFormat;
    for (size_t i = 0; i < pixels; ++i)
        writePixel(out + i * outBytes, readPixel(data + i * inBytes, originFormat), originFormat, format);
    *outData = out;
    *outDataLen = static_cast<ssize_t>(pixels * outBytes);
    return format;
}

}  // namespace ge2d
