// bmfont: makes bitmap fonts and checks faces, with FreeType.
//
//   bmfont fnt  --font F.ttf --size PX --chars TEXT|--chars-file FILE --out DIR/NAME
//       renders the characters (UTF-8) into NAME.png (white, alpha = coverage) and writes
//       the text control file NAME.fnt beside it, with the face's kerning pairs.
//   bmfont grid --font F.ttf --size PX --cell WxH --first CODE --image WxH --out FILE.png
//               [--source FILE.cpp --symbol NAME]
//       one row of fixed cells holding consecutive characters from CODE, centred, the
//       border of the image left transparent; optionally the PNG as a C++ byte array behind
//       NAME() and NAMESize() (NAME a C++ identifier, gridImage when not given).
//   bmfont check --font F.ttf --table FILE.csv
//       fails (status 1) listing the characters of the table's texts the face lacks.
//
// A collection (.ttc) is read at face 0. A run writes all its outputs or none (a failed write
// is one line naming the file and why, status 1). -h or --help prints the usage; a command line
// it cannot run (an unknown word, an option without its value, a value it cannot use) is one
// line naming it, status 2. Every option takes "--opt VALUE" and "--opt=VALUE".

#include <ft2build.h>
#include FT_FREETYPE_H
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ToolCommand.h"
#include "core/util/Utils.h"

namespace {

using Args = toolcommand::Parsed;

constexpr const char* kUsage =
    "usage: bmfont fnt   --font F.ttf --size PX --chars TEXT|--chars-file FILE --out DIR/NAME\n"
    "       bmfont grid  --font F.ttf --size PX --cell WxH --first CODE --image WxH --out FILE.png\n"
    "                    [--source FILE.cpp --symbol NAME]\n"
    "       bmfont check --font F.ttf --table FILE.csv\n"
    "       bmfont -h | --help\n"
    "fnt writes NAME.png and NAME.fnt, grid FILE.png (and FILE.cpp), each run's outputs all or none;\n"
    "check fails (status 1) naming the characters of the table the face lacks. Status 2: a usage error.\n"
    "PX is from 1 to 1024; the image's sides from 1 to 4096, a cell's up to the image's.\n";

const toolcommand::Tool& tool() {
    static const toolcommand::Tool kTool("bmfont", kUsage);
    return kTool;
}

// The largest glyph size and image side it makes: a larger image is refused by its size
// before its pixels are allocated.
constexpr long kMostPixelSize = 1024;
constexpr int kMostImageSide = 4096;

// The options a command needs, named in order of the first one missing; false after the
// usage error.
bool given(const Args& args, const char* command, const std::vector<const char*>& needed, int* status) {
    for (const char* option : needed) {
        if (args.has(option)) continue;
        *status = tool().usageError(std::string(command) + " needs " + option);
        return false;
    }
    return true;
}

// Whether the name can stand in C++ source as a function's: [A-Za-z_][A-Za-z0-9_]*, no keyword
// and neither name the grid's source uses beside its functions (kBytes, size_t), which it
// would hide. The grid's source names its functions after --symbol.
bool isCppIdentifier(const std::string& name) {
    static const std::set<std::string> kTaken = {
        "alignas",     "alignof",   "and",        "and_eq",    "asm",      "auto",         "bitand",
        "bitor",       "bool",      "break",      "case",      "catch",    "char",         "char16_t",
        "char32_t",    "char8_t",   "class",      "compl",     "concept",  "const",        "consteval",
        "constexpr",   "constinit", "const_cast", "continue",  "co_await", "co_return",    "co_yield",
        "decltype",    "default",   "delete",     "do",        "double",   "dynamic_cast", "else",
        "enum",        "explicit",  "export",     "extern",    "false",    "float",        "for",
        "friend",      "goto",      "if",         "inline",    "int",      "long",         "mutable",
        "namespace",   "new",       "noexcept",   "not",       "not_eq",   "nullptr",      "operator",
        "or",          "or_eq",     "private",    "protected", "public",   "register",     "reinterpret_cast",
        "requires",    "return",    "short",      "signed",    "sizeof",   "static",       "static_assert",
        "static_cast", "struct",    "switch",     "template",  "this",     "thread_local", "throw",
        "true",        "try",       "typedef",    "typeid",    "typename", "union",        "unsigned",
        "using",       "virtual",   "void",       "volatile",  "wchar_t",  "while",        "xor",
        "xor_eq",      "kBytes",    "size_t"};
    const auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
    if (name.empty() || !letter(name[0])) return false;
    for (char c : name)
        if (!letter(c) && !(c >= '0' && c <= '9')) return false;
    return kTaken.count(name) == 0;
}

// Code points of UTF-8 text; false on a malformed sequence.
bool decodeUtf8(const std::string& text, std::vector<uint32_t>& out) {
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        if (extra < 0 || i + static_cast<size_t>(extra) >= text.size()) return false;
        uint32_t cp = extra == 0 ? c : c & (0x3F >> extra);
        for (int k = 1; k <= extra; ++k) {
            const auto b = static_cast<unsigned char>(text[i + k]);
            if ((b & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (b & 0x3F);
        }
        out.push_back(cp);
        i += static_cast<size_t>(extra) + 1;
    }
    return true;
}

// Writes every output of a run, all or none: a failed run leaves none of its outputs, an
// earlier run's as they were. False after one line naming the file.
bool writeOutputs(const std::vector<std::pair<std::string, std::string>>& outputs) {
    return toolcommand::writeOutputs(tool(), outputs);
}

// The image as PNG bytes; empty when it cannot be encoded.
std::string encodePng(const std::vector<unsigned char>& rgba, int width, int height) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    if (!png_image_write_get_memory_size(image, size, 0, rgba.data(), 0, nullptr)) return std::string();
    std::string png(size, '\0');
    if (!png_image_write_to_memory(&image, png.data(), &size, 0, rgba.data(), 0, nullptr))
        return std::string();
    png.resize(size);
    return png;
}

// The image as PNG bytes in *png; false after one line naming the file it was for.
bool pngFor(const std::string& path, const std::vector<unsigned char>& rgba, int width, int height,
            std::string* png) {
    *png = encodePng(rgba, width, height);
    if (!png->empty()) return true;
    tool().fail("cannot encode " + ge2d::quotedEscaped(path));
    return false;
}

// A face file: the largest collection Debian ships is a few tens of megabytes.
constexpr size_t kMostFaceBytes = 128 << 20;

struct Face {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    std::string bytes;  // the file, read whole: FreeType reads the face from them while it lives
    ~Face() {
        if (face) FT_Done_Face(face);
        if (library) FT_Done_FreeType(library);
    }
    // False after one line: the file's own refusal (missing, a folder, empty), or that FreeType
    // reads no face in it.
    bool open(const std::string& path) {
        std::string why;
        if (!toolcommand::readFile(path, kMostFaceBytes, &bytes, &why))
            return tool().cannotRead(path, why), false;
        if (FT_Init_FreeType(&library) == 0 &&
            FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(bytes.data()),
                               static_cast<FT_Long>(bytes.size()), 0, &face) == 0)
            return true;
        tool().fail(ge2d::quotedEscaped(path) + " is no face FreeType can read");
        return false;
    }
};

