#pragma once
// A character map as a font: one image cut into a grid of equal cells holding consecutive
// characters, row by row, from a first character.

#include <string>

#include "text/Font.h"

namespace ge2d {

class Texture2D;

class FontCharMap : public Font {
public:
    // Autoreleased; null when the image cannot be loaded or a cell size is not positive.
    static FontCharMap* createWithPlist(const std::string& plistFile);
    static FontCharMap* createWithTextureFile(const std::string& charMapFile, int itemWidth, int itemHeight,
                                              int startCharMap);
    static FontCharMap* createWithTexture(Texture2D* texture, int itemWidth, int itemHeight,
                                          int startCharMap);

    FontAtlas* createFontAtlas() override;

private:
    FontCharMap(Texture2D* texture, int itemWidth, int itemHeight, int startCharMap)
        : _texture(texture), _mapStartChar(startCharMap), _itemWidth(itemWidth), _itemHeight(itemHeight) {}
    Texture2D* _texture = nullptr;  // the atlas retains it
    int _mapStartChar = 0;
    int _itemWidth = 0;
    int _itemHeight = 0;
};

}  // namespace ge2d
