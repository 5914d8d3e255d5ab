// uiimages: draws the widgets' built-in images and writes them as C++ source the engine
// compiles in, each a palette PNG in base64 text.
//
//   uiimages --source FILE.cpp [--png-dir DIR]
//       the scroll bar's cap (white half disc, 12 x 6, flat side down) and body (white
//       strip, 12 x 1); with --png-dir also the PNG files, for a look.
//
// Coverage of the cap's edge is sampled 4 x 4 per pixel and kept as the palette's alpha. A run
// writes all its outputs or none, into their folders made where missing (a failed write is one
// line naming the file or folder and why, status 1).
// -h or --help prints the usage; a command line it cannot run is one line naming the word at
// fault, status 2.

#include <png.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ToolCommand.h"
#include "core/util/Utils.h"

namespace {

struct Picture {
    int width = 0, height = 0;
    std::vector<unsigned char> alpha;  // rows from the top
};

// A half disc of radius `width / 2` standing on the picture's bottom edge.
Picture drawCap(int width, int height) {
    Picture p{width, height, std::vector<unsigned char>(static_cast<size_t>(width) * height)};
    const double radius = width / 2.0, cx = width / 2.0, cy = height;  // centre on the bottom edge
    constexpr int kSamples = 4;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            int inside = 0;
            for (int sy = 0; sy < kSamples; ++sy) {
                for (int sx = 0; sx < kSamples; ++sx) {
                    const double px = x + (sx + 0.5) / kSamples, py = y + (sy + 0.5) / kSamples;
                    if ((px - cx) * (px - cx) + (py - cy) * (py - cy) <= radius * radius) ++inside;
                }
            }
            p.alpha[static_cast<size_t>(y) * width + x] =
                static_cast<unsigned char>(std::lround(255.0 * inside / (kSamples * kSamples)));
        }
    }
    return p;
}

Picture drawStrip(int width) {
    return Picture{width, 1, std::vector<unsigned char>(static_cast<size_t>(width), 255)};
}

void appendBytes(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::string*>(png_get_io_ptr(png));
    out->append(reinterpret_cast<const char*>(data), length);
}

void flushNothing(png_structp) {}

// White in every palette entry; each distinct alpha gets an entry (tRNS).
bool encodePalettePng(const Picture& picture, std::string* out) {
    std::map<unsigned char, int> index;
    for (unsigned char a : picture.alpha) index.emplace(a, 0);
    if (index.size() > 256) return false;
    std::vector<png_color> palette;
    std::vector<png_byte> transparency;
    for (auto& entry : index) {
        entry.second = static_cast<int>(palette.size());
        palette.push_back(png_color{255, 255, 255});
        transparency.push_back(entry.first);
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    std::vector<png_byte> rows(picture.alpha.size());
    for (size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<png_byte>(index[picture.alpha[i]]);
    std::vector<png_bytep> pointers(static_cast<size_t>(picture.height));
    for (int y = 0; y < picture.height; ++y) pointers[y] = &rows[static_cast<size_t>(y) * picture.width];
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, out, appendBytes, flushNothing);
    png_set_IHDR(png, info, picture.width, picture.height, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
    png_set_tRNS(png, info, transparency.data(), static_cast<int>(transparency.size()), nullptr);
    png_set_compression_level(png, 9);
    png_write_info(png, info);
    png_write_image(png, pointers.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

std::string base64(const std::string& bytes) {
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) |
                           (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                           static_cast<unsigned char>(bytes[i + 2]);
        for (int shift = 18; shift >= 0; shift -= 6) text += kAlphabet[(v >> shift) & 63];
    }
    const size_t rest = bytes.size() - i;
    if (rest > 0) {
        unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
        if (rest == 2) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        text += kAlphabet[(v >> 18) & 63];
        text += kAlphabet[(v >> 12) & 63];
        text += rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
        text += '=';
    }
    return text;
}

constexpr const char* kUsage =
    "usage: uiimages --source FILE.cpp [--png-dir DIR]\n"
    "       uiimages -h | --help\n"
    "Writes the scroll bar's images as C++ source (and, with --png-dir, as PNG files), all or none.\n"
    "Status 2: a usage error.\n";

}  // namespace

int main(int argc, char** argv) {
    const toolcommand::Tool tool("uiimages", kUsage);
    toolcommand::Parsed args;
    const int parsed =
        tool.parse(argc, argv, 1, {{"--source", "FILE.cpp", toolcommand::Kind::Output}, {"--png-dir", "DIR"}},
                   {}, &args);
    if (parsed != toolcommand::kGoOn) return parsed;
    if (!args.has("--source")) return tool.usageError("--source FILE.cpp is missing");
    const std::string source = args.get("--source"), pngDir = args.get("--png-dir");

    std::string cap, body;
    if (!encodePalettePng(drawCap(12, 6), &cap) || !encodePalettePng(drawStrip(12), &body))
        return tool.fail("cannot encode the scroll bar's images");
    std::ostringstream src;
    src << "// Made by tools/uiimages at build time; do not edit.\n"
        << "#include \"ui/ScrollBarImages.h\"\n\nnamespace ge2d::ui {\n\n"
        << "const char* scrollBarCapPng() {\n    return \"" << base64(cap) << "\";\n}\n\n"
        << "const char* scrollBarBodyPng() {\n    return \"" << base64(body) << "\";\n}\n\n"
        << "}  // namespace ge2d::ui\n";
    std::vector<std::pair<std::string, std::string>> outputs;
    if (!pngDir.empty())
        outputs = {{pngDir + "/scroll_bar_cap.png", cap}, {pngDir + "/scroll_bar_body.png", body}};
    outputs.emplace_back(source, src.str());
    return toolcommand::writeOutputs(tool, outputs) ? toolcommand::kDone : toolcommand::kFailed;
}