// Copies the rendered glyph into the RGBA image at (x, y), white with alpha = coverage, within
// the columns [left, right) and rows [top, bottom).
void blit(const FT_Bitmap& bitmap, std::vector<unsigned char>& rgba, int imageWidth, int x, int y, int left,
          int top, int right, int bottom) {
    for (unsigned row = 0; row < bitmap.rows; ++row) {
        for (unsigned col = 0; col < bitmap.width; ++col) {
            const int px = x + static_cast<int>(col), py = y + static_cast<int>(row);
            if (px < left || py < top || px >= right || py >= bottom) continue;
            const unsigned char a = bitmap.buffer[row * bitmap.pitch + col];
            unsigned char* p = &rgba[(static_cast<size_t>(py) * imageWidth + px) * 4];
            p[0] = p[1] = p[2] = 255;
            p[3] = std::max(p[3], a);
        }
    }
}

int makeFnt(const Args& args) {
    int status = 0;
    long size = 0;
    if (!given(args, "fnt", {"--font", "--size", "--out"}, &status) ||
        !tool().wholeNumber(args, "--size", 1, kMostPixelSize, &size, &status))
        return status;
    if (args.has("--chars") == args.has("--chars-file"))
        return tool().usageError("fnt needs one of --chars and --chars-file");
    const std::string fontPath = args.get("--font"), out = args.get("--out");
    std::string chars = args.get("--chars"), why;
    const std::string charsFile = args.get("--chars-file");
    // More characters than any face holds, several bytes each.
    constexpr size_t kMostCharsFileBytes = 4 << 20;
    if (args.has("--chars-file") && !toolcommand::readFile(charsFile, kMostCharsFileBytes, &chars, &why))
        return tool().cannotRead(charsFile, why);
    std::vector<uint32_t> codes;
    if (!decodeUtf8(chars, codes)) return tool().fail("the characters are not valid UTF-8");
    std::set<uint32_t> unique;
    std::vector<uint32_t> ordered;
    for (uint32_t c : codes)
        if (c >= 32 && unique.insert(c).second) ordered.push_back(c);
    if (ordered.empty() && args.has("--chars"))
        return tool().usageError("--chars needs a printable character, got " + ge2d::quotedEscaped(chars));
    if (ordered.empty()) return tool().fail(ge2d::quotedEscaped(charsFile) + " holds no printable character");

    Face f;
    if (!f.open(fontPath)) return toolcommand::kFailed;
    FT_Set_Pixel_Sizes(f.face, 0, static_cast<FT_UInt>(size));
    const int lineHeight = static_cast<int>(f.face->size->metrics.height >> 6);
    const int base = static_cast<int>(f.face->size->metrics.ascender >> 6);

    struct Glyph {
        uint32_t code;
        int x = 0, y = 0, w = 0, h = 0, xoffset = 0, yoffset = 0, xadvance = 0;
        std::vector<unsigned char> pixels;
        int pitch = 0;
    };
    std::vector<Glyph> glyphs;
    for (uint32_t code : ordered) {
        if (FT_Get_Char_Index(f.face, code) == 0) {
            char missing[16];
            std::snprintf(missing, sizeof missing, "U+%04X", code);
            return tool().fail("the face " + ge2d::quotedEscaped(fontPath) + " lacks " + missing);
        }
        if (FT_Load_Char(f.face, code, FT_LOAD_RENDER) != 0)
            return tool().fail("cannot render a character of " + ge2d::quotedEscaped(fontPath));
        const FT_GlyphSlot slot = f.face->glyph;
        Glyph g;
        g.code = code;
        g.w = static_cast<int>(slot->bitmap.width);
        g.h = static_cast<int>(slot->bitmap.rows);
        g.xoffset = slot->bitmap_left;
        g.yoffset = base - slot->bitmap_top;
        g.xadvance = static_cast<int>(slot->advance.x >> 6);
        g.pitch = g.w;
        g.pixels.resize(static_cast<size_t>(g.w) * g.h);
        for (int row = 0; row < g.h; ++row)
            std::memcpy(&g.pixels[static_cast<size_t>(row) * g.w],
                        slot->bitmap.buffer + row * slot->bitmap.pitch, static_cast<size_t>(g.w));
        glyphs.push_back(std::move(g));
    }
    // Shelves in a square-ish image, one pixel apart.
    size_t area = 0;
    for (const Glyph& g : glyphs) area += static_cast<size_t>(g.w + 2) * (g.h + 2);
    int width = 64;
    while (static_cast<size_t>(width) * width < area * 2) width *= 2;
    int x = 1, y = 1, shelf = 0;
    for (Glyph& g : glyphs) {
        if (x + g.w + 1 > width) {
            x = 1;
            y += shelf + 1;
            shelf = 0;
        }
        g.x = x;
        g.y = y;
        x += g.w + 1;
        shelf = std::max(shelf, g.h);
    }
    int height = 64;
    while (height < y + shelf + 1) height *= 2;
    if (width > kMostImageSide || height > kMostImageSide)
        return tool().fail("the characters at --size " + std::to_string(size) + " need an image of " +
                           std::to_string(width) + "x" + std::to_string(height) + ", over " +
                           std::to_string(kMostImageSide) + " on a side");
    std::vector<unsigned char> rgba(static_cast<size_t>(width) * height * 4, 0);
    for (const Glyph& g : glyphs) {
        FT_Bitmap bitmap{};
        bitmap.rows = static_cast<unsigned>(g.h);
        bitmap.width = static_cast<unsigned>(g.w);
        bitmap.pitch = g.pitch;
        bitmap.buffer = const_cast<unsigned char*>(g.pixels.data());
        blit(bitmap, rgba, width, g.x, g.y, 0, 0, width, height);
    }
    const size_t slash = out.rfind('/');
    const std::string name = slash == std::string::npos ? out : out.substr(slash + 1);
    std::string png;
    if (!pngFor(out + ".png", rgba, width, height, &png)) return 1;

    std::ostringstream fnt;
    fnt << "info face=\"" << (f.face->family_name ? f.face->family_name : "font") << "\" size=" << size
        << " bold=0 italic=0 charset=\"\" unicode=1 stretchH=100 smooth=1 aa=1 padding=0,0,0,0 spacing=1,1\n";
    fnt << "common lineHeight=" << lineHeight << " base=" << base << " scaleW=" << width
        << " scaleH=" << height << " pages=1 packed=0\n";
    fnt << "page id=0 file=\"" << name << ".png\"\n";
    fnt << "chars count=" << glyphs.size() << "\n";
    for (const Glyph& g : glyphs)
        fnt << "char id=" << g.code << " x=" << g.x << " y=" << g.y << " width=" << g.w << " height=" << g.h
            << " xoffset=" << g.xoffset << " yoffset=" << g.yoffset << " xadvance=" << g.xadvance
            << " page=0 chnl=15\n";
    std::vector<std::string> kernings;
    if (FT_HAS_KERNING(f.face)) {
        for (const Glyph& a : glyphs) {
            for (const Glyph& b : glyphs) {
                FT_Vector k;
                if (FT_Get_Kerning(f.face, FT_Get_Char_Index(f.face, a.code),
                                   FT_Get_Char_Index(f.face, b.code), FT_KERNING_DEFAULT, &k) == 0 &&
                    (k.x >> 6) != 0)
                    kernings.push_back("kerning first=" + std::to_string(a.code) + " second=" +
                                       std::to_string(b.code) + " amount=" + std::to_string(k.x >> 6) + "\n");
            }
        }
    }
    fnt << "kernings count=" << kernings.size() << "\n";
    for (const std::string& k : kernings) fnt << k;
    // A picture without its control file (or the other way round) would pair with an earlier
    // run's.
    return writeOutputs({{out + ".png", png}, {out + ".fnt", fnt.str()}}) ? 0 : 1;
}

