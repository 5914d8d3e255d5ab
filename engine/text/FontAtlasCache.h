#pragma once
// FontAtlasCache: one atlas per generated font name, shared by the labels that use it.
// Every getter hands out one reference; the label gives it back with releaseFontAtlas.

#include <string>
#include <unordered_map>

#include "core/math/Vec2.h"
#include "text/FontFreeType.h"

namespace ge2d {

class FontAtlas;
class Texture2D;

class FontAtlasCache {
public:
    static FontAtlas* getFontAtlasTTF(const TTFConfig& config);
    static FontAtlas* getFontAtlasFNT(const std::string& fontFileName, const Vec2& imageOffset = Vec2::ZERO);
    static FontAtlas* getFontAtlasCharMapFromPlist(const std::string& plistFile);
    static FontAtlas* getFontAtlasCharMapFromTexture(Texture2D* texture, int itemWidth, int itemHeight,
                                                     int startCharMap);
    static FontAtlas* getFontAtlasCharMapFromFile(const std::string& charMapFile, int itemWidth,
                                                  int itemHeight, int startCharMap);
    // Drops one reference; the entry goes with the last. False for an atlas the cache
    // does not hold (then nothing is released).
    static bool releaseFontAtlas(FontAtlas* atlas);
    static std::string generateFontName(const std::string& fontFileName, bool distanceField, float size);
    // The key a TrueType config is cached under.
    static std::string keyForTTF(const TTFConfig& config);
    static bool hasKey(const std::string& key);

private:
    static std::unordered_map<std::string, FontAtlas*>& atlasMap();
    static FontAtlas* cached(const std::string& key);
    static FontAtlas* store(const std::string& key, FontAtlas* atlas);
};

}  // namespace ge2d
