// The PNG reader of Image, over libpng with an in-memory source. libpng reports errors by
// jumping back to the setjmp in readPng, so that function keeps only plain C state.

#include <png.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "core/util/PngChunks.h"
#include "renderer/image/Image.h"

namespace ge2d {

namespace {

// The version the reader asks libpng for; any 1.6 library accepts it.
constexpr const char* kPngVersion = "1.6.16";

struct PngSource {
    const unsigned char* data;
    size_t size;
    size_t offset;
    char error[128];
};

void pngReadCallback(png_structp png, png_bytep out, png_size_t length) {
    auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
    if (source->offset + length > source->size) png_error(png, "pngReaderCallback failed");
    std::memcpy(out, source->data + source->offset, length);
    source->offset += length;
}

void pngErrorCallback(png_structp png, png_const_charp message) {
    auto* source = static_cast<PngSource*>(png_get_error_ptr(png));
    std::snprintf(source->error, sizeof(source->error), "%s", message ? message : "libpng error");
    png_longjmp(png, 1);
}

void pngWarningCallback(png_structp, png_const_charp) {}

Texture2D::PixelFormat formatForColourType(int colourType) {
    switch (colourType) {
        case PNG_COLOR_TYPE_GRAY:
            return Texture2D::PixelFormat::I8;
        case PNG_COLOR_TYPE_RGB:
            return Texture2D::PixelFormat::RGB888;
        case PNG_COLOR_TYPE_GRAY_ALPHA:
            return Texture2D::PixelFormat::AI88;
        case PNG_COLOR_TYPE_RGB_ALPHA:
            return Texture2D::PixelFormat::RGBA8888;
        default:
            return Texture2D::PixelFormat::NONE;
    }
}

// Palette to RGB, grey below 8 bits widened, tRNS to alpha, 16 bits stripped, other
// depths below 8 unpacked; interlaced images are read whole.
void setTransformations(png_structp png, png_infop info) {
    int colourType = png_get_color_type(png, info);
    int depth = png_get_bit_depth(png, info);
    if (colourType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (colourType == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
    if (depth == 16)
        png_set_strip_16(png);
    else if (depth < 8)
        png_set_packing(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
}

struct PngResult {
    unsigned char* pixels;
    size_t length;
    int width, height, colourType;
    const char* failure;
};

// Plain C state only between setjmp and the last libpng call.
void readPng(PngSource* source, PngResult* result) {
    png_structp png = png_create_read_struct(kPngVersion, source, pngErrorCallback, pngWarningCallback);
    if (!png) {
        result->failure = "libpng could not start";
        return;
    }
    png_infop info = png_create_info_struct(png);
    png_bytep* volatile rows = nullptr;
    if (!info || setjmp(png_jmpbuf(png))) {
        std::free(rows);
        std::free(result->pixels);
        result->pixels = nullptr;
        result->failure = source->error[0] ? source->error : "libpng error";
        png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
        return;
    }
    png_set_user_limits(png, image_defaults::kMaxImageSide, image_defaults::kMaxImageSide);
    // What libpng would only warn about (an oversized chunk, a damaged ancillary one) makes
    // the image an error, and no chunk asks for more than the limit.
    png_set_chunk_malloc_max(png, static_cast<png_alloc_size_t>(image_defaults::kMaxPngChunkBytes));
    png_set_benign_errors(png, 0);
    png_set_read_fn(png, source, pngReadCallback);
    png_read_info(png, info);
    result->width = static_cast<int>(png_get_image_width(png, info));
    result->height = static_cast<int>(png_get_image_height(png, info));
    setTransformations(png, info);
    result->colourType = png_get_color_type(png, info);
    size_t rowBytes = png_get_rowbytes(png, info);
    result->length = rowBytes * static_cast<size_t>(result->height);
    if (result->length == 0 || result->length > static_cast<size_t>(image_defaults::kMaxDecodedSize))
        png_error(png, "image too large");
    result->pixels = static_cast<unsigned char*>(std::malloc(result->length));
    rows = static_cast<png_bytep*>(std::malloc(sizeof(png_bytep) * static_cast<size_t>(result->height)));
    if (!result->pixels || !rows) png_error(png, "out of memory");
    for (int y = 0; y < result->height; ++y) rows[y] = result->pixels + rowBytes * static_cast<size_t>(y);
    png_read_image(png, rows);
    png_read_end(png, nullptr);
    std::free(rows);
    png_destroy_read_struct(&png, &info, nullptr);
}

}  // namespace

bool Image::initWithPngData(const unsigned char* data, ssize_t dataLen) {
    if (dataLen < 8 || std::memcmp(data, "\x89PNG\r\n\x1A\n", 8) != 0) return fail("bad PNG header");
    // Every chunk length against the data first: libpng allocates before it reads.
    PngChunkWalk walk;
    std::string why;
    if (!walkPngChunks(data, static_cast<size_t>(dataLen), &walk, &why)) return fail("bad PNG data: " + why);
    PngSource source{data, static_cast<size_t>(dataLen), 0, {0}};
    PngResult result{nullptr, 0, 0, 0, 0, nullptr};
    readPng(&source, &result);
    if (result.failure) return fail(std::string("bad PNG data: ") + result.failure);
    Texture2D::PixelFormat format = formatForColourType(result.colourType);
    if (format == Texture2D::PixelFormat::NONE) {
        std::free(result.pixels);
        return fail("unsupported PNG colour type");
    }
    _data = result.pixels;
    _dataLen = static_cast<ssize_t>(result.length);
    _width = result.width;
    _height = result.height;
    _renderFormat = format;
    if (format == Texture2D::PixelFormat::RGBA8888)
        premultiplyAlpha();
    else
        _hasPremultipliedAlpha = false;
    return true;
}

}  // namespace ge2d