int makeGrid(const Args& args) {
    int status = 0;
    long size = 0, firstCode = 0;
    int cellW, cellH, imageW, imageH;
    if (!given(args, "grid", {"--font", "--size", "--cell", "--first", "--image", "--out"}, &status) ||
        !tool().wholeNumber(args, "--size", 1, kMostPixelSize, &size, &status) ||
        !tool().size(args, "--image", kMostImageSide, &imageW, &imageH, &status) ||
        !tool().size(args, "--cell", kMostImageSide, &cellW, &cellH, &status) ||
        !tool().wholeNumber(args, "--first", 0, 0x10FFFF, &firstCode, &status))
        return status;
    if (args.has("--symbol") && !args.has("--source")) return tool().usageError("--symbol needs --source");
    if (args.has("--symbol") && !isCppIdentifier(args.get("--symbol")))
        return tool().usageError(
            "--symbol needs a C++ identifier, not a keyword or a name the source uses, got " +
            ge2d::quotedEscaped(args.get("--symbol")));
    if (cellW > imageW || cellH > imageH)
        return tool().usageError("--cell " + ge2d::quotedEscaped(args.get("--cell")) +
                                 " is larger than --image " + ge2d::quotedEscaped(args.get("--image")));
    const std::string fontPath = args.get("--font"), out = args.get("--out");
    const int first = static_cast<int>(firstCode);
    Face f;
    if (!f.open(fontPath)) return toolcommand::kFailed;
    FT_Set_Pixel_Sizes(f.face, 0, static_cast<FT_UInt>(size));
    const int ascender = static_cast<int>(f.face->size->metrics.ascender >> 6);
    const int descender = static_cast<int>(-(f.face->size->metrics.descender >> 6));
    const int baseline = (cellH - (ascender + descender)) / 2 + ascender;

    std::vector<unsigned char> rgba(static_cast<size_t>(imageW) * imageH * 4, 0);
    const int columns = imageW / cellW;
    for (int i = 0; i < columns; ++i) {
        const auto code = static_cast<uint32_t>(first + i);
        if (FT_Get_Char_Index(f.face, code) == 0 || FT_Load_Char(f.face, code, FT_LOAD_RENDER) != 0) continue;
        const FT_GlyphSlot slot = f.face->glyph;
        const int x = i * cellW + (cellW - static_cast<int>(slot->bitmap.width)) / 2;
        const int y = baseline - slot->bitmap_top;
        // Within its cell, and nothing on the image's outer rows and columns: texts read past
        // the grid sample them.
        blit(slot->bitmap, rgba, imageW, x, y, std::max(i * cellW, 1), 1,
             std::min((i + 1) * cellW, imageW - 1), std::min(cellH, imageH - 1));
    }
    std::string png;
    if (!pngFor(out, rgba, imageW, imageH, &png)) return 1;
    std::vector<std::pair<std::string, std::string>> outputs = {{out, png}};
    if (args.has("--source")) {
        const std::string symbol = args.get("--symbol", "gridImage");
        std::ostringstream src;
        src << "// Made by tools/bmfont from " << fontPath.substr(fontPath.rfind('/') + 1)
            << "; do not edit.\n"
            << "#include <cstddef>\n\nnamespace ge2d {\n\nnamespace {\nconst unsigned char kBytes[] = {";
        for (size_t i = 0; i < png.size(); ++i) {
            if (i % 24 == 0) src << "\n   ";
            src << " " << static_cast<int>(static_cast<unsigned char>(png[i])) << ",";
        }
        src << "\n};\n}  // namespace\n\nconst unsigned char* " << symbol << "() { return kBytes; }\nsize_t "
            << symbol << "Size() { return sizeof kBytes; }\n\n}  // namespace ge2d\n";
        outputs.emplace_back(args.get("--source"), src.str());
    }
    return writeOutputs(outputs) ? 0 : 1;
}

