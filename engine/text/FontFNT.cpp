/*
 * Makes an atlas from a parsed bitmap font configuration and looks up its kerning pairs. create
 * fetches the shared configuration and loads the image once up front, so a missing image fails
 * early; createFontAtlas asks the texture cache for it again when it fills the atlas. The font
 * retains its configuration for its whole life, because kerning is still answered from it after
 * the atlas is built.
 */
#include "text/FontFNT.h"

#include <new>

#include "core/base/Log.h"
#include "director/Director.h"
#include "renderer/Texture2D.h"
#include "renderer/TextureCache.h"
#include "text/FontAtlas.h"

namespace ge2d {

// --- font --------------------------------------------------------------------------------------

FontFNT* FontFNT::create(const std::string& fntFilePath, const Vec2& imageOffset) {
    BMFontConfiguration* config = loadBMFontConfiguration(fntFilePath);
    if (!config) return nullptr;
    TextureCache* textures = Director::getInstance()->getTextureCache();
    if (!textures || !textures->addImage(config->getAtlasName())) {
        logMessage("FONT: bitmap font \"%s\": cannot load its image \"%s\"", fntFilePath.c_str(),
                   config->getAtlasName().c_str());
        return nullptr;
    }
    auto* font = new (std::nothrow) FontFNT(config, imageOffset);
    if (!font) return nullptr;
    font->autorelease();
    return font;
}

void FontFNT::purgeCachedData() {
    purgeBMFontConfigurations();
}

FontFNT::FontFNT(BMFontConfiguration* configuration, const Vec2& imageOffset)
    : _configuration(configuration) {
    // Keeps the configuration usable by this font after purgeCachedData has released the cached
    // ones.
    _configuration->retain();
    const float scale = Director::getInstance()->getContentScaleFactor();
    // The offset comes in pixels and is kept in points, ready to be added to U and V.
    _imageOffset = Vec2(imageOffset.x / scale, imageOffset.y / scale);
}

FontFNT::~FontFNT() {
    _configuration->release();
}

FontAtlas* FontFNT::createFontAtlas() {
    if (_configuration->getFontDefs().empty() || _configuration->getCharacterSet().empty() ||
        _configuration->getCommonHeight() == 0) {
        logMessage("FONT: bitmap font has no characters or no line height");
        return nullptr;
    }
    auto* atlas = new (std::nothrow) FontAtlas(*this);
    if (!atlas) return nullptr;
    atlas->setLineHeight(static_cast<float>(_configuration->getCommonHeight()));
    const float scale = Director::getInstance()->getContentScaleFactor();
    for (const BMFontDef& fontDef : _configuration->getFontDefs()) {
        FontLetterDefinition def;
        // A glyph at pixel 100 with an image offset of 10 lands at U 50 + 5 = 55 when the scale is
        // 2. The pen offsets and the advance below are not divided by the scale.
        def.U = fontDef.rect.origin.x / scale + _imageOffset.x;
        def.V = fontDef.rect.origin.y / scale + _imageOffset.y;
        def.width = fontDef.rect.size.width / scale;
        def.height = fontDef.rect.size.height / scale;
        def.offsetX = fontDef.xOffset;
        def.offsetY = fontDef.yOffset;
        def.textureID = 0;
        def.validDefinition = true;
        def.xAdvance = fontDef.xAdvance;
        atlas->addLetterDefinition(static_cast<char16_t>(fontDef.charID & 0xFFFF), def);
    }
    TextureCache* textures = Director::getInstance()->getTextureCache();
    Texture2D* texture = textures ? textures->addImage(_configuration->getAtlasName()) : nullptr;
    if (!texture) {
        // Gives back the creation reference, as the caller gets null and has nothing to release.
        atlas->release();
        return nullptr;
    }
    atlas->addTexture(texture, 0);
    return atlas;
}

std::vector<int> FontFNT::getHorizontalKerningForTextUTF16(const std::u16string& text) const {
    if (text.empty()) return {};
    std::vector<int> kernings(text.size(), 0);
    // Entry i is the adjustment between characters i - 1 and i, so entry 0 stays 0.
    for (size_t i = 1; i < text.size(); ++i) kernings[i] = getHorizontalKerningForChars(text[i - 1], text[i]);
    return kernings;
}

int FontFNT::getHorizontalKerningForChars(uint32_t first, uint32_t second) const {
    const auto& kerning = _configuration->getKerning();
    if (kerning.empty()) return 0;
    // The pair is ordered: 'A' (0x41) then 'V' (0x56) looks up 0x00410056, and 'V' then 'A' is a
    // different key. A pair the file does not list gets 0.
    auto it = kerning.find(BMFontConfiguration::kerningKey(first, second));
    return it == kerning.end() ? 0 : it->second;
}

}  // namespace ge2d
