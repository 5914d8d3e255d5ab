// Text costs against FreeType used by hand in the same run (bench/text.sh judges them by their
// instructions, which callgrind counts; the times are shown beside them):
//  - filling a TrueType atlas (render, pack, upload) with printable ASCII and 500 common
//    Chinese characters at 24 px, against FT_Load_Char rendering the same characters
//    (goal: at most 1.3 times);
//  - the system font's bitmap (Device::getTextureDataForText) of a message at 24 px against
//    two FreeType users that draw the same bitmap (the bench checks that each draws the same
//    bytes as the engine), their faces opened as FreeType opens a file by itself (FT_New_Face
//    on the path), every character composited, premultiplied, into an RGBA bitmap: one that
//    renders each distinct glyph of the message again at every draw, and one that keeps them
//    in FreeType's own cache (FTC_Manager, FTC_SBitCache), so that a glyph drawn before is
//    rendered no more. Three messages (goal: at most 1.3 times each floor): a 40-character
//    line of Latin with two Chinese characters, a Chinese message of 17 characters drawn
//    again, and 100 distinct Chinese messages of 12 characters (1,200 characters in all),
//    each drawn once in turn: new text, every glyph new to the cache (the case runs one pass
//    of them unless TEXT_ITERATIONS says otherwise; a second pass would only hit the cache,
//    and measure text drawn again). A system-font case that makes a read call while it draws, on any side,
//    fails the run (the engine holds its face files in memory: text drawn again, or new text,
//    reads nothing). Under valgrind the read calls are not counted (valgrind's own calls would
//    be counted with them), and the case says so in its label; bench/text.sh takes the count
//    from the timed runs, outside valgrind;
//  - laying out again a label of 100 characters the atlas already holds (goal: at most
//    500,000 instructions, 1 % of a 16.7 ms frame, 167 us, at three instructions a
//    nanosecond, the rate of the tower build's two goals in bench/game_frame.cpp).
// TEXT_ITERATIONS=n runs each benchmark for n iterations exactly (bench/text.sh counts the
// instructions of two such runs). Results and the ratios: bench/results/text.csv.

#include <benchmark/benchmark.h>

#include <GLES2/gl2.h>
#include <iconv.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_CACHE_H
#include FT_MODULE_H
#include <valgrind/valgrind.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "core/files/FileUtils.h"
#include "core/services/FontDefinition.h"
#include "core/util/Configuration.h"
#include "core/util/Utf8.h"
#include "director/Director.h"
#include "platform/Device.h"
#include "platform/HeadlessGLContext.h"
#include "renderer/RenderState.h"
#include "renderer/Renderer.h"
#include "text/FontAtlas.h"
#include "text/FontAtlasCache.h"
#include "text/FontFreeType.h"
#include "text/Label.h"