int checkTable(const Args& args) {
    int status = 0;
    if (!given(args, "check", {"--font", "--table"}, &status)) return status;
    const std::string fontPath = args.get("--font"), table = args.get("--table");
    std::string text, why;
    // A language table: far smaller than this.
    constexpr size_t kMostTableBytes = 16 << 20;
    if (!toolcommand::readFile(table, kMostTableBytes, &text, &why)) return tool().cannotRead(table, why);
    Face f;
    if (!f.open(fontPath)) return toolcommand::kFailed;
    std::set<uint32_t> missing;
    std::istringstream lines(text);
    std::string line;
    int lineNumber = 0, bad = 0;
    while (std::getline(lines, line)) {
        ++lineNumber;
        const size_t bar = line.find('|');
        const std::string value = bar == std::string::npos ? line : line.substr(bar + 1);
        std::vector<uint32_t> codes;
        if (!decodeUtf8(value, codes)) {
            tool().fail(ge2d::quotedEscaped(table) + " line " + std::to_string(lineNumber) +
                        " is not valid UTF-8");
            ++bad;
            continue;
        }
        for (uint32_t c : codes) {
            if (c < 32 || c == 0x7F) continue;
            if (FT_Get_Char_Index(f.face, c) == 0 && missing.insert(c).second) {
                char code[16];
                std::snprintf(code, sizeof code, "U+%04X", c);
                tool().fail(ge2d::quotedEscaped(table) + " line " + std::to_string(lineNumber) +
                            ": the face " + ge2d::quotedEscaped(fontPath) + " lacks " + code);
            }
        }
    }
    return missing.empty() && bad == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const toolcommand::Tool& bmfont = tool();
    const struct {
        const char* name;
        std::vector<toolcommand::Option> options;
        int (*run)(const Args&);
    } commands[] = {
        {"fnt",
         {{"--font", "F.ttf"},
          {"--size", "PX"},
          {"--chars", "TEXT"},
          {"--chars-file", "FILE"},
          {"--out", "DIR/NAME", toolcommand::Kind::Output}},
         makeFnt},
        {"grid",
         {{"--font", "F.ttf"},
          {"--size", "PX"},
          {"--cell", "WxH"},
          {"--first", "CODE"},
          {"--image", "WxH"},
          {"--out", "FILE.png", toolcommand::Kind::Output},
          {"--source", "FILE.cpp", toolcommand::Kind::Output},
          {"--symbol", "NAME"}},
         makeGrid},
        {"check", {{"--font", "F.ttf"}, {"--table", "FILE.csv"}}, checkTable},
    };
    std::vector<const char*> names;
    for (const auto& c : commands) names.push_back(c.name);
    size_t which = 0;
    int status = bmfont.command(argc, argv, names, &which);
    if (status != toolcommand::kGoOn) return status;
    Args args;
    status = bmfont.parse(argc, argv, 2, commands[which].options, {}, &args);
    return status != toolcommand::kGoOn ? status : commands[which].run(args);
}
