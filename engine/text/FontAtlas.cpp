/*
 * Packs the glyph images of a FreeType font into square pages, one texture each, and records where
 * each character's glyph lies. prepareLetterDefinitions drives this: it collects the characters of
 * a text that have no record yet, has the font draw each into a memory copy of the current page,
 * and uploads the rows it touched. That copy, the pen position and the row height describe the
 * current page alone and last between calls, so a full page must be uploaded before the copy is
 * cleared. With other kinds of font, letters and textures come in through the add methods.
 */
#include "text/FontAtlas.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "core/base/Log.h"
#include "director/Director.h"
#include "renderer/Texture2D.h"
#include "text/Font.h"
#include "text/FontFreeType.h"

namespace ge2d {

namespace {
constexpr int kPage = FontAtlas::kPageSize;
}

FontAtlas::FontAtlas(Font& font) : _font(&font) {
    _font->retain();
    _fontFreeType = dynamic_cast<FontFreeType*>(&font);
    // Another kind of font gets no page buffer here, and prepareLetterDefinitions then returns
    // false at once.
    if (!_fontFreeType) return;

    _lineHeight = static_cast<float>(_fontFreeType->getFontMaxHeight());
    _fontAscender = _fontFreeType->getFontAscender();
    if (_fontFreeType->isDistanceFieldEnabled()) _letterPadding = 2 * FontFreeType::kDistanceMapSpread;
    const float outline = _fontFreeType->getOutlineSize();
    if (outline > 0) {
        _lineHeight += 2 * outline;
        // Must be settled before the buffer is sized and makePage runs, as both depend on the
        // bytes per pixel.
        _bytesPerPixel = 2;
    }
    _currentPageData.assign(static_cast<size_t>(kPage) * kPage * _bytesPerPixel, 0);
    if (Texture2D* page = makePage()) {
        addTexture(page, 0);
        page->release();
    }
}

FontAtlas::~FontAtlas() {
    releaseTextures();
    if (_iconv != reinterpret_cast<iconv_t>(-1)) iconv_close(_iconv);
    _font->release();
}

void FontAtlas::addLetterDefinition(char16_t character, const FontLetterDefinition& definition) {
    _letterDefinitions[character] = definition;
}

// Also false for a character recorded as invalid, such as one with neither image nor advance;
// `definition` is filled in even then.
bool FontAtlas::getLetterDefinitionForChar(char16_t character, FontLetterDefinition& definition) const {
    auto it = _letterDefinitions.find(character);
    if (it == _letterDefinitions.end()) return false;
    definition = it->second;
    return definition.validDefinition;
}

void FontAtlas::addTexture(Texture2D* texture, int64_t pageID) {
    // Retained before the old texture is released, so setting the same texture again cannot
    // destroy it in between.
    if (texture) texture->retain();
    auto it = _atlasTextures.find(pageID);
    if (it != _atlasTextures.end() && it->second) it->second->release();
    _atlasTextures[pageID] = texture;
}

Texture2D* FontAtlas::getTexture(int64_t pageID) const {
    auto it = _atlasTextures.find(pageID);
    return it == _atlasTextures.end() ? nullptr : it->second;
}

void FontAtlas::releaseTextures() {
    for (auto& page : _atlasTextures)
        if (page.second) page.second->release();
    _atlasTextures.clear();
}

Texture2D* FontAtlas::makePage() {
    auto* texture = new (std::nothrow) Texture2D();
    if (!texture) return nullptr;
    const auto format = _bytesPerPixel == 2 ? Texture2D::PixelFormat::AI88 : Texture2D::PixelFormat::A8;
    // The page starts with whatever the buffer holds, and the format must match its bytes per
    // pixel. The caller owns the returned reference.
    if (!texture->initWithData(_currentPageData.data(), static_cast<ssize_t>(_currentPageData.size()), format,
                               kPage, kPage, Size(kPage, kPage))) {
        logMessage("FONT: cannot make a glyph page for \"%s\"",
                   _fontFreeType ? _fontFreeType->getFontName().c_str() : "");
        texture->release();
        return nullptr;
    }
    if (_antialiasEnabled)
        texture->setAntiAliasTexParameters();
    else
        texture->setAliasTexParameters();
    return texture;
}

void FontAtlas::uploadRows(int fromRow, int rowCount) {
    // Cut to the page: 40 rows from row kPage - 10 become 10.
    rowCount = std::min(rowCount, kPage - fromRow);
    if (rowCount <= 0) return;
    Texture2D* page = getTexture(_currentPage);
    if (!page) return;
    page->updateWithData(&_currentPageData[static_cast<size_t>(fromRow) * kPage * _bytesPerPixel], 0, fromRow,
                         kPage, rowCount);
}

void FontAtlas::findNewCharacters(const std::u16string& text,
                                  std::vector<std::pair<char16_t, uint32_t>>& out) {
    std::u16string fresh;
    if (_letterDefinitions.empty()) {
        fresh = text;
    } else {
        for (char16_t c : text)
            if (_letterDefinitions.find(c) == _letterDefinitions.end()) fresh += c;
    }
    if (fresh.empty()) return;
    switch (_fontFreeType->getEncoding()) {
        case FT_ENCODING_UNICODE:
            for (char16_t c : fresh) out.emplace_back(c, c);
            break;
        case FT_ENCODING_GB2312:
            convertToGb2312Codes(fresh, out);
            break;
        default:
            break;
    }
}

void FontAtlas::convertToGb2312Codes(const std::u16string& text,
                                     std::vector<std::pair<char16_t, uint32_t>>& out) {
    // GB2312 needs at most two bytes a character here; the zeros make characters that were not
    // converted come out as code 0.
    std::vector<char> gb(text.size() * 2, 0);
    if (_iconv == reinterpret_cast<iconv_t>(-1)) _iconv = iconv_open("gb2312", "utf-16le");
    if (_iconv != reinterpret_cast<iconv_t>(-1)) {
        std::vector<char> utf16le(text.size() * 2);
        for (size_t i = 0; i < text.size(); ++i) {
            utf16le[2 * i] = static_cast<char>(text[i] & 0xFF);
            utf16le[2 * i + 1] = static_cast<char>(text[i] >> 8);
        }
        char* in = utf16le.data();
        size_t inLeft = utf16le.size();
        char* outBytes = gb.data();
        size_t outLeft = gb.size();
        // Resets the descriptor, which is kept between calls and may still hold the state of a
        // conversion that stopped early.
        iconv(_iconv, nullptr, nullptr, nullptr, nullptr);
        // A character GB2312 lacks stops the conversion; what follows keeps code 0.
        iconv(_iconv, &in, &inLeft, &outBytes, &outLeft);
    } else {
        logMessage("FONT: no GB2312 conversion available");
    }
    size_t index = 0;
    // Walks the text and the converted bytes together. A character below 256 keeps its own code
    // and counts for one byte, any other for two: after an "A" at byte 0, bytes 1 and 2 holding D6
    // D0 (hex) give 0xD6D0.
    for (char16_t c : text) {
        if (c < 256) {
            out.emplace_back(c, c);
            index += 1;
        } else {
            uint32_t code = 0;
            if (index + 1 < gb.size())
                code = static_cast<uint16_t>(static_cast<unsigned char>(gb[index]) * 256 +
                                             static_cast<unsigned char>(gb[index + 1]));
            out.emplace_back(c, code);
            index += 2;
        }
    }
}

bool FontAtlas::prepareLetterDefinitions(const std::u16string& utf16Text) {
    if (!_fontFreeType || _currentPageData.empty()) return false;
    std::vector<std::pair<char16_t, uint32_t>> fresh;
    findNewCharacters(utf16Text, fresh);
    if (fresh.empty()) return false;

    const int halfPadding = _letterPadding / 2;
    const int halfExtend = _letterEdgeExtend / 2;
    // The first row this call may change; rows above it were uploaded by earlier calls.
    int startY = static_cast<int>(_currentPageOrigY);
    const float scale = Director::getInstance()->getContentScaleFactor();

    for (const auto& [character, code] : fresh) {
        FontLetterDefinition def;
        long bitmapWidth = 0, bitmapHeight = 0;
        Rect rect;
        int xAdvance = 0;
        const unsigned char* bitmap =
            _fontFreeType->getGlyphBitmap(code, bitmapWidth, bitmapHeight, rect, xAdvance);
        // The box the copy really covers: a distance map is larger than the glyph by the padding.
        const long boxWidth = bitmapWidth + _letterPadding + _letterEdgeExtend;
        const long boxHeight = bitmapHeight + _letterPadding + _letterEdgeExtend;
        const bool fitsAPage = boxWidth < kPage && boxHeight < kPage;
        if (bitmap && bitmapWidth > 0 && bitmapHeight > 0 && fitsAPage) {
            def.validDefinition = true;
            def.width = rect.size.width + _letterPadding + _letterEdgeExtend;
            def.height = rect.size.height + _letterPadding + _letterEdgeExtend;
            def.offsetX = rect.origin.x + halfPadding + halfExtend;
            def.offsetY = static_cast<float>(_fontAscender) + rect.origin.y - halfPadding - halfExtend;

            const float occupiedWidth = std::max(static_cast<float>(boxWidth), def.width);
            // With the pen at kPage - 20, a glyph 30 wide starts a new row, below the tallest box
            // of the old one.
            if (_currentPageOrigX + occupiedWidth > kPage) {
                _currentPageOrigY += static_cast<float>(_currentPageLineHeight);
                _currentPageLineHeight = 0;
                _currentPageOrigX = 0;
            }
            // The row grows to the glyph before it is placed, so the next row starts below it.
            const int rowHeight = static_cast<int>(boxHeight) + 1;
            if (rowHeight > _currentPageLineHeight) _currentPageLineHeight = rowHeight;
            // The page is full when the current row, taken at least one line high, would reach its
            // bottom. The first row is exempt, so an empty page is never swapped for another.
            if (_currentPageOrigY > 0 &&
                _currentPageOrigY + std::max(_lineHeight, static_cast<float>(_currentPageLineHeight)) >=
                    kPage) {
                // The order matters: the old page is uploaded, the buffer cleared, the new page
                // made from the blank buffer, and only then does _currentPage move on, because
                // uploadRows writes to the texture of _currentPage.
                uploadRows(startY, kPage - startY);
                startY = 0;
                _currentPageOrigY = 0;
                _currentPageOrigX = 0;
                _currentPageLineHeight = rowHeight;
                std::fill(_currentPageData.begin(), _currentPageData.end(), 0);
                Texture2D* page = makePage();
                if (!page) return false;
                ++_currentPage;
                addTexture(page, _currentPage);
                page->release();
            }
            _fontFreeType->renderCharAt(
                _currentPageData.data(), static_cast<int>(_currentPageOrigX) + halfExtend,
                static_cast<int>(_currentPageOrigY) + halfExtend, bitmap, bitmapWidth, bitmapHeight);
            def.U = _currentPageOrigX;
            def.V = _currentPageOrigY;
            def.textureID = _currentPage;
            _currentPageOrigX += occupiedWidth + 1;
            // Size and texture position go from pixels to points once the pixel values have been
            // used for drawing: 64 pixels at scale 2 become 32.
            def.width /= scale;
            def.height /= scale;
            def.U /= scale;
            def.V /= scale;
        } else {
            // No image (a space, a glyph FreeType cannot render, or one larger than a page).
            def.validDefinition = xAdvance != 0;
            _currentPageOrigX += 1;
        }
        def.xAdvance = xAdvance;
        // Invalid results are stored too, so findNewCharacters does not offer the character again.
        _letterDefinitions[character] = def;
    }
    // Reaches from startY to the foot of the current row: with startY 40, the pen at row 80, a
    // line height of 30 and a row height of 34, that is 40 + 34 = 74 rows.
    const int lastRows = static_cast<int>(_currentPageOrigY) - startY +
                         std::max(static_cast<int>(_lineHeight), _currentPageLineHeight);
    uploadRows(startY, lastRows);
    return true;
}

}  // namespace ge2d
