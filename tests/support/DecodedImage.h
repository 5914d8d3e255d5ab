#pragma once
// Reads a PNG or JPEG file back into RGBA rows (top first) with libpng and libjpeg, so tests
// check what a saved file really holds, independently of the engine's own readers.

#include <png.h>

#include <array>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// jpeglib.h needs size_t and FILE declared before it.
#include <jpeglib.h>

namespace ge2d::test {

struct DecodedImage {
    int width = 0;
    int height = 0;
    bool hasAlpha = false;      // the file itself carries alpha
    std::vector<uint8_t> rgba;  // alpha 255 when the file has none
    std::string error;          // why it could not be read; empty on success

    bool ok() const { return error.empty() && width > 0 && height > 0; }
    std::array<uint8_t, 4> at(int x, int y) const {
        const size_t i = (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4;
        return {rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]};
    }
};

inline DecodedImage decodePng(const std::string& path) {
    DecodedImage out;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        out.error = "not a readable PNG: " + path;
        return out;
    }
    out.hasAlpha = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
    image.format = PNG_FORMAT_RGBA;
    out.rgba.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr)) {
        out.error = "PNG decoding failed: " + path;
        return out;
    }
    out.width = static_cast<int>(image.width);
    out.height = static_cast<int>(image.height);
    return out;
}

namespace detail {
struct JpegReadError {
    jpeg_error_mgr base;
    jmp_buf jump;
};
inline void jpegReadErrorExit(j_common_ptr cinfo) {
    longjmp(reinterpret_cast<JpegReadError*>(cinfo->err)->jump, 1);
}
}  // namespace detail

inline DecodedImage decodeJpeg(const std::string& path) {
    DecodedImage out;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        out.error = "cannot open " + path;
        return out;
    }
    jpeg_decompress_struct cinfo;
    detail::JpegReadError error;
    cinfo.err = jpeg_std_error(&error.base);
    error.base.error_exit = detail::jpegReadErrorExit;
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&cinfo);
        std::fclose(file);
        out = DecodedImage();
        out.error = "JPEG decoding failed: " + path;
        return out;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_stdio_src(&cinfo, file);
    jpeg_read_header(&cinfo, TRUE);
    cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&cinfo);
    out.width = static_cast<int>(cinfo.output_width);
    out.height = static_cast<int>(cinfo.output_height);
    out.rgba.assign(static_cast<size_t>(out.width) * static_cast<size_t>(out.height) * 4, 255);
    std::vector<uint8_t> row(static_cast<size_t>(out.width) * 3);
    while (cinfo.output_scanline < cinfo.output_height) {
        const size_t y = cinfo.output_scanline;
        JSAMPROW rowPointer = row.data();
        jpeg_read_scanlines(&cinfo, &rowPointer, 1);
        for (size_t x = 0; x < static_cast<size_t>(out.width); ++x)
            for (size_t c = 0; c < 3; ++c)
                out.rgba[(y * static_cast<size_t>(out.width) + x) * 4 + c] = row[x * 3 + c];
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    std::fclose(file);
    return out;
}

}  // namespace ge2d::test
