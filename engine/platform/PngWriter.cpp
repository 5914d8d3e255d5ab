/*
 * Saves RGBA pixels as a PNG through libpng without exposing a half-written file at the requested
 * path. The image is encoded into a temporary file beside the target and renamed over it only once
 * encoding, flush and close have all succeeded.
 */
#include "platform/PngWriter.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace ge2d {

namespace {

// Expects positive dimensions and tightly packed rows of width * 4 bytes. The caller keeps
// ownership of fp and closes it whatever the result.
bool encode(FILE* fp, const uint8_t* rows, int width, int height, bool bottomUp) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    std::vector<png_bytep> rowPointers(static_cast<size_t>(height));
    for (int y = 0; y < height; ++y) {
        // PNG stores the top row first. For a bottom-up image of height 3, output row 0 takes
        // source row 2, which at width 10 starts at byte 80.
        int src = bottomUp ? height - 1 - y : y;
        rowPointers[static_cast<size_t>(y)] =
            const_cast<png_bytep>(rows + static_cast<size_t>(src) * width * 4);
    }
    // libpng reports errors by jumping back here, so a failure in any call below ends in this
    // cleanup.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, fp);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, rowPointers.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

bool writeRGBAToPNG(const std::string& path, const uint8_t* rows, int width, int height, bool bottomUp) {
    // Checked before any file is opened; a negative height would also turn into a huge row count
    // in encode.
    if (!rows || width <= 0 || height <= 0) {
        std::fprintf(stderr, "IMAGE: cannot write \"%s\" (empty image)\n", path.c_str());
        return false;
    }
    std::string temp = path + ".temp";
    FILE* fp = std::fopen(temp.c_str(), "wb");
    if (!fp) {
        // The temporary name is ours; the user knows the path they asked for.
        std::fprintf(stderr, "IMAGE: cannot write \"%s\" (%s)\n", path.c_str(), std::strerror(errno));
        return false;
    }
    bool ok = encode(fp, rows, width, height, bottomUp);
    // Buffered writes may fail only now, for example on a full disk. Each call stands left of &&
    // so that it runs, and the file is closed, even after an earlier failure.
    ok = (std::fflush(fp) == 0) && ok;
    ok = (std::fclose(fp) == 0) && ok;
    if (ok) ok = std::rename(temp.c_str(), path.c_str()) == 0;
    if (!ok) {
        std::remove(temp.c_str());
        std::fprintf(stderr, "IMAGE: cannot write \"%s\"\n", path.c_str());
    }
    return ok;
}

}  // namespace ge2d
