// Saving an Image as PNG (libpng) or JPEG (libjpeg at full quality), and raw RGBA pixels as
// PNG, through the file layer's OutputFile (a unique temporary, flushed, synced and renamed
// over a regular file or nothing); the result is the real one. The engine's one image writer.

#include <png.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <vector>

// jpeglib.h needs size_t and FILE declared before it.
#include <jpeglib.h>

#include "core/base/Log.h"
#include "core/files/FileWrite.h"
#include "renderer/image/Image.h"
#include "renderer/image/ImageWriter.h"

namespace ge2d {

namespace {

// Pixels as they go to the encoder: rows of RGB or of straight (not premultiplied) RGBA.
struct EncodedPixels {
    std::vector<unsigned char> bytes;
    int width, height, channels;
};

EncodedPixels preparePixels(const unsigned char* data, int width, int height, int srcChannels, bool keepAlpha,
                            bool premultiplied) {
    EncodedPixels out{{}, width, height, keepAlpha ? 4 : 3};
    size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
    out.bytes.resize(pixels * static_cast<size_t>(out.channels));
    for (size_t i = 0; i < pixels; ++i) {
        const unsigned char* s = data + i * static_cast<size_t>(srcChannels);
        unsigned char* d = out.bytes.data() + i * static_cast<size_t>(out.channels);
        d[0] = s[0];
        d[1] = s[1];
        d[2] = s[2];
        if (!keepAlpha) continue;
        unsigned a = s[3];
        d[3] = s[3];
        if (!premultiplied) continue;
        for (int c = 0; c < 3; ++c)
            d[c] = a ? static_cast<unsigned char>(std::min(255u, (s[c] * 255u + a / 2) / a)) : 0;
    }
    return out;
}

// libpng's own handler prints its message on standard error before it gives up; the caller
// says what failed in its own words.
void quietPngError(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}

void quietPngWarning(png_structp, png_const_charp) {}

bool encodePng(FILE* fp, const EncodedPixels& px) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, quietPngError, quietPngWarning);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    std::vector<png_bytep> rows(static_cast<size_t>(px.height));
    for (int y = 0; y < px.height; ++y)
        rows[static_cast<size_t>(y)] =
            const_cast<png_bytep>(px.bytes.data() + static_cast<size_t>(y) * px.width * px.channels);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        return false;
    }
    png_init_io(png, fp);
    png_set_IHDR(png, info, static_cast<png_uint_32>(px.width), static_cast<png_uint_32>(px.height), 8,
                 px.channels == 4 ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

struct JpegError {
    jpeg_error_mgr base;
    jmp_buf jump;
};

void jpegErrorExit(j_common_ptr cinfo) {
    longjmp(reinterpret_cast<JpegError*>(cinfo->err)->jump, 1);
}

bool encodeJpeg(FILE* fp, const EncodedPixels& px) {
    jpeg_compress_struct cinfo;
    JpegError error;
    cinfo.err = jpeg_std_error(&error.base);
    error.base.error_exit = jpegErrorExit;
    if (setjmp(error.jump)) {
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, fp);
    cinfo.image_width = static_cast<JDIMENSION>(px.width);
    cinfo.image_height = static_cast<JDIMENSION>(px.height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 100, TRUE);
    // Full quality keeps full colour resolution too (no chroma subsampling).
    for (int c = 0; c < cinfo.num_components; ++c)
        cinfo.comp_info[c].h_samp_factor = cinfo.comp_info[c].v_samp_factor = 1;
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row =
            const_cast<JSAMPROW>(px.bytes.data() + static_cast<size_t>(cinfo.next_scanline) * px.width * 3);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

// Through the file layer's unique temporary beside the path, put in place only when whole:
// nothing is written through, or renamed over, a link, a pipe or a device at the name. False
// with the first failing step's reason (mayWriteAt's or strerror's words) in *why.
bool writeThroughTemporary(const std::string& path, const EncodedPixels& px, bool png, std::string* why) {
    files::OutputFile out;
    if (!out.open(path, 0644, why)) return false;
    errno = 0;
    if (!(png ? encodePng(out.stream(), px) : encodeJpeg(out.stream(), px))) {
        *why = std::strerror(errno != 0 ? errno : EIO);
        return false;
    }
    return out.commit(why);
}

}  // namespace

bool Image::saveToFile(const std::string& filename, bool isToRGB) {
    int channels = _renderFormat == Texture2D::PixelFormat::RGBA8888 ? 4
                   : _renderFormat == Texture2D::PixelFormat::RGB888 ? 3
                                                                     : 0;
    if (channels == 0 || !_data || _width <= 0 || _height <= 0) {
        logMessage("IMAGE: cannot save \"%s\" (only RGBA8888 and RGB888 images can be saved)",
                   filename.c_str());
        return false;
    }
    std::string lower = filename;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    bool png = lower.find(".png") != std::string::npos;
    bool keepAlpha = png && !isToRGB && channels == 4;
    EncodedPixels px = preparePixels(_data, _width, _height, channels, keepAlpha, _hasPremultipliedAlpha);
    std::string why;
    if (!writeThroughTemporary(filename, px, png, &why)) {
        logMessage("IMAGE: cannot write \"%s\" (%s)", filename.c_str(), why.c_str());
        return false;
    }
    return true;
}

bool writeRGBAToPNG(const std::string& path, const uint8_t* rows, int width, int height, bool bottomUp,
                    std::string* why) {
    if (!rows || width <= 0 || height <= 0) {
        logMessage("IMAGE: cannot write \"%s\" (empty image)", path.c_str());
        if (why) *why = "empty image";
        return false;
    }
    // Always PNG, whatever the name says.
    const size_t rowBytes = static_cast<size_t>(width) * 4;
    EncodedPixels px{std::vector<unsigned char>(rowBytes * static_cast<size_t>(height)), width, height, 4};
    for (int y = 0; y < height; ++y) {
        const int src = bottomUp ? height - 1 - y : y;
        std::copy_n(rows + static_cast<size_t>(src) * rowBytes, rowBytes,
                    px.bytes.begin() + static_cast<std::ptrdiff_t>(static_cast<size_t>(y) * rowBytes));
    }
    std::string reason;
    if (!writeThroughTemporary(path, px, true, &reason)) {
        logMessage("IMAGE: cannot write \"%s\" (%s)", path.c_str(), reason.c_str());
        if (why) *why = reason;
        return false;
    }
    return true;
}

}  // namespace ge2d
