/*
 * Turns each byte of a string into one textured quad, laid side by side from x = 0, so a
 * multi-byte UTF-8 character takes several cells. Initialisation has the base node build the
 * texture atlas, then sets the string, which grows the atlas if needed and rewrites the quads from
 * the new text. A colour change touches only the colours of quads already counted in the atlas.
 * The stored string, the atlas capacity and the number of quads to draw have to stay in step,
 * which is why the string setter updates them together.
 */
#include "text/LabelAtlas.h"

#include <new>

#include "core/base/Log.h"
#include "director/Director.h"
#include "renderer/Texture2D.h"
#include "renderer/TextureAtlas.h"

namespace ge2d {

LabelAtlas* LabelAtlas::create() {
    auto* label = new (std::nothrow) LabelAtlas();
    if (!label) return nullptr;
    label->autorelease();
    return label;
}

bool LabelAtlas::initWithString(const std::string& string, Texture2D* texture, int itemWidth, int itemHeight,
                                int startCharMap) {
    if (itemWidth <= 0 || itemHeight <= 0) {
        logMessage("LABEL: atlas label cells of %d x %d refused", itemWidth, itemHeight);
        return false;
    }
    if (!AtlasNode::initWithTexture(texture, itemWidth, itemHeight, static_cast<int>(string.size())))
        return false;
    // Must be set before setString, which works out every texture cell relative to it.
    _mapStartChar = startCharMap;
    setString(string);
    return true;
}

void LabelAtlas::setString(const std::string& label) {
    // With no atlas there are no quads to fill, so the string is only remembered.
    if (!_textureAtlas) {
        _string = label;
        return;
    }
    const auto n = static_cast<ssize_t>(label.size());
    // Room is made before anything is stored: if the atlas cannot grow, the old string, quads and
    // size all stay as they were.
    if (n > _textureAtlas->getCapacity() && !_textureAtlas->resizeCapacity(n)) {
        logMessage("LABEL: no room for an atlas label of %zd characters", n);
        return;
    }
    _string = label;
    updateAtlasValues();
    setContentSize(Size(static_cast<float>(n * _itemWidth), static_cast<float>(_itemHeight)));
    _quadsToDraw = n;
}

// Writes one quad per byte without checking capacity, so the atlas must already hold the whole
// string, as setString ensures.
void LabelAtlas::updateAtlasValues() {
    if (_itemsPerRow == 0 || !_textureAtlas) return;
    const Texture2D* texture = _textureAtlas->getTexture();
    const float scale = _ignoreContentScaleFactor ? 1.0f : Director::getInstance()->getContentScaleFactor();
    // Cell sizes are scaled to texture pixels here, while the vertices below use them unscaled. At
    // scale 2 a cell 8 wide covers 16 pixels, or 0.0625 of a 256-pixel texture.
    const float itemPixelWidth = static_cast<float>(_itemWidth) * scale;
    const float itemPixelHeight = static_cast<float>(_itemHeight) * scale;
    const auto textureWide = static_cast<float>(texture->getPixelsWide());
    const auto textureHigh = static_cast<float>(texture->getPixelsHigh());
    const Color4B color(_displayedColor.r, _displayedColor.g, _displayedColor.b, _displayedOpacity);
    const auto n = static_cast<ssize_t>(_string.size());
    if (n == 0) return;
    V3F_C4B_T2F_Quad* quads = _textureAtlas->getQuads();
    for (ssize_t i = 0; i < n; ++i) {
        // A byte below the first character wraps round as an 8-bit code.
        const auto a = static_cast<unsigned char>(static_cast<unsigned char>(_string[i]) - _mapStartChar);
        // Cells run left to right, then down: with 16 per row and a map starting at 32, 'A' (65)
        // is cell 33, column 1 of row 2.
        const int column = a % _itemsPerRow;
        const int row = a / _itemsPerRow;
        const float left = static_cast<float>(column) * itemPixelWidth / textureWide;
        const float right = left + itemPixelWidth / textureWide;
        const float top = static_cast<float>(row) * itemPixelHeight / textureHigh;
        const float bottom = top + itemPixelHeight / textureHigh;
        V3F_C4B_T2F_Quad& q = quads[i];
        q.tl.texCoords = Tex2F(left, top);
        q.tr.texCoords = Tex2F(right, top);
        q.bl.texCoords = Tex2F(left, bottom);
        q.br.texCoords = Tex2F(right, bottom);
        const float x0 = static_cast<float>(i * _itemWidth), x1 = x0 + static_cast<float>(_itemWidth);
        const auto h = static_cast<float>(_itemHeight);
        q.bl.vertices = Vec3(x0, 0, 0);
        q.br.vertices = Vec3(x1, 0, 0);
        q.tl.vertices = Vec3(x0, h, 0);
        q.tr.vertices = Vec3(x1, h, 0);
        q.tl.colors = q.tr.colors = q.bl.colors = q.br.colors = color;
    }
    // The count is only ever raised; after a shorter string the surplus quads stay, and setString
    // puts the new length in _quadsToDraw.
    if (_textureAtlas->getTotalQuads() < n)
        _textureAtlas->increaseTotalQuadsWith(n - _textureAtlas->getTotalQuads());
}

void LabelAtlas::updateColor() {
    if (!_textureAtlas) return;
    Color4B color(_displayedColor.r, _displayedColor.g, _displayedColor.b, _displayedOpacity);
    // Premultiplies the colour: red 200 at opacity 128 becomes 100.
    if (_opacityModifyRGB) {
        color.r = static_cast<uint8_t>(color.r * _displayedOpacity / 255);
        color.g = static_cast<uint8_t>(color.g * _displayedOpacity / 255);
        color.b = static_cast<uint8_t>(color.b * _displayedOpacity / 255);
    }
    // The string may be longer than the quads written so far, so the smaller count bounds the
    // loop.
    const auto n = std::min<ssize_t>(static_cast<ssize_t>(_string.size()), _textureAtlas->getTotalQuads());
    if (n == 0) return;
    V3F_C4B_T2F_Quad* quads = _textureAtlas->getQuads();
    for (ssize_t i = 0; i < n; ++i)
        quads[i].tl.colors = quads[i].bl.colors = quads[i].tr.colors = quads[i].br.colors = color;
}

std::string LabelAtlas::getDescription() const {
    return "<LabelAtlas | Tag = " + std::to_string(_tag) + ", Label = '" + _string + "'>";
}

}  // namespace ge2d