namespace {

using namespace ge2d;

const std::string kStage = bench::stagedResources();
// The whole Chinese collection, loose beside the pack (the pack's Chinese face holds only the
// game's characters): the atlas benchmarks render 500 characters of it, and the system font
// falls back on it.
const std::string kLoose = std::string(GE_BENCH_BINARY_DIR) + "/bin/res/";
const std::string kWholeChineseFace = kLoose + "system_cjk.ttc";
const char* const kSystemText = "Wave 12 cleared: 340 coins, 3 stars, 中文";  // 40 characters
const char* const kChineseText = "第十二波已清除：获得三百四十枚金币";        // 17 characters
// Drawn first by every system-font case, so that the faces are open before the count of read
// calls starts; its characters are in none of the messages.
const char* const kOpeningText = "Kolva 龘";
constexpr int kPixels = 24;
constexpr int kDistinctMessages = 100;
constexpr int kDistinctLength = 12;

bool prepareContext() {
    static bool searched = false;
    if (!bench::headlessRenderer(256, 256, false, false)) return false;
    if (!searched) {
        searched = true;
        FileUtils::getInstance()->addSearchPath(kStage);
        FileUtils::getInstance()->addSearchPath(kLoose);
    }
    return true;
}

// TEXT_ITERATIONS, when set, fixes every benchmark's iterations.
long long givenIterations() {
    const char* text = std::getenv("TEXT_ITERATIONS");
    const long long n = text ? std::atoll(text) : 0;
    return n > 0 ? n : 0;
}

void fixedIterations(benchmark::internal::Benchmark* b) {
    if (givenIterations() > 0) b->Iterations(givenIterations());
}

// The 100 messages are drawn once each, new text, unless TEXT_ITERATIONS says otherwise.
void onePass(benchmark::internal::Benchmark* b) {
    b->Iterations(givenIterations() > 0 ? givenIterations() : kDistinctMessages);
}

// The first `count` characters of GB2312's common level (0xB0A1 on), from the `skip`th.
std::u16string gb2312Common(int skip, int count) {
    std::u16string text;
    iconv_t cd = iconv_open("UTF-16LE", "GB2312");
    int seen = 0;
    for (int hi = 0xB0; hi <= 0xD7 && static_cast<int>(text.size()) < count; ++hi) {
        for (int lo = 0xA1; lo <= 0xFE && static_cast<int>(text.size()) < count; ++lo) {
            char in[2] = {static_cast<char>(hi), static_cast<char>(lo)};
            char out[4] = {};
            char* ip = in;
            char* op = out;
            size_t il = 2, ol = 4;
            if (iconv(cd, &ip, &il, &op, &ol) == static_cast<size_t>(-1) || ol != 2) continue;
            if (seen++ < skip) continue;
            text += static_cast<char16_t>(static_cast<unsigned char>(out[0]) |
                                          (static_cast<unsigned char>(out[1]) << 8));
        }
    }
    iconv_close(cd);
    return text;
}

// Printable ASCII and the first 500 characters of GB2312's common level.
std::u16string atlasText() {
    std::u16string text;
    for (char16_t c = u' '; c <= u'~'; ++c) text += c;
    return text + gb2312Common(0, 500);
}

std::vector<unsigned char> readFile(const std::string& path) {
    std::vector<unsigned char> bytes;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        unsigned char buf[65536];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.insert(bytes.end(), buf, buf + n);
        std::fclose(f);
    }
    return bytes;
}

// The read calls this thread has made so far (/proc/thread-self/io); a look makes a few.
long long readCallsOfThisThread() {
    std::ifstream io("/proc/thread-self/io");
    std::string key;
    long long value = 0;
    while (io >> key >> value) {
        if (key == "syscr:") return value;
    }
    return -1;
}

// Counts the read calls made between start() and stop(), less those of the looks.
class ReadCalls {
public:
    // False when the count cannot see a read call: one made here must count as one, or a
    // count of 0 would prove nothing. Not to be used under valgrind (countedHere).
    bool start() {
        const long long first = readCallsOfThisThread();
        const long long second = readCallsOfThisThread();
        _look = second - first;
        char byte = 0;
        std::FILE* known = std::fopen("/proc/self/stat", "rb");
        const bool read = known && std::fread(&byte, 1, 1, known) == 1;
        if (known) std::fclose(known);
        const long long third = readCallsOfThisThread();
        if (first < 0 || !read || third - second - _look != 1) return false;
        _start = readCallsOfThisThread();
        return true;
    }
    long long stop() const { return readCallsOfThisThread() - _start - _look; }

    // Whether read calls are counted in this process: not under valgrind, whose own calls on
    // the thread (its reads of /proc, of a library's symbols) would be counted with the
    // program's.
    static bool countedHere() { return RUNNING_ON_VALGRIND == 0; }

private:
    long long _look = 0, _start = 0;
};

// ---- The atlas ----

