#pragma once
// Shared helpers of the text suites: the GL fixture of the sprite suites with the font
// caches emptied after each test, the fonts the build makes, a label on a fake atlas
// whose letters have round sizes, and a writer of binary ".fnt" files.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/scene/sprites/SpriteTestSupport.h"
#include "text/FontAtlas.h"
#include "text/FontAtlasCache.h"
#include "text/FontFNT.h"
#include "text/FontFreeType.h"
#include "text/Label.h"

namespace ge2d::test {

// A font file the build makes (the game's fonts in the staging folder, the test bitmap
// font in test-fonts/); the test fails naming it when it is missing.
inline std::string builtFile(const std::string& relative) {
    const std::string path = std::string(GE_BINARY_DIR) + "/" + relative;
    EXPECT_TRUE(std::filesystem::exists(path)) << "missing " << path << ": build the 'assets' target first";
    return path;
}
inline std::string gameFont(const std::string& name) {
    return builtFile("res-stage/" + name);
}

class TextGLTest : public SpriteGLTest {
protected:
    void TearDown() override {
        SpriteGLTest::TearDown();
        director->setContentScaleFactor(1.0f);
        FontFNT::purgeCachedData();
    }
};

// Letter sizes of the fake font, in pixels: Latin letters 10 wide, the space only an
// advance, the two CJK characters 20 wide; lines 20 high. Nothing else is defined.
struct FakeFont {
    static constexpr float kLetter = 10, kCJK = 20, kLine = 20;
};

// A character-map label whose atlas is rewritten as the fake font at the director's scale.
inline Label* fakeFontLabel(Texture2D* texture) {
    Label* label = Label::createWithCharMapTexture(texture, 16, 16, 0);
    if (!label) return nullptr;
    FontAtlas* atlas = label->getFontAtlas();
    const float s = Director::getInstance()->getContentScaleFactor();
    auto define = [&](char16_t c, float width, int advance) {
        FontLetterDefinition def;
        def.width = width / s;
        def.height = width > 0 ? FakeFont::kLine / s : 0;
        def.xAdvance = advance;
        def.validDefinition = true;
        atlas->addLetterDefinition(c, def);
    };
    for (char16_t c = u'a'; c <= u'z'; ++c) define(c, FakeFont::kLetter, static_cast<int>(FakeFont::kLetter));
    define(u' ', 0, static_cast<int>(FakeFont::kLetter));
    define(u'\u4e2d', FakeFont::kCJK, static_cast<int>(FakeFont::kCJK));
    define(u'\u6587', FakeFont::kCJK, static_cast<int>(FakeFont::kCJK));
    FontLetterDefinition none;
    atlas->addLetterDefinition(0, none);  // the cell of character 0: not a letter here
    label->setLineHeight(FakeFont::kLine);
    return label;
}

// Binary ".fnt" files: "BMF", a version byte, then blocks of type, 32-bit size and data.
class BinaryFnt {
public:
    BinaryFnt() : _bytes{'B', 'M', 'F', 3} {}
    BinaryFnt& block(uint8_t type, const std::vector<uint8_t>& data) {
        _bytes.push_back(type);
        put32(_bytes, static_cast<uint32_t>(data.size()));
        _bytes.insert(_bytes.end(), data.begin(), data.end());
        return *this;
    }
    BinaryFnt& info(uint8_t top, uint8_t right, uint8_t bottom, uint8_t left) {
        std::vector<uint8_t> d(14, 0);
        d[7] = top, d[8] = right, d[9] = bottom, d[10] = left;
        return block(1, d);
    }
    BinaryFnt& common(uint16_t lineHeight) {
        std::vector<uint8_t> d(15, 0);
        put16(d, 0, lineHeight);
        return block(2, d);
    }
    BinaryFnt& page(const std::string& file) {
        std::vector<uint8_t> d(file.begin(), file.end());
        d.push_back(0);
        return block(3, d);
    }
    struct Char {
        uint32_t id;
        uint16_t x, y, w, h;
        int16_t xo, yo, xa;
    };
    BinaryFnt& chars(const std::vector<Char>& list) {
        std::vector<uint8_t> d;
        for (const Char& c : list) {
            put32(d, c.id);
            for (uint16_t v : {c.x, c.y, c.w, c.h}) put16(d, d.size(), v);
            for (int16_t v : {c.xo, c.yo, c.xa}) put16(d, d.size(), static_cast<uint16_t>(v));
            d.push_back(0), d.push_back(15);
        }
        return block(4, d);
    }
    struct Pair {
        uint32_t first, second;
        int16_t amount;
    };
    BinaryFnt& kernings(const std::vector<Pair>& list) {
        std::vector<uint8_t> d;
        for (const Pair& p : list) {
            put32(d, p.first);
            put32(d, p.second);
            put16(d, d.size(), static_cast<uint16_t>(p.amount));
        }
        return block(5, d);
    }
    const std::vector<uint8_t>& bytes() const { return _bytes; }
    // The first n bytes: a file cut short.
    std::vector<uint8_t> truncated(size_t n) const {
        return std::vector<uint8_t>(_bytes.begin(), _bytes.begin() + std::min(n, _bytes.size()));
    }
    static void write(const std::string& path, const std::vector<uint8_t>& bytes) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

private:
    static void put32(std::vector<uint8_t>& d, uint32_t v) {
        for (int i = 0; i < 4; ++i) d.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    static void put16(std::vector<uint8_t>& d, size_t at, uint16_t v) {
        if (d.size() < at + 2) d.resize(at + 2);
        d[at] = static_cast<uint8_t>(v), d[at + 1] = static_cast<uint8_t>(v >> 8);
    }
    std::vector<uint8_t> _bytes;
};

}  // namespace ge2d::test
