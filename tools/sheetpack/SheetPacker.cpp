// Index: reading PNGs; listing the folder; trimming; shelf placement and the choice of
// sheet size; composing the sheet image; writing the image and its property list.

#include "SheetPacker.h"

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "ToolCommand.h"
#include "core/files/FileWrite.h"
#include "core/files/PropertyList.h"
#include "core/util/Utf8.h"
#include "core/util/Value.h"
#include "core/util/Utils.h"

namespace sheetpack {

namespace fs = std::filesystem;

namespace {
// Bounds both sides of a frame read by readPng. At the limit, 16384 x 16384 x 4 is 1,073,741,824
// bytes, which still fits the 32-bit arithmetic of PNG_IMAGE_SIZE and the int sides of Bitmap.
constexpr int kMaxSide = 16384;
constexpr int kSheetFormat = 2;
// A frame's file: those the art tool draws are a few hundred kilobytes at most.
constexpr size_t kMostPngBytes = 64 << 20;

// --- reading PNGs ------------------------------------------------------------------------------

uint32_t bigEndian32(const std::string& bytes, size_t at) {
    // The caller makes sure that four bytes follow at. The bytes 00 00 01 02 give 258. Without the
    // cast to unsigned char, a byte from 0x80 up could be sign-extended and spoil the higher bits.
    uint32_t value = 0;
    for (size_t i = 0; i < 4; ++i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

// Why a file is no whole PNG, said where libpng would say only "Read Error": it lacks the
// signature, or its chunks (length, type, data, check) run past its end before IEND. Empty
// when it looks whole.
std::string notWhole(const std::string& bytes) {
    static const char kSignature[] = "\x89PNG\r\n\x1a\n";
    if (bytes.compare(0, 8, kSignature, 8) != 0) return "it is not a PNG";
    // Here at is the start of a chunk and never passes the end of bytes: it starts after the eight
    // signature bytes, and each step is checked before it is taken.
    for (size_t at = 8;;) {
        // A chunk takes 12 bytes besides its data. The first test must come first: it keeps the
        // subtraction in the second from wrapping below zero and the length read inside the
        // string.
        if (bytes.size() - at < 12 || bigEndian32(bytes, at) > bytes.size() - at - 12)
            return "it is cut short";
        if (bytes.compare(at + 4, 4, "IEND") == 0) return "";
        at += 12 + bigEndian32(bytes, at);
    }
}

}  // namespace

// Checks the file's outline, then its header, then decodes the pixels. *out is sized before
// decoding, so after a failure there it may hold a partial image; use it only on true.
bool readPng(const std::string& path, Bitmap* out, std::string* error) {
    std::string bytes, why;
    if (!toolcommand::readFile(path, kMostPngBytes, &bytes, &why)) {
        *error = "cannot read " + ge2d::quotedEscaped(path) + " (" + why + ")";
        return false;
    }
    why = notWhole(bytes);
    if (!why.empty()) {
        *error = "cannot decode " + ge2d::quotedEscaped(path) + " (" + why + ")";
        return false;
    }
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    // Reads the header only. libpng keeps pointing into bytes, which must stay alive and unchanged
    // until png_image_finish_read.
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
        *error = "cannot decode " + ge2d::quotedEscaped(path) + " (" + image.message + ")";
        return false;
    }
    // Tested before any pixel memory is asked for, since a small file can declare a huge image.
    // What the header read allocated has to be freed by hand on this way out.
    if (image.width == 0 || image.height == 0 || image.width > kMaxSide || image.height > kMaxSide) {
        png_image_free(&image);
        *error = "cannot use " + ge2d::quotedEscaped(path) + " (size out of range)";
        return false;
    }
    // Set after the header is read, this asks libpng to convert whatever the file holds (palette,
    // grey, 16-bit) to four bytes a pixel, so the rest of the packer knows one layout.
    image.format = PNG_FORMAT_RGBA;
    out->width = static_cast<int>(image.width);
    out->height = static_cast<int>(image.height);
    out->pixels.assign(PNG_IMAGE_SIZE(image), 0);
    if (!png_image_finish_read(&image, nullptr, out->pixels.data(), 0, nullptr)) {
        *error = "cannot decode " + ge2d::quotedEscaped(path) + " (" + image.message + ")";
        png_image_free(&image);
        return false;
    }
    return true;
}

namespace {

// --- listing the folder -----------------------------------------------------------------------

bool hasPngExtension(const fs::path& path) {
    // The case is ignored, so "A.PNG" counts. A file named just ".png" does not: std::filesystem
    // takes it for a name without an extension.
    std::string ext = path.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext == ".png";
}

// Wants the path below the input folder, so a dot in the input folder's own path hides nothing.
// Both ".tmp/a.png" and "ui/.a.png" are hidden.
bool isHidden(const fs::path& relative) {
    for (const fs::path& part : relative) {
        if (!part.empty() && part.string()[0] == '.') return true;
    }
    return false;
}

// Whether a frame's name can stand in the property list as its key: UTF-8 without a control
// byte (a line end among them), which XML cannot hold. False with why not in *why.
bool isFrameName(const std::string& name, std::string* why) {
    // Bytes are compared as unsigned, so those of a letter outside ASCII (0x80 and up) are not
    // mistaken for values below 0x20.
    const auto* bytes = reinterpret_cast<const uint8_t*>(name.data());
    if (!ge2d::isLegalUtf8String(&bytes, bytes + name.size()))
        *why = "its name is not UTF-8";
    else if (std::any_of(name.begin(), name.end(), [](unsigned char c) { return c < 0x20 || c == 0x7f; }))
        *why = "its name holds a control byte";
    else
        return true;
    return false;
}

// Gathers names relative to the folder; they later serve both as paths to read and as keys of the
// property list.
bool listPngs(const std::string& folder, std::vector<std::string>* names, std::string* error) {
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) {
        *error = "no folder " + ge2d::quotedEscaped(folder);
        return false;
    }
    // A failed step also brings the iterator to its end, so only ec, looked at after the loop,
    // tells a broken listing from a complete one.
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        // Anything else of a PNG's name is read, so a device or a link to nothing is refused by
        // its own name, not left out unsaid; a link to a folder is not walked.
        std::error_code type;
        // is_directory follows links, so a link to a folder is skipped here. Its error goes to a
        // separate variable: a dangling link must not end the loop through ec.
        if (it->is_directory(type) || !hasPngExtension(it->path())) continue;
        const fs::path relative = it->path().lexically_relative(folder);
        // Files in hidden folders are still visited and dropped here. generic_string gives forward
        // slashes on every platform, so the keys stay the same.
        if (!isHidden(relative)) names->push_back(relative.generic_string());
    }
    if (ec) {
        *error = "cannot list " + ge2d::quotedEscaped(folder) + " (" + ec.message() + ")";
        return false;
    }
    if (names->empty()) {
        *error = "no PNG images in " + ge2d::quotedEscaped(folder);
        return false;
    }
    // The order in which a folder is walked is unspecified. Sorting makes the layout repeatable,
    // as chooseLayout breaks ties by this order.
    std::sort(names->begin(), names->end());
    return true;
}

// --- trimming ---------------------------------------------------------------------------------

void trimFrame(Frame* frame, bool trim) {
    const Bitmap& b = frame->source;
    frame->trimX = 0;
    frame->trimY = 0;
    frame->trimWidth = b.width;
    frame->trimHeight = b.height;
    if (!trim) return;
    // The box starts inside out, so the first visible pixel sets all four sides; maxX still at -1
    // afterwards means there was none.
    int minX = b.width, minY = b.height, maxX = -1, maxY = -1;
    for (int y = 0; y < b.height; ++y) {
        for (int x = 0; x < b.width; ++x) {
            // The fourth byte is alpha. Any value but 0 counts as visible, so faint edges are
            // kept.
            if (b.pixels[(static_cast<size_t>(y) * b.width + x) * 4 + 3] == 0) continue;
            minX = std::min(minX, x);
            maxX = std::max(maxX, x);
            minY = std::min(minY, y);
            maxY = std::max(maxY, y);
        }
    }
    if (maxX < 0) {
        // Nothing visible: keep one transparent pixel.
        frame->trimWidth = frame->trimHeight = 1;
        return;
    }
    // Both bounds are inclusive, hence the + 1: visible columns 3 to 6 give trimX 3 and trimWidth
    // 4.
    frame->trimX = minX;
    frame->trimY = minY;
    frame->trimWidth = maxX - minX + 1;
    frame->trimHeight = maxY - minY + 1;
}

// Size as it lies in the sheet. The trim fields always describe the unturned image, so placement
// and drawing must go through these two functions.
int storedWidth(const Frame& f) {
    return f.rotated ? f.trimHeight : f.trimWidth;
}

int storedHeight(const Frame& f) {
    return f.rotated ? f.trimWidth : f.trimHeight;
}

// --- placement --------------------------------------------------------------------------------

// Places the frames (in `order`) on shelves of the given width; the height used, or -1
// when a frame is wider than the sheet.
int placeOnShelves(std::vector<Frame>* frames, const std::vector<size_t>& order, int width, int padding) {
    // x is the next free column and y the top of the current shelf. With width 64 and padding 2,
    // frames of 30x20, 30x18 and 10x10 land at (0,0), (32,0) and (0,22), and the height used is
    // 32. No padding is counted after the last column or row.
    int x = 0, y = 0, shelfHeight = 0;
    for (size_t index : order) {
        Frame& f = (*frames)[index];
        const int w = storedWidth(f), h = storedHeight(f);
        // Frames handled earlier in this call have already been moved, so positions mean nothing
        // after -1.
        if (w > width) return -1;
        if (x > 0 && x + w > width) {
            y += shelfHeight + padding;
            x = 0;
            shelfHeight = 0;
        }
        f.x = x;
        f.y = y;
        x += w + padding;
        shelfHeight = std::max(shelfHeight, h);
    }
    return y + shelfHeight;
}

int nextPowerOfTwo(int value) {
    // The smallest power not below value: 64 stays 64, 65 becomes 128, and 0 gives 1.
    int p = 1;
    while (p < value) p <<= 1;
    return p;
}

// Widths from the widest stored frame up to maxSize. The list is empty when that frame is too
// wide, which chooseLayout reports as no fit. With a widest frame of 100 and a maxSize of 1000,
// powers of two give 128, 256 and 512.
std::vector<int> candidateWidths(const std::vector<Frame>& frames, const Options& options) {
    int widest = 1;
    for (const Frame& f : frames) widest = std::max(widest, storedWidth(f));
    std::vector<int> widths;
    if (options.powerOfTwo) {
        for (int w = nextPowerOfTwo(widest); w <= options.maxSize; w <<= 1) widths.push_back(w);
    } else {
        for (int w = widest; w <= options.maxSize; ++w) widths.push_back(w);
    }
    return widths;
}

// Lays the frames out at each candidate width and keeps the size of the smallest sheet. Trimming
// and rotation must be settled before, as the stored sizes drive it all.
bool chooseLayout(std::vector<Frame>* frames, const Options& options, int* sheetWidth, int* sheetHeight) {
    // Indices are sorted instead of the frames, which stay in name order. The stable sort leaves
    // frames of equal size in that order too.
    std::vector<size_t> order(frames->size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [frames](size_t a, size_t b) {
        const Frame &fa = (*frames)[a], &fb = (*frames)[b];
        if (storedHeight(fa) != storedHeight(fb)) return storedHeight(fa) > storedHeight(fb);
        return storedWidth(fa) > storedWidth(fb);
    });
    long bestArea = -1;
    for (int width : candidateWidths(*frames, options)) {
        const int used = placeOnShelves(frames, order, width, options.padding);
        if (used < 0) continue;
        const int height = options.powerOfTwo ? nextPowerOfTwo(used) : used;
        if (height > options.maxSize) continue;
        const long area = static_cast<long>(width) * height;
        // At equal area the squarer sheet wins: 512 x 512 beats 256 x 1024. If the longer sides
        // match as well, the earlier, narrower one stays.
        const bool better =
            bestArea < 0 || area < bestArea ||
            (area == bestArea && std::max(width, height) < std::max(*sheetWidth, *sheetHeight));
        if (better) {
            bestArea = area;
            *sheetWidth = width;
            *sheetHeight = height;
        }
    }
    if (bestArea < 0) return false;
    // Every trial overwrote the positions, and the last was not necessarily the best, so the
    // chosen width is laid out again.
    placeOnShelves(frames, order, *sheetWidth, options.padding);
    return true;
}

// --- composing --------------------------------------------------------------------------------

void copyPixel(const Bitmap& from, int fx, int fy, Bitmap* to, int tx, int ty) {
    const uint8_t* src = &from.pixels[(static_cast<size_t>(fy) * from.width + fx) * 4];
    std::copy_n(src, 4, &to->pixels[(static_cast<size_t>(ty) * to->width + tx) * 4]);
}

// A turned frame is stored rotated clockwise: the stored image's column c, row r holds the
// trimmed image's pixel (row trimHeight - 1 - c, column r).
void drawFrame(const Frame& f, Bitmap* sheet) {
    for (int r = 0; r < storedHeight(f); ++r) {
        for (int c = 0; c < storedWidth(f); ++c) {
            // For a turned frame 2 wide and 3 high, stored as 3 x 2, the stored top-left pixel (c
            // 0, r 0) comes from row 2, column 0: the bottom-left corner moves to the top left.
            const int sx = f.rotated ? f.trimX + r : f.trimX + c;
            const int sy = f.rotated ? f.trimY + f.trimHeight - 1 - c : f.trimY + r;
            copyPixel(f.source, sx, sy, sheet, f.x + c, f.y + r);
        }
    }
}

// --- writing ------------------------------------------------------------------------------------

std::string number(double value) {
    // %g drops trailing zeros (12, -0.5) and keeps six significant digits, enough for the half
    // pixels of an offset within the side limit.
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

std::string pair(double a, double b) {
    return "{" + number(a) + "," + number(b) + "}";
}

ge2d::ValueMap frameEntry(const Frame& f) {
    // The frame's size is written unturned even when rotated is true; the area it covers in the
    // sheet then has its sides swapped. An offset example: a 100 x 80 source trimmed to 40 x 30 at
    // (10, 20) gives {-20,5}.
    const Bitmap& s = f.source;
    ge2d::ValueMap entry;
    entry["frame"] = ge2d::Value("{" + pair(f.x, f.y) + "," + pair(f.trimWidth, f.trimHeight) + "}");
    // Centre of the trimmed image from the centre of the whole one, y up.
    entry["offset"] = ge2d::Value(
        pair((2.0 * f.trimX + f.trimWidth - s.width) / 2.0, (s.height - 2.0 * f.trimY - f.trimHeight) / 2.0));
    entry["rotated"] = ge2d::Value(f.rotated);
    entry["sourceSize"] = ge2d::Value(pair(s.width, s.height));
    return entry;
}

std::string sheetText(const Sheet& sheet, const std::string& textureName) {
    ge2d::ValueMap frames;
    for (const Frame& f : sheet.frames) frames[f.name] = ge2d::Value(frameEntry(f));
    ge2d::ValueMap metadata;
    metadata["format"] = ge2d::Value(kSheetFormat);
    metadata["size"] = ge2d::Value(pair(sheet.image.width, sheet.image.height));
    metadata["textureFileName"] = ge2d::Value(textureName);
    ge2d::ValueMap root;
    root["frames"] = ge2d::Value(frames);
    root["metadata"] = ge2d::Value(metadata);
    return ge2d::plist::writeDictionary(root);
}

}  // namespace

// Frames are read, trimmed and turned one by one, then placed together and drawn. *sheet is filled
// along the way, so after false it may hold only some frames and no matching image.
bool packFolder(const std::string& folder, const Options& options, Sheet* sheet, std::string* error) {
    std::vector<std::string> names;
    if (!listPngs(folder, &names, error)) return false;
    sheet->frames.clear();
    for (const std::string& name : names) {
        Frame frame;
        frame.name = name;
        const std::string path = (fs::path(folder) / name).string();
        std::string why;
        if (!isFrameName(name, &why)) {
            *error = "cannot use " + ge2d::quotedEscaped(path) + " as a frame (" + why + ")";
            return false;
        }
        if (!readPng(path, &frame.source, error)) return false;
        trimFrame(&frame, options.trim);
        // Decided on the trimmed size, so it has to follow trimFrame. A 30 x 50 frame is stored as
        // 50 x 30; a square one is left alone.
        frame.rotated = options.allowRotation && frame.trimHeight > frame.trimWidth;
        sheet->frames.push_back(std::move(frame));
    }
    int width = 0, height = 0;
    if (!chooseLayout(&sheet->frames, options, &width, &height)) {
        *error = "the frames do not fit in " + std::to_string(options.maxSize) + " x " +
                 std::to_string(options.maxSize);
        return false;
    }
    sheet->image.width = width;
    sheet->image.height = height;
    // Zero bytes are transparent pixels, which is what the padding and unused corners remain,
    // since drawFrame touches only the frames' own areas.
    sheet->image.pixels.assign(static_cast<size_t>(width) * height * 4, 0);
    for (const Frame& f : sheet->frames) drawFrame(f, &sheet->image);
    return true;
}

namespace {

// The sheet's image as PNG bytes; empty when it cannot be encoded.
std::string encodePng(const Bitmap& image) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(image.width);
    png.height = static_cast<png_uint_32>(image.height);
    png.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    // The first pass only measures. It is a libpng macro that takes the address of its arguments,
    // so size is filled in although it looks passed by value.
    if (!png_image_write_get_memory_size(png, size, 0, image.pixels.data(), 0, nullptr)) return std::string();
    std::string bytes(size, '\0');
    if (!png_image_write_to_memory(&png, bytes.data(), &size, 0, image.pixels.data(), 0, nullptr))
        return std::string();
    // The second pass sets size to the bytes really written; anything beyond them is cut off.
    bytes.resize(size);
    return bytes;
}

}  // namespace

bool writeSheet(const Sheet& sheet, const std::string& outputBase, std::string* error) {
    if (!toolcommand::makeFolderOf(outputBase, error)) return false;
    const std::string pngPath = outputBase + ".png";
    const std::string plistPath = outputBase + ".plist";
    // Only the file name goes into the list, so the pair can be moved to another folder together:
    // for "res/ui" it is "ui.png".
    const std::string textureName = fs::path(pngPath).filename().string();
    // Encoded before either output is touched, so an image that cannot be encoded leaves an
    // earlier sheet as it was.
    const std::string png = encodePng(sheet.image);
    if (png.empty()) {
        *error = "cannot encode " + ge2d::quotedEscaped(pngPath);
        return false;
    }
    toolcommand::removeKilledRunsTemporaries("SHEETPACK", {pngPath, plistPath});
    // Both or neither: a texture beside an older sheet's list (or the other way round) would
    // be read as one sheet.
    std::string failed, why;
    if (ge2d::files::writeFilesTogether({{pngPath, png}, {plistPath, sheetText(sheet, textureName)}}, 0644,
                                        &failed, &why))
        return true;
    *error = "cannot write " + ge2d::quotedEscaped(failed) + " (" + why + ")";
    return false;
}

}  // namespace sheetpack
