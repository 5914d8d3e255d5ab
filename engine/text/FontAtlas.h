#pragma once
// FontAtlas: the glyph pages of one font at one size and style, and the placement of each
// character on them. Bitmap fonts and character maps fill it once; a TrueType atlas grows
// as labels ask for new characters, opening a new page when the current one is full.

#include <iconv.h>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/base/Ref.h"

namespace ge2d {

class Font;
class FontFreeType;
class Texture2D;

struct FontLetterDefinition {
    float U = 0.0f;  // top-left on the page, points
    float V = 0.0f;
    float width = 0.0f;  // points
    float height = 0.0f;
    float offsetX = 0.0f;  // pen to the glyph's top-left; Y downward from the line top
    float offsetY = 0.0f;
    int textureID = 0;
    bool validDefinition = false;
    int xAdvance = 0;  // pixels
};

class FontAtlas : public Ref {
public:
    static constexpr int kPageSize = 512;

    explicit FontAtlas(Font& font);
    ~FontAtlas() override;
    FontAtlas(const FontAtlas&) = delete;
    FontAtlas& operator=(const FontAtlas&) = delete;

    void addLetterDefinition(char16_t character, const FontLetterDefinition& definition);
    // Copies the definition out; its valid flag, false when the character has none.
    bool getLetterDefinitionForChar(char16_t character, FontLetterDefinition& definition) const;
    const std::unordered_map<char16_t, FontLetterDefinition>& getLetterDefinitions() const {
        return _letterDefinitions;
    }

    // Renders the characters of the text the atlas does not hold yet (TrueType only);
    // false when there was nothing to add.
    bool prepareLetterDefinitions(const std::u16string& utf16Text);

    // Retains the texture under the page ID (a page already there is released).
    void addTexture(Texture2D* texture, int64_t pageID);
    Texture2D* getTexture(int64_t pageID) const;
    const std::unordered_map<int64_t, Texture2D*>& getTextures() const { return _atlasTextures; }
    void releaseTextures();

    float getLineHeight() const { return _lineHeight; }
    void setLineHeight(float lineHeight) { _lineHeight = lineHeight; }
    Font* getFont() const { return _font; }
    int getCurrentPage() const { return _currentPage; }
    // Filtering of pages opened from now on.
    void setAntiAliasTexParameters() { _antialiasEnabled = true; }
    void setAliasTexParameters() { _antialiasEnabled = false; }

private:
    // Characters of the text without a definition yet, each with the code the face wants.
    void findNewCharacters(const std::u16string& text, std::vector<std::pair<char16_t, uint32_t>>& out);
    void convertToGb2312Codes(const std::u16string& text, std::vector<std::pair<char16_t, uint32_t>>& out);
    Texture2D* makePage();
    void uploadRows(int fromRow, int rowCount);

    std::unordered_map<int64_t, Texture2D*> _atlasTextures;
    std::unordered_map<char16_t, FontLetterDefinition> _letterDefinitions;
    float _lineHeight = 0.0f;
    Font* _font = nullptr;
    FontFreeType* _fontFreeType = nullptr;
    iconv_t _iconv = reinterpret_cast<iconv_t>(-1);
    int _currentPage = 0;
    std::vector<unsigned char> _currentPageData;
    int _bytesPerPixel = 1;
    float _currentPageOrigX = 0.0f;
    float _currentPageOrigY = 0.0f;
    int _letterPadding = 0;
    int _letterEdgeExtend = 2;
    int _fontAscender = 0;
    bool _antialiasEnabled = true;
    int _currentPageLineHeight = 0;
};

}  // namespace ge2d
