/*
 * Decodes PNG files into plain RGBA pixels through libpng's simplified interface, and turns
 * colours into "#rrggbb" text and back.
 */
#include "Picture.h"

#include <png.h>

#include <cctype>
#include <cstdio>

#include "ToolCommand.h"

namespace artgen {

bool loadPicture(const std::string& path, Picture* out) {
    std::string bytes, why;
    if (!toolcommand::readFile(path, kMostPictureBytes, &bytes, &why)) return false;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return false;
    image.format = PNG_FORMAT_RGBA;
    // The buffer size follows from the format set just above, four bytes a pixel, so the format
    // has to be chosen first.
    out->bytes.resize(PNG_IMAGE_SIZE(image));
    // A row stride of 0 packs the rows without padding, which Picture::at counts on.
    if (!png_image_finish_read(&image, nullptr, out->bytes.data(), 0, nullptr)) return false;
    out->width = static_cast<int>(image.width);
    out->height = static_cast<int>(image.height);
    return true;
}

std::string hex(const Rgba& c) {
    char text[16];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", c.r, c.g, c.b);
    return text;
}

bool parseHex(const std::string& text, Rgba* out) {
    // Checked in full first, since std::stoul would throw on text without digits and stop quietly
    // at a stray character. "#2f2648" gives 47, 38, 72.
    if (text.size() != 7 || text[0] != '#' || !std::all_of(text.begin() + 1, text.end(), [](char c) {
            return std::isxdigit(static_cast<unsigned char>(c));
        }))
        return false;
    const unsigned long v = std::stoul(text.substr(1), nullptr, 16);
    *out = Rgba{int(v >> 16), int((v >> 8) & 255), int(v & 255), 255};
    return true;
}

}  // namespace artgen
