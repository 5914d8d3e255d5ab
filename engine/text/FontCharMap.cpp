/*
 * Turns a grid image into a font atlas by arithmetic alone, without reading any glyph data. The
 * plist and image file creators check the cell size, load the image through the texture cache and
 * end in createWithTexture, which makes the autoreleased font. createFontAtlas then walks the grid
 * and gives each cell the next character code. The font keeps a plain pointer to the texture,
 * which has to stay alive until the atlas retains it.
 */
#include "text/FontCharMap.h"

#include <new>

#include "core/base/Log.h"
#include "director/Director.h"
#include "core/files/FileUtils.h"
#include "core/util/Value.h"
#include "renderer/Texture2D.h"
#include "renderer/TextureCache.h"
#include "text/FontAtlas.h"

namespace ge2d {

namespace {

int intValue(const ValueMap& dict, const char* key) {
    auto it = dict.find(key);
    // A missing key reads as 0: validCells then refuses a missing cell size, while a missing first
    // character starts the map at code 0.
    return it == dict.end() ? 0 : it->second.asInt();
}

// Both sizes must be above zero because createFontAtlas divides the image size by them.
bool validCells(int itemWidth, int itemHeight, const std::string& what) {
    if (itemWidth > 0 && itemHeight > 0) return true;
    logMessage("FONT: character map \"%s\" has cells of %d x %d", what.c_str(), itemWidth, itemHeight);
    return false;
}

Texture2D* loadImage(const std::string& path) {
    TextureCache* textures = Director::getInstance()->getTextureCache();
    Texture2D* texture = textures ? textures->addImage(path) : nullptr;
    if (!texture) logMessage("FONT: cannot load character map image \"%s\"", path.c_str());
    return texture;
}

}  // namespace

FontCharMap* FontCharMap::createWithPlist(const std::string& plistFile) {
    const std::string fullPath = FileUtils::getInstance()->fullPathForFilename(plistFile);
    const size_t slash = fullPath.rfind('/');
    // The image name in the plist is relative to the plist's own folder: "fonts/digits.plist"
    // naming "digits.png" loads "fonts/digits.png".
    const std::string folder = (slash == std::string::npos ? fullPath : fullPath.substr(0, slash)) + "/";
    const ValueMap dict = FileUtils::getInstance()->getValueMapFromFile(fullPath);
    auto name = dict.find("textureFilename");
    if (name == dict.end() || name->second.asString().empty()) {
        logMessage("FONT: character map \"%s\" names no image", plistFile.c_str());
        return nullptr;
    }
    const int itemWidth = intValue(dict, "itemWidth");
    const int itemHeight = intValue(dict, "itemHeight");
    const int startChar = intValue(dict, "firstChar");
    if (!validCells(itemWidth, itemHeight, plistFile)) return nullptr;
    Texture2D* texture = loadImage(folder + name->second.asString());
    if (!texture) return nullptr;
    return createWithTexture(texture, itemWidth, itemHeight, startChar);
}

FontCharMap* FontCharMap::createWithTextureFile(const std::string& charMapFile, int itemWidth, int itemHeight,
                                                int startCharMap) {
    if (!validCells(itemWidth, itemHeight, charMapFile)) return nullptr;
    Texture2D* texture = loadImage(charMapFile);
    if (!texture) return nullptr;
    return createWithTexture(texture, itemWidth, itemHeight, startCharMap);
}

FontCharMap* FontCharMap::createWithTexture(Texture2D* texture, int itemWidth, int itemHeight,
                                            int startCharMap) {
    // Checked again here because callers can also come straight in with a texture of their own.
    if (!texture || !validCells(itemWidth, itemHeight, "texture")) return nullptr;
    auto* font = new (std::nothrow) FontCharMap(texture, itemWidth, itemHeight, startCharMap);
    if (!font) return nullptr;
    font->autorelease();
    return font;
}

FontAtlas* FontCharMap::createFontAtlas() {
    auto* atlas = new (std::nothrow) FontAtlas(*this);
    if (!atlas) return nullptr;
    atlas->setLineHeight(static_cast<float>(_itemHeight));
    const float scale = Director::getInstance()->getContentScaleFactor();

    FontLetterDefinition def;
    def.offsetX = 0;
    def.offsetY = 0;
    def.textureID = 0;
    def.validDefinition = true;
    def.width = static_cast<float>(_itemWidth) / scale;
    def.height = static_cast<float>(_itemHeight) / scale;
    // The advance stays in pixels while width and height are in points: a 16 pixel cell at scale 2
    // is 8 wide and advances 16.
    def.xAdvance = _itemWidth;

    const Size pixels = _texture->getContentSizeInPixels();
    // The cast drops a partial cell at the right or bottom edge: 70 pixels with 16 pixel cells
    // make 4 columns.
    const int columns = static_cast<int>(pixels.width / static_cast<float>(_itemWidth));
    const int rows = static_cast<int>(pixels.height / static_cast<float>(_itemHeight));
    auto charCode = static_cast<char16_t>(_mapStartChar);
    // With 4 columns and a first character of 48, row 0 holds 48 to 51 and row 1 starts at 52. At
    // 16 x 16 cells and scale 1, character 53 is row 1, column 1, so U and V are both 16.
    for (int row = 0; row < rows; ++row) {
        for (int col = 0; col < columns; ++col) {
            def.U = static_cast<float>(col * _itemWidth) / scale;
            def.V = static_cast<float>(row * _itemHeight) / scale;
            atlas->addLetterDefinition(static_cast<char16_t>(charCode + col), def);
        }
        charCode = static_cast<char16_t>(charCode + columns);
    }
    // Page 0 matches the textureID set in each definition above.
    atlas->addTexture(_texture, 0);
    return atlas;
}

}  // namespace ge2d
