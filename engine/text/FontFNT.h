#pragma once
// Bitmap fonts: a ".fnt" control file (text or binary form) that places pre-drawn glyphs on
// one image. BMFontConfiguration parses it (one cached configuration per path); FontFNT
// turns it into an atlas and answers kerning.

#include <cstdint>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/base/Ref.h"
#include "core/math/Geometry.h"
#include "core/math/Vec2.h"
#include "text/Font.h"

namespace ge2d {

struct BMFontDef {
    uint32_t charID = 0;
    Rect rect;  // pixels of the image
    int16_t xOffset = 0;
    int16_t yOffset = 0;
    int16_t xAdvance = 0;
};

struct BMFontPadding {
    int left = 0, top = 0, right = 0, bottom = 0;
};

class BMFontConfiguration : public Ref {
public:
    static constexpr size_t kMaxLineLength = 511;

    // Autoreleased; null when the file is missing or gives no characters.
    static BMFontConfiguration* create(const std::string& fntFile);
    // The same from bytes in memory; `fntFile` names the file for the image path and logs.
    static BMFontConfiguration* createWithData(const unsigned char* data, size_t size,
                                               const std::string& fntFile);

    static uint32_t kerningKey(uint32_t first, uint32_t second) {
        return ((first & 0xFFFF) << 16) | (second & 0xFFFF);
    }

    // Definitions in the order the file gave them.
    const std::vector<BMFontDef>& getFontDefs() const { return _fontDefs; }
    const std::unordered_map<uint32_t, int>& getKerning() const { return _kerning; }
    const std::set<uint32_t>& getCharacterSet() const { return _characterSet; }
    int getCommonHeight() const { return _commonHeight; }
    const BMFontPadding& getPadding() const { return _padding; }
    const std::string& getAtlasName() const { return _atlasName; }

private:
    bool parse(const unsigned char* data, size_t size, const std::string& fntFile);
    bool parseText(const char* data, size_t size, const std::string& fntFile);
    bool parseBinary(const unsigned char* data, size_t size, const std::string& fntFile);
    void addDef(const BMFontDef& def);
    bool setImageName(const std::string& name, const std::string& fntFile);

    std::vector<BMFontDef> _fontDefs;
    std::unordered_map<uint32_t, size_t> _defIndex;
    int _commonHeight = 0;
    BMFontPadding _padding;
    std::string _atlasName;
    std::unordered_map<uint32_t, int> _kerning;
    std::set<uint32_t> _characterSet;
};

// The cached configuration of the path, parsed on first use; null on failure.
BMFontConfiguration* loadBMFontConfiguration(const std::string& fntFile);
// Releases every cached configuration; the next load parses again.
void purgeBMFontConfigurations();

class FontFNT : public Font {
public:
    // Autoreleased; null when the configuration or its image cannot be loaded.
    static FontFNT* create(const std::string& fntFilePath, const Vec2& imageOffset = Vec2::ZERO);
    static void purgeCachedData();

    ~FontFNT() override;
    FontAtlas* createFontAtlas() override;
    std::vector<int> getHorizontalKerningForTextUTF16(const std::u16string& text) const override;
    int getHorizontalKerningForChars(uint32_t first, uint32_t second) const;
    BMFontConfiguration* getConfiguration() const { return _configuration; }

private:
    FontFNT(BMFontConfiguration* configuration, const Vec2& imageOffset);
    BMFontConfiguration* _configuration = nullptr;
    Vec2 _imageOffset;
};

}  // namespace ge2d
