// Text costs against bare FreeType in the same run:
//  - filling a TrueType atlas (render, pack, upload) with printable ASCII and 500 common
//    Chinese characters at 24 px, against FT_Load_Char rendering the same characters
//    (goal: at most 1.3 times);
//  - a 40-character system-font bitmap, against FreeType rendering its glyphs (goal: at
//    most 1.3 times);
//  - laying out again a label of 100 characters the atlas already holds (goal: at most
//    1 % of a 16.7 ms frame, 167 us).
// Results and the ratios: bench/results/text.csv (bench/text.sh).

#include <benchmark/benchmark.h>

#include <GLES2/gl2.h>
#include <iconv.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdio>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "core/files/FileUtils.h"
#include "core/util/Configuration.h"
#include "core/util/Utf8.h"
#include "director/Director.h"
#include "platform/Device.h"
#include "platform/HeadlessGLContext.h"
#include "renderer/RenderState.h"
#include "renderer/Renderer.h"
#include "text/FontAtlas.h"
#include "text/FontAtlasCache.h"
#include "core/services/FontDefinition.h"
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

// Printable ASCII and the first 500 characters of GB2312's common level (0xB0A1 on).
std::u16string atlasText() {
    std::u16string text;
    for (char16_t c = u' '; c <= u'~'; ++c) text += c;
    iconv_t cd = iconv_open("UTF-16LE", "GB2312");
    int added = 0;
    for (int hi = 0xB0; hi <= 0xD7 && added < 500; ++hi) {
        for (int lo = 0xA1; lo <= 0xFE && added < 500; ++lo) {
            char in[2] = {static_cast<char>(hi), static_cast<char>(lo)};
            char out[4] = {};
            char* ip = in;
            char* op = out;
            size_t il = 2, ol = 4;
            if (iconv(cd, &ip, &il, &op, &ol) == static_cast<size_t>(-1) || ol != 2) continue;
            text += static_cast<char16_t>(static_cast<unsigned char>(out[0]) |
                                          (static_cast<unsigned char>(out[1]) << 8));
            ++added;
        }
    }
    iconv_close(cd);
    return text;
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

void BM_AtlasFill_FreeType(benchmark::State& state) {
    const std::vector<unsigned char> font = readFile(kWholeChineseFace);
    const std::u16string text = atlasText();
    FT_Library library;
    FT_Init_FreeType(&library);
    for (auto _ : state) {
        FT_Face face;
        if (FT_New_Memory_Face(library, font.data(), static_cast<FT_Long>(font.size()), 0, &face) != 0) {
            state.SkipWithError("cannot open system_cjk.ttc: build the assets first");
            break;
        }
        FT_Set_Char_Size(face, 24 * 64, 24 * 64, 72, 72);
        for (char16_t c : text) {
            FT_Load_Char(face, c, FT_LOAD_RENDER | FT_LOAD_NO_AUTOHINT);
            benchmark::DoNotOptimize(face->glyph->bitmap.buffer);
        }
        FT_Done_Face(face);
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
    const TTFConfig config(kWholeChineseFace, 24);
    // Keeps the file's bytes cached, as a running game does.
    FontFreeType* keep =
        FontFreeType::create(config.fontFilePath, 24, GlyphCollection::DYNAMIC, "", false, 0);
    if (!keep) {
        state.SkipWithError("cannot open system_cjk.ttc: build the assets first");
        return;
    }
    for (auto _ : state) {
        FontAtlas* atlas = FontAtlasCache::getFontAtlasTTF(config);
        atlas->prepareLetterDefinitions(text);
        glFinish();
        FontAtlasCache::releaseFontAtlas(atlas);
    }
    keep->release();
    state.counters["characters"] = static_cast<double>(text.size());
}

void BM_SystemText_FreeType(benchmark::State& state) {
    const std::vector<unsigned char> font = readFile(kStage + "arlrdbd.ttf");
    const std::vector<unsigned char> fallback = readFile(kWholeChineseFace);
    std::u16string text;
    utf8ToUtf16(kSystemText, text);
    FT_Library library;
    FT_Init_FreeType(&library);
    FT_Face face, cjk;
    if (FT_New_Memory_Face(library, font.data(), static_cast<FT_Long>(font.size()), 0, &face) != 0 ||
        FT_New_Memory_Face(library, fallback.data(), static_cast<FT_Long>(fallback.size()), 0, &cjk) != 0) {
        state.SkipWithError("cannot open the fonts: build the assets first");
        return;
    }
    FT_Set_Pixel_Sizes(face, 0, 24);
    FT_Set_Pixel_Sizes(cjk, 0, 24);
    for (auto _ : state) {
        for (char16_t c : text) {
            FT_Face f = FT_Get_Char_Index(face, c) ? face : cjk;
            FT_Load_Char(f, c, FT_LOAD_RENDER);
            benchmark::DoNotOptimize(f->glyph->bitmap.buffer);
        }
    }
    FT_Done_Face(face);
    FT_Done_Face(cjk);
    FT_Done_FreeType(library);
}

void BM_SystemText_Engine(benchmark::State& state) {
    if (!prepareContext()) {
        state.SkipWithError("no GL context");
        return;
    }
    FontDefinition def;
    def._fontName = "arlrdbd";
    def._fontSize = 24;
    for (auto _ : state) {
        int w = 0, h = 0;
        bool premultiplied = false;
        ByteBuffer bitmap = Device::getTextureDataForText(kSystemText, def, 0x11, w, h, premultiplied);
        if (bitmap.isNull()) {
            state.SkipWithError("no text bitmap: build the assets first");
            break;
        }
        benchmark::DoNotOptimize(bitmap.getBytes());
    }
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
        label->setString(flip ? a : b);
        flip = !flip;
        benchmark::DoNotOptimize(label->getContentSize());
    }
    label->release();
}

}  // namespace

BENCHMARK(BM_AtlasFill_FreeType)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AtlasFill_Engine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SystemText_FreeType)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SystemText_Engine)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Relayout_100Known)->Unit(benchmark::kMicrosecond);
