/*
 * Judges PNG bytes held in memory and works out the size to draw a picture at. Both checks walk
 * the chunks and compare the header's size with the limits first; the full one then has libpng
 * decode each row and throws the pixels away. A Source carries the bytes, the read position and
 * the error text through libpng's callbacks. Width and height reach the caller only on success.
 */
#include "ads/core/WQPng.h"

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/util/PngChunks.h"

namespace {

struct Source {
    const unsigned char* data;
    size_t size;
    size_t offset;
    char error[160];
};

void readFromMemory(png_structp png, png_bytep out, png_size_t length) {
    auto* source = static_cast<Source*>(png_get_io_ptr(png));
    // The offset never passes the size, so the subtraction cannot wrap, whereas offset + length
    // could. With 100 bytes and offset 90, a request for 20 fails because 10 are left.
    if (length > source->size - source->offset) png_error(png, "read beyond end of data");
    std::memcpy(out, source->data + source->offset, length);
    source->offset += length;
}

// libpng requires that its error handler does not return. The message is copied into the Source,
// cut to fit, because the Source outlives the libpng structs; the jump then lands in the clean-up
// branch of decode.
void onError(png_structp png, png_const_charp message) {
    auto* source = static_cast<Source*>(png_get_error_ptr(png));
    std::snprintf(source->error, sizeof source->error, "%s", message ? message : "libpng error");
    png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp) {}

// Plain C state only between setjmp and the last libpng call. Null on success.
const char* decode(Source* source, png_uint_32 mostWidth, png_uint_32 mostHeight, png_uint_32* width,
                   png_uint_32* height) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, source, onError, onWarning);
    if (!png) return "libpng could not start";
    png_infop info = png_create_info_struct(png);
    // Volatile because it is set after setjmp and read after the jump back; otherwise its value
    // there would be indeterminate and the row could leak or be freed wrongly.
    png_bytep volatile row = nullptr;
    if (!info || setjmp(png_jmpbuf(png))) {
        std::free(row);
        png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
        return source->error[0] ? source->error : "libpng error";
    }
    png_set_user_limits(png, mostWidth, mostHeight);
    png_set_chunk_malloc_max(png, kWQMaxPictureChunk);
    // Makes libpng treat its benign errors as real ones, which end in onError.
    png_set_benign_errors(png, 0);
    png_set_read_fn(png, source, readFromMemory);
    png_read_info(png, info);
    *width = png_get_image_width(png, info);
    *height = png_get_image_height(png, info);
    // An interlaced picture takes 7 passes over its rows, any other takes 1. This must come before
    // png_read_update_info, which fixes the row size used for the buffer below.
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    row = static_cast<png_bytep>(std::malloc(png_get_rowbytes(png, info)));
    if (!row) png_error(png, "out of memory");
    for (int pass = 0; pass < passes; ++pass)
        for (png_uint_32 y = 0; y < *height; ++y) png_read_row(png, row, nullptr);
    // Reads on through IEND, so data that stops after the last row still fails.
    png_read_end(png, nullptr);
    std::free(row);
    png_destroy_read_struct(&png, &info, nullptr);
    return nullptr;
}

// The most a side may be: the caller's, never beyond the SDK's own ceiling.
uint32_t most(int side) {
    // Clamped before the cast: 0 or a negative side becomes 1, and 10000 becomes 4096.
    return uint32_t(std::clamp(side, 1, kWQMaxPictureSide));
}

bool sizeInRange(uint32_t w, uint32_t h, int mostWidth, int mostHeight, std::string* why) {
    if (w > 0 && h > 0 && w <= most(mostWidth) && h <= most(mostHeight)) return true;
    *why = "picture size out of range: " + std::to_string(w) + "x" + std::to_string(h) + ", at most " +
           std::to_string(most(mostWidth)) + "x" + std::to_string(most(mostHeight));
    return false;
}

}  // namespace

bool wqDecodePng(const std::string& bytes, int* width, int* height, std::string* why, int mostWidth,
                 int mostHeight) {
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    ge2d::PngChunkWalk walk;
    if (!ge2d::walkPngChunks(data, bytes.size(), &walk, why)) return false;
    if (!sizeInRange(walk.width, walk.height, mostWidth, mostHeight, why)) return false;
    Source source{data, bytes.size(), 0, {0}};
    png_uint_32 w = 0, h = 0;
    // The failure text may point into source, so it is copied while source is still alive.
    if (const char* failure = decode(&source, most(mostWidth), most(mostHeight), &w, &h)) {
        *why = failure;
        return false;
    }
    *width = int(w);
    *height = int(h);
    return true;
}

bool wqLooksLikeWholePng(const std::string& bytes, int* width, int* height, std::string* why, int mostWidth,
                         int mostHeight) {
    ge2d::PngChunkWalk walk;
    if (!ge2d::walkPngChunks(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), &walk, why))
        return false;
    if (!walk.complete) {
        *why = "no IEND chunk";
        return false;
    }
    if (!sizeInRange(walk.width, walk.height, mostWidth, mostHeight, why)) return false;
    *width = int(walk.width);
    *height = int(walk.height);
    return true;
}

void wqScaleImageSize(double w, double h, double frameW, double frameH, double* outW, double* outH) {
    // The smaller ratio wins: 640x200 in a frame of 320x50 gives 0.5 and 0.25, so the picture is
    // drawn at 160x50.
    double factor = 1.0;
    if (w > frameW && w > 0) factor = std::min(factor, frameW / w);
    if (h > frameH && h > 0) factor = std::min(factor, frameH / h);
    *outW = w * factor;
    *outH = h * factor;
}