// Out of line, so that callgrind can count them alone (--toggle-collect).
__attribute__((noinline)) void floorAtlasFill(FT_Library library, const std::vector<unsigned char>& font,
                                              const std::u16string& text, bool& failed) {
    FT_Face face;
    if (FT_New_Memory_Face(library, font.data(), static_cast<FT_Long>(font.size()), 0, &face) != 0) {
        failed = true;
        return;
    }
    FT_Set_Char_Size(face, kPixels * 64, kPixels * 64, 72, 72);
    for (char16_t c : text) {
        FT_Load_Char(face, c, FT_LOAD_RENDER | FT_LOAD_NO_AUTOHINT);
        benchmark::DoNotOptimize(face->glyph->bitmap.buffer);
    }
    FT_Done_Face(face);
}

__attribute__((noinline)) void engineAtlasFill(const TTFConfig& config, const std::u16string& text) {
    FontAtlas* atlas = FontAtlasCache::getFontAtlasTTF(config);
    atlas->prepareLetterDefinitions(text);
    glFinish();
    FontAtlasCache::releaseFontAtlas(atlas);
}

void BM_AtlasFill_FreeType(benchmark::State& state) {
    const std::vector<unsigned char> font = readFile(kWholeChineseFace);
    const std::u16string text = atlasText();
    FT_Library library;
    FT_Init_FreeType(&library);
    bool failed = false;
    for (auto _ : state) {
        floorAtlasFill(library, font, text, failed);
        if (failed) {
            state.SkipWithError("cannot open system_cjk.ttc: build the assets first");
            break;
        }
    }
    FT_Done_FreeType(library);
    state.counters["characters"] = static_cast<double>(text.size());
}

void BM_AtlasFill_Engine(benchmark::State& state) {
    if (!prepareContext()) {
        state.SkipWithError("no GL context");
        return;
    }
    const std::u16string text = atlasText();
    const TTFConfig config(kWholeChineseFace, kPixels);
    // Keeps the file's bytes cached, as a running game does.
    FontFreeType* keep =
        FontFreeType::create(config.fontFilePath, kPixels, GlyphCollection::DYNAMIC, "", false, 0);
    if (!keep) {
        state.SkipWithError("cannot open system_cjk.ttc: build the assets first");
        return;
    }
    for (auto _ : state) engineAtlasFill(config, text);
    keep->release();
    state.counters["characters"] = static_cast<double>(text.size());
}

// ---- The system font ----

enum class Messages { Latin40, ChineseAgain, Chinese100 };

