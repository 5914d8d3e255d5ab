/*
 * Builds font atlases on demand and hands the same one to later callers with the same key. Each
 * getter makes a string key, looks it up with cached, and on a miss creates a font, has it build
 * an atlas and passes that to store. The map holds plain pointers and no reference of its own, so
 * the last reference has to go through releaseFontAtlas, which erases the entry first; a plain
 * release would leave it dangling.
 */
#include "text/FontAtlasCache.h"

#include <cstdio>

#include "renderer/Texture2D.h"
#include "text/FontAtlas.h"
#include "text/FontCharMap.h"
#include "text/FontFNT.h"

namespace ge2d {

std::unordered_map<std::string, FontAtlas*>& FontAtlasCache::atlasMap() {
    static std::unordered_map<std::string, FontAtlas*> map;
    return map;
}

// Two decimals are kept, so sizes 12.001 and 12.004 share a key. "a.ttf" with a distance field at
// size 24 gives "a.ttfdf24.00".
std::string FontAtlasCache::generateFontName(const std::string& fontFileName, bool distanceField,
                                             float size) {
    std::string name = fontFileName;
    if (distanceField) name += "df";
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", static_cast<double>(size));
    return name + text;
}

std::string FontAtlasCache::keyForTTF(const TTFConfig& config) {
    // An outline turns the distance field off. getFontAtlasTTF repeats this test, and the two must
    // agree or the key would not describe the atlas built.
    const bool distanceField = config.distanceFieldEnabled && config.outlineSize <= 0;
    return generateFontName(config.fontFilePath, distanceField, config.fontSize) + "_outline_" +
           std::to_string(config.outlineSize);
}

bool FontAtlasCache::hasKey(const std::string& key) {
    return atlasMap().count(key) != 0;
}

FontAtlas* FontAtlasCache::cached(const std::string& key) {
    auto it = atlasMap().find(key);
    if (it == atlasMap().end()) return nullptr;
    // This reference is for the new holder; the first holder got the one the atlas was created
    // with.
    it->second->retain();
    return it->second;
}

FontAtlas* FontAtlasCache::store(const std::string& key, FontAtlas* atlas) {
    // A failed build leaves no entry, so the next request tries again.
    if (atlas) atlasMap()[key] = atlas;
    return atlas;
}

FontAtlas* FontAtlasCache::getFontAtlasTTF(const TTFConfig& config) {
    const std::string key = keyForTTF(config);
    if (FontAtlas* atlas = cached(key)) return atlas;
    const bool distanceField = config.distanceFieldEnabled && config.outlineSize <= 0;
    FontFreeType* font = FontFreeType::create(config.fontFilePath, config.fontSize, config.glyphs,
                                              config.customGlyphs, distanceField, config.outlineSize);
    if (!font) return nullptr;
    // createFontAtlas gives up the font's creation reference, so the font must not be used after
    // this call.
    return store(key, font->createFontAtlas());
}

FontAtlas* FontAtlasCache::getFontAtlasFNT(const std::string& fontFileName, const Vec2& imageOffset) {
    const std::string key = generateFontName(fontFileName, false, 0);
    if (FontAtlas* atlas = cached(key)) return atlas;
    FontFNT* font = FontFNT::create(fontFileName, imageOffset);
    if (!font) return nullptr;
    return store(key, font->createFontAtlas());
}

FontAtlas* FontAtlasCache::getFontAtlasCharMapFromPlist(const std::string& plistFile) {
    const std::string key = generateFontName(plistFile, false, 0);
    if (FontAtlas* atlas = cached(key)) return atlas;
    FontCharMap* font = FontCharMap::createWithPlist(plistFile);
    if (!font) return nullptr;
    return store(key, font->createFontAtlas());
}

FontAtlas* FontAtlasCache::getFontAtlasCharMapFromTexture(Texture2D* texture, int itemWidth, int itemHeight,
                                                          int startCharMap) {
    char name[256];
    // Texture name 7 with 16 x 32 cells from character 48 gives "name:7_16_32_48", to which
    // generateFontName adds "0.00".
    std::snprintf(name, sizeof name, "name:%u_%d_%d_%d", texture ? texture->getName() : 0u, itemWidth,
                  itemHeight, startCharMap);
    const std::string key = generateFontName(name, false, 0);
    if (FontAtlas* atlas = cached(key)) return atlas;
    FontCharMap* font = FontCharMap::createWithTexture(texture, itemWidth, itemHeight, startCharMap);
    if (!font) return nullptr;
    return store(key, font->createFontAtlas());
}

FontAtlas* FontAtlasCache::getFontAtlasCharMapFromFile(const std::string& charMapFile, int itemWidth,
                                                       int itemHeight, int startCharMap) {
    char name[250];
    std::snprintf(name, sizeof name, "name:%s_%d_%d_%d", charMapFile.c_str(), itemWidth, itemHeight,
                  startCharMap);
    const std::string key = generateFontName(name, false, 0);
    if (FontAtlas* atlas = cached(key)) return atlas;
    FontCharMap* font = FontCharMap::createWithTextureFile(charMapFile, itemWidth, itemHeight, startCharMap);
    if (!font) return nullptr;
    return store(key, font->createFontAtlas());
}

bool FontAtlasCache::releaseFontAtlas(FontAtlas* atlas) {
    if (!atlas) return false;
    auto& map = atlasMap();
    for (auto it = map.begin(); it != map.end(); ++it) {
        if (it->second != atlas) continue;
        // At a count of 1 the release below destroys the atlas, so its entry has to go first.
        // Erasing invalidates the iterator, hence the return without another step of the loop.
        if (atlas->getReferenceCount() == 1) map.erase(it);
        atlas->release();
        return true;
    }
    return false;
}

}  // namespace ge2d