// Characters of the Basic Multilingual Plane as UTF-8.
std::string bmpToUtf8(const std::u16string& text) {
    std::string out;
    for (const char16_t c : text) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// The messages a case draws in turn, as UTF-8.
std::vector<std::string> messages(Messages which) {
    switch (which) {
        case Messages::Latin40:
            return {kSystemText};
        case Messages::ChineseAgain:
            return {kChineseText};
        case Messages::Chinese100:
            break;
    }
    // 1,200 distinct characters of the common level, twelve a message (none of the others'
    // messages' own: those come first in the level only by chance, so they are skipped).
    const std::u16string pool = gb2312Common(0, 3755);
    std::u16string taken;
    utf8ToUtf16(std::string(kChineseText) + kSystemText + kOpeningText, taken);
    std::vector<std::string> out;
    std::u16string message;
    for (char16_t c : pool) {
        if (taken.find(c) != std::u16string::npos) continue;
        message += c;
        if (message.size() < kDistinctLength) continue;
        out.push_back(bmpToUtf8(message));
        message.clear();
        if (out.size() == kDistinctMessages) break;
    }
    return out;
}

FontDefinition systemFontDefinition() {
    FontDefinition def;
    def._fontName = "arlrdbd";
    def._fontSize = kPixels;
    def._fontFillColor = Color3B(255, 200, 0);
    def._fontAlpha = 230;
    return def;
}

struct TextBitmap {
    ByteBuffer bytes;
    int width = 0, height = 0;
};

__attribute__((noinline)) TextBitmap engineTextDraw(const std::string& message, const FontDefinition& def) {
    TextBitmap b;
    bool premultiplied = false;
    b.bytes = Device::getTextureDataForText(message.c_str(), def, 0x11, b.width, b.height, premultiplied);
    return b;
}

// The text's colour and alpha, as both FreeType floors composite with it.
struct Ink {
    explicit Ink(const FontDefinition& def)
        : r(def._fontFillColor.r), g(def._fontFillColor.g), b(def._fontFillColor.b), a(def._fontAlpha) {}
    unsigned r, g, b, a;
};

// One glyph's coverage (`rows` rows of `width` bytes, `pitch` apart) composited source-over,
// premultiplied, into the RGBA bitmap with its top left at (x0, y0), clipped to the bitmap.
inline void blendGlyph(const Ink& ink, const unsigned char* coverage, long rows, long width, long pitch,
                       long x0, long y0, unsigned char* rgba, const TextBitmap& b) {
    for (long row = 0; row < rows; ++row) {
        const long y = y0 + row;
        if (y < 0 || y >= b.height) continue;
        for (long col = 0; col < width; ++col) {
            const long x = x0 + col;
            const unsigned cover = coverage[row * pitch + col];
            if (cover == 0 || x < 0 || x >= b.width) continue;
            const unsigned alpha = ink.a * cover / 255, keep = 255 - alpha;
            unsigned char* px = rgba + (static_cast<size_t>(y) * b.width + x) * 4;
            px[0] = static_cast<unsigned char>(ink.r * alpha / 255 + px[0] * keep / 255);
            px[1] = static_cast<unsigned char>(ink.g * alpha / 255 + px[1] * keep / 255);
            px[2] = static_cast<unsigned char>(ink.b * alpha / 255 + px[2] * keep / 255);
            px[3] = static_cast<unsigned char>(alpha + px[3] * keep / 255);
        }
    }
}

// A FreeType user that keeps no glyph between draws drawing the system font's bitmap of a
// one-line message: the Latin face, else the Chinese collection, each opened as FreeType opens
// a file (FT_New_Face: the file mapped), each distinct glyph rendered once a draw (so again at
// every draw) into one block of coverage, every character composited (source-over,
// premultiplied) into an RGBA bitmap the size of the line.
class CarefulFreeType {
public:
    bool open(const std::string& latin, const std::string& chinese) {
        if (FT_Init_FreeType(&_library) != 0) return false;
        if (FT_New_Face(_library, latin.c_str(), 0, &_latin) != 0 ||
            FT_New_Face(_library, chinese.c_str(), 0, &_chinese) != 0)
            return false;
        FT_Set_Char_Size(_latin, kPixels * 64, kPixels * 64, 72, 72);
        FT_Set_Char_Size(_chinese, kPixels * 64, kPixels * 64, 72, 72);
        return true;
    }
    ~CarefulFreeType() {
        if (_library) FT_Done_FreeType(_library);
    }

    TextBitmap draw(const std::u32string& text, const FontDefinition& def) {
        _glyphs.clear();
        _coverage.clear();
        _placed.clear();
        long pen26 = 0;
        for (const char32_t c : text) {
            size_t g = 0;
            while (g < _glyphs.size() && _glyphs[g].code != c) ++g;
            if (g == _glyphs.size()) render(c);
            _placed.push_back({g, pen26});
            pen26 += _glyphs[g].advance;
        }
        const FT_Size_Metrics& metrics = _latin->size->metrics;
        const long ascender = (metrics.ascender + 63) >> 6;
        TextBitmap b;
        b.width = static_cast<int>((pen26 + 63) >> 6);
        b.height = static_cast<int>((metrics.height + 63) >> 6);
        auto* rgba = static_cast<unsigned char*>(std::calloc(static_cast<size_t>(b.width) * b.height, 4));
        const Ink ink(def);
        for (const Placed& p : _placed) {
            const Glyph& glyph = _glyphs[p.glyph];
            const long x0 = (p.pen26 >> 6) + glyph.left, y0 = ascender - glyph.top;
            blendGlyph(ink, _coverage.data() + glyph.at, glyph.rows, glyph.width, glyph.width, x0, y0, rgba,
                       b);
        }
        b.bytes.fastSet(rgba, static_cast<int64_t>(b.width) * b.height * 4);
        return b;
    }

private:
    struct Glyph {
        char32_t code;
        long advance;  // 26.6
        long left, top, width, rows;
        size_t at;  // its coverage in _coverage
    };
    struct Placed {
        size_t glyph;
        long pen26;
    };

    void render(char32_t c) {
        FT_UInt index = FT_Get_Char_Index(_latin, c);
        FT_Face face = _latin;
        if (index == 0) {
            const FT_UInt other = FT_Get_Char_Index(_chinese, c);
            if (other != 0) face = _chinese, index = other;
        }
        Glyph glyph{c, 0, 0, 0, 0, 0, _coverage.size()};
        if (FT_Load_Glyph(face, index, FT_LOAD_RENDER) == 0) {
            const FT_GlyphSlot slot = face->glyph;
            const FT_Bitmap& bitmap = slot->bitmap;
            glyph.advance = slot->advance.x;
            glyph.left = slot->bitmap_left;
            glyph.top = slot->bitmap_top;
            if (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY) {
                glyph.width = bitmap.width;
                glyph.rows = bitmap.rows;
                for (unsigned row = 0; row < bitmap.rows; ++row) {
                    const unsigned char* src = bitmap.buffer + static_cast<long>(row) * bitmap.pitch;
                    _coverage.insert(_coverage.end(), src, src + bitmap.width);
                }
            }
        }
        _glyphs.push_back(glyph);
    }

    FT_Library _library = nullptr;
    FT_Face _latin = nullptr, _chinese = nullptr;
    std::vector<Glyph> _glyphs;
    std::vector<unsigned char> _coverage;
    std::vector<Placed> _placed;
};

__attribute__((noinline)) TextBitmap floorTextDraw(CarefulFreeType& freetype, const std::u32string& message,
                                                   const FontDefinition& def) {
    return freetype.draw(message, def);
}

// A FreeType user with FreeType's own cache drawing the same bitmap: the faces through an
// FTC_Manager (each opened as FreeType opens a file by itself), the characters' glyphs through
// an FTC_CMapCache and their images through an FTC_SBitCache, so that a glyph drawn before is
// rendered no more; the cache has room for every glyph a case draws (1,200 Chinese ones at
// 24 px take well under a megabyte), so none is dropped and rendered again.
//
// The library's memory is this class's own: FreeType 2.12's FTC_Manager_New takes the manager
// unzeroed (FT_QNEW) and leaves its count of the cache's weight as it found the block. Where
// the block held an earlier user's bytes (as under callgrind after another case had freed its
// memory), the count started past the cache's bound: every new node flushed the cache, glyphs
// a draw had placed among them, and the bitmap was not the engine's. The blocks FreeType takes
// while the manager and its caches are made are handed out zeroed; later ones as malloc gives
// them, as FreeType by itself does.
class CachedFreeType {
public:
    bool open(const std::string& latin, const std::string& chinese) {
        _paths[0] = latin;
        _paths[1] = chinese;
        if (FT_New_Library(&_memory, &_library) != 0) return false;
        FT_Add_Default_Modules(_library);
        FT_Set_Default_Properties(_library);
        _zeroed = true;
        const bool made =
            FTC_Manager_New(_library, 2, 2, kCacheBytes, requestFace, nullptr, &_manager) == 0 &&
            FTC_CMapCache_New(_manager, &_cmaps) == 0 && FTC_SBitCache_New(_manager, &_sbits) == 0;
        _zeroed = false;
        if (!made) return false;
        FTC_ScalerRec scaler{faceId(0), kPixels, kPixels, 1, 0, 0};
        FT_Size size = nullptr;
        if (FTC_Manager_LookupSize(_manager, &scaler, &size) != 0) return false;
        _ascender = (size->metrics.ascender + 63) >> 6;
        _height = (size->metrics.height + 63) >> 6;
        return true;
    }
    ~CachedFreeType() {
        if (_manager) FTC_Manager_Done(_manager);
        if (_library) FT_Done_Library(_library);  // not FT_Done_FreeType: the memory is ours
    }
    CachedFreeType() = default;
    CachedFreeType(const CachedFreeType&) = delete;
    CachedFreeType& operator=(const CachedFreeType&) = delete;

    TextBitmap draw(const std::u32string& text, const FontDefinition& def) {
        _placed.clear();
        long pen = 0;
        for (const char32_t c : text) {
            int face = 0;
            FT_UInt index = FTC_CMapCache_Lookup(_cmaps, faceId(0), -1, c);
            if (index == 0) {
                const FT_UInt other = FTC_CMapCache_Lookup(_cmaps, faceId(1), -1, c);
                if (other != 0) face = 1, index = other;
            }
            FTC_ImageTypeRec type{faceId(face), kPixels, kPixels, FT_LOAD_RENDER};
            FTC_SBit sbit = nullptr;
            if (FTC_SBitCache_Lookup(_sbits, &type, index, &sbit, nullptr) != 0) sbit = nullptr;
            _placed.push_back({sbit, pen});
            if (sbit) pen += sbit->xadvance;
        }
        TextBitmap b;
        b.width = static_cast<int>(pen);
        b.height = static_cast<int>(_height);
        auto* rgba = static_cast<unsigned char*>(std::calloc(static_cast<size_t>(b.width) * b.height, 4));
        const Ink ink(def);
        for (const Placed& p : _placed) {
            if (!p.sbit || !p.sbit->buffer || p.sbit->format != FT_PIXEL_MODE_GRAY) continue;
            const FTC_SBitRec& glyph = *p.sbit;
            const long x0 = p.pen + glyph.left, y0 = _ascender - glyph.top;
            blendGlyph(ink, glyph.buffer, glyph.height, glyph.width, glyph.pitch, x0, y0, rgba, b);
        }
        b.bytes.fastSet(rgba, static_cast<int64_t>(b.width) * b.height * 4);
        return b;
    }

private:
    static constexpr FT_ULong kCacheBytes = 8 * 1024 * 1024;
    struct Placed {
        FTC_SBit sbit;  // the cache's, not dropped while a draw lasts (the cache has room)
        long pen;       // pixels
    };

    static FT_Error requestFace(FTC_FaceID id, FT_Library library, FT_Pointer, FT_Face* face) {
        return FT_New_Face(library, static_cast<const std::string*>(id)->c_str(), 0, face);
    }
    FTC_FaceID faceId(int face) { return &_paths[face]; }

    static void* allocate(FT_Memory memory, long size) {
        const bool zeroed = *static_cast<const bool*>(memory->user);
        return zeroed ? std::calloc(1, static_cast<size_t>(size)) : std::malloc(static_cast<size_t>(size));
    }
    static void* reallocate(FT_Memory, long, long size, void* block) {
        return std::realloc(block, static_cast<size_t>(size));
    }
    static void release(FT_Memory, void* block) { std::free(block); }

    bool _zeroed = false;
    FT_MemoryRec_ _memory{&_zeroed, allocate, release, reallocate};
    std::string _paths[2];
    FT_Library _library = nullptr;
    FTC_Manager _manager = nullptr;
    FTC_CMapCache _cmaps = nullptr;
    FTC_SBitCache _sbits = nullptr;
    long _ascender = 0, _height = 0;
    std::vector<Placed> _placed;
};

__attribute__((noinline)) TextBitmap cachedTextDraw(CachedFreeType& freetype, const std::u32string& message,
                                                    const FontDefinition& def) {
    return freetype.draw(message, def);
}

std::u32string utf32(const std::string& utf8) {
    std::u32string out(utf8.size() + 1, U'\0');
    const auto* source = reinterpret_cast<const uint8_t*>(utf8.data());
    char32_t* target = out.data();
    convertUtf8ToUtf32(&source, source + utf8.size(), &target, out.data() + out.size(),
                       ConversionMode::REPLACING);
    out.resize(static_cast<size_t>(target - out.data()));
    return out;
}

bool sameBitmap(const TextBitmap& a, const TextBitmap& b) {
    return a.width == b.width && a.height == b.height && !a.bytes.isNull() && !b.bytes.isNull() &&
           a.bytes.getSize() == b.bytes.getSize() &&
           std::memcmp(a.bytes.getBytes(), b.bytes.getBytes(), static_cast<size_t>(a.bytes.getSize())) == 0;
}

// The read calls of the loop: none may be made.
void noteReadCalls(benchmark::State& state, long long calls) {
    state.counters["read_calls"] = static_cast<double>(calls);
    if (calls != 0)
        state.SkipWithError(("the draws made " + std::to_string(calls) + " read calls, not 0").c_str());
}

// Runs a case's loop counting its read calls where they can be counted (ReadCalls::countedHere);
// under valgrind the loop runs uncounted and its label says so.
template <typename Loop>
void loopCountingReads(benchmark::State& state, const Loop& loop) {
    if (!ReadCalls::countedHere()) {
        state.SetLabel("read calls not counted under valgrind");
        loop();
        return;
    }
    ReadCalls reads;
    if (!reads.start()) {
        state.SkipWithError("read calls cannot be counted here (/proc/thread-self/io)");
        return;
    }
    loop();
    noteReadCalls(state, reads.stop());
}

template <typename Floor>
void systemTextFloor(benchmark::State& state, Messages which,
                     TextBitmap (*draw)(Floor&, const std::u32string&, const FontDefinition&)) {
    if (!prepareContext()) {
        state.SkipWithError("no GL context");
        return;
    }
    Floor freetype;
    if (!freetype.open(kStage + "arlrdbd.ttf", kWholeChineseFace)) {
        state.SkipWithError("cannot open the fonts: build the assets first");
        return;
    }
    const FontDefinition def = systemFontDefinition();
    std::vector<std::u32string> texts;
    for (const std::string& message : messages(which)) texts.push_back(utf32(message));
    // The floor draws what the engine draws: the same bytes.
    for (const std::string& message : {std::string(kOpeningText), messages(which).front()}) {
        if (!sameBitmap(draw(freetype, utf32(message), def), engineTextDraw(message, def))) {
            state.SkipWithError(("the floor's bitmap of \"" + message + "\" is not the engine's").c_str());
            return;
        }
    }
    loopCountingReads(state, [&] {
        size_t next = 0;
        for (auto _ : state) {
            const TextBitmap b = draw(freetype, texts[next], def);
            benchmark::DoNotOptimize(b.bytes.getBytes());
            next = next + 1 == texts.size() ? 0 : next + 1;
        }
    });
}

void BM_SystemText_FreeType(benchmark::State& state, Messages which) {
    systemTextFloor<CarefulFreeType>(state, which, floorTextDraw);
}

void BM_SystemText_CachedFreeType(benchmark::State& state, Messages which) {
    systemTextFloor<CachedFreeType>(state, which, cachedTextDraw);
}

void BM_SystemText_Engine(benchmark::State& state, Messages which) {
    if (!prepareContext()) {
        state.SkipWithError("no GL context");
        return;
    }
    const FontDefinition def = systemFontDefinition();
    const std::vector<std::string> texts = messages(which);
    if (engineTextDraw(kOpeningText, def).bytes.isNull()) {
        state.SkipWithError("no text bitmap: build the assets first");
        return;
    }
    loopCountingReads(state, [&] {
        size_t next = 0;
        for (auto _ : state) {
            const TextBitmap b = engineTextDraw(texts[next], def);
            if (b.bytes.isNull()) {
                state.SkipWithError("no text bitmap");
                break;
            }
            benchmark::DoNotOptimize(b.bytes.getBytes());
            next = next + 1 == texts.size() ? 0 : next + 1;
        }
    });
    state.counters["messages"] = static_cast<double>(texts.size());
}

// Out of line, so that callgrind can count it alone (--toggle-collect).
__attribute__((noinline)) void relayout(Label* label, const std::string& text) {
    label->setString(text);
    benchmark::DoNotOptimize(label->getContentSize());
}

void BM_Relayout_100Known(benchmark::State& state) {
    if (!prepareContext()) {
        state.SkipWithError("no GL context");
        return;
    }
    std::string a, b;
    for (int i = 0; i < 100; ++i) {
        a += static_cast<char>('a' + i % 26);
        b += static_cast<char>('A' + i % 26);
        if (i % 7 == 6) a.back() = ' ', b.back() = ' ';
    }
    Label* label = Label::createWithTTF(a + b, kStage + "arlrdbd.ttf", 24, Size(500, 0));
    if (!label) {
        state.SkipWithError("cannot open arlrdbd.ttf: build the assets first");
        return;
    }
    label->retain();
    label->getContentSize();  // every character rendered once
    bool flip = false;
    for (auto _ : state) {
        relayout(label, flip ? a : b);
        flip = !flip;
    }
    label->release();
}

}  // namespace

BENCHMARK(BM_AtlasFill_FreeType)->Unit(benchmark::kMillisecond)->Apply(fixedIterations);
BENCHMARK(BM_AtlasFill_Engine)->Unit(benchmark::kMillisecond)->Apply(fixedIterations);
BENCHMARK_CAPTURE(BM_SystemText_FreeType, latin40, Messages::Latin40)
    ->Unit(benchmark::kMicrosecond)
    ->Apply(fixedIterations);
BENCHMARK_CAPTURE(BM_SystemText_CachedFreeType, latin40, Messages::Latin40)
    ->Unit(benchmark::kMicrosecond)
    ->Apply(fixedIterations);
BENCHMARK_CAPTURE(BM_SystemText_Engine, latin40, Messages::Latin40)
    ->Unit(benchmark::kMicrosecond)
    ->Apply(fixedIterations);
BENCHMARK_CAPTURE(BM_SystemText_FreeType, chinese_again, Messages::ChineseAgain)
    ->Unit(benchmark::kMicrosecond)
    ->Apply(fixedIterations);
BENCHMARK_CAPTURE(BM_SystemText_CachedFreeType, chinese_again, Messages::ChineseAgain)
    ->Unit(benchmark::kMicrosecond)
    ->Apply(fixedIterations);
BENCHMARK_CAPTURE(BM_SystemText_Engine, chinese_again, Messages::ChineseAgain)
    ->Unit(benchmark::kMicrosecond)
    ->Apply(fixedIterations);
BENCHMARK_CAPTURE(BM_SystemText_FreeType, chinese_100, Messages::Chinese100)
    ->Unit(benchmark::kMicrosecond)
    ->Apply(onePass);
BENCHMARK_CAPTURE(BM_SystemText_CachedFreeType, chinese_100, Messages::Chinese100)
    ->Unit(benchmark::kMicrosecond)
    ->Apply(onePass);
BENCHMARK_CAPTURE(BM_SystemText_Engine, chinese_100, Messages::Chinese100)
    ->Unit(benchmark::kMicrosecond)
    ->Apply(onePass);
BENCHMARK(BM_Relayout_100Known)->Unit(benchmark::kMicrosecond)->Apply(fixedIterations);
