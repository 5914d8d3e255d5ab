/*
 * Draws quads that show equal tiles of one texture, using a single render command. The create
 * functions run an init that builds the atlas, chooses the blending from the texture's alpha and
 * works out the tile grid. Quad geometry is left to derived classes; updateColor writes just the
 * vertex colours. With premultiplied alpha, the colour handed to the base class is scaled by the
 * opacity while the colour as set is kept aside. calculateMaxItems and updateBlendFunc use the
 * atlas unchecked, so it must exist before they run.
 */
#include "scene/AtlasNode.h"

#include <algorithm>
#include <new>

#include "core/base/Log.h"
#include "renderer/GLProgramCache.h"
#include "renderer/GLProgramState.h"
#include "renderer/Renderer.h"
#include "renderer/Texture2D.h"
#include "renderer/TextureAtlas.h"
#include "renderer/TextureCache.h"
#include "scene/SceneServices.h"

namespace ge2d {

namespace {
template <class Init>
AtlasNode* makeAtlasNode(Init init) {
    auto* node = new (std::nothrow) AtlasNode();
    if (!node) return nullptr;
    if (!init(node)) {
        // Plain delete is right here: the node joins the autorelease pool only after a successful
        // init.
        delete node;
        return nullptr;
    }
    node->autorelease();
    return node;
}

uint8_t timesOpacity(uint8_t component, uint8_t opacity) {
    // The product is taken as int because it does not fit in eight bits, and the division
    // truncates: 200 at opacity 128 gives 25600 / 255 = 100.
    return static_cast<uint8_t>(static_cast<int>(component) * static_cast<int>(opacity) / 255);
}
}  // namespace

AtlasNode* AtlasNode::create(Texture2D* texture, int itemWidth, int itemHeight, int itemsToRender) {
    return makeAtlasNode(
        [=](AtlasNode* n) { return n->initWithTexture(texture, itemWidth, itemHeight, itemsToRender); });
}

AtlasNode* AtlasNode::createWithTileFile(const std::string& tileFile, int itemWidth, int itemHeight,
                                         int itemsToRender) {
    return makeAtlasNode(
        [&](AtlasNode* n) { return n->initWithTileFile(tileFile, itemWidth, itemHeight, itemsToRender); });
}

AtlasNode::~AtlasNode() {
    GE_SAFE_RELEASE(_textureAtlas);
}

bool AtlasNode::initWithTileFile(const std::string& tileFile, int itemWidth, int itemHeight,
                                 int itemsToRender) {
    TextureCache* cache = sceneServices().textureCache;
    Texture2D* texture = cache ? cache->addImage(tileFile) : nullptr;
    // A null texture is passed on deliberately, so that initWithTexture logs and returns the
    // failure.
    return initWithTexture(texture, itemWidth, itemHeight, itemsToRender);
}

bool AtlasNode::initWithTexture(Texture2D* texture, int itemWidth, int itemHeight, int itemsToRender) {
    if (!texture || itemWidth <= 0 || itemHeight <= 0 || itemsToRender < 0) {
        logMessage("ATLASNODE: cannot make tiles of %d x %d (texture %s)", itemWidth, itemHeight,
                   texture ? "given" : "missing");
        return false;
    }
    _itemWidth = itemWidth;
    _itemHeight = itemHeight;
    _colorUnmodified = Color3B::WHITE;
    _opacityModifyRGB = true;
    _blendFunc = BlendFunc::ALPHA_PREMULTIPLIED;
    auto* atlas = new (std::nothrow) TextureAtlas();
    if (!atlas || !atlas->initWithTexture(texture, itemsToRender)) {
        logMessage("ATLASNODE: cannot make an atlas of %d quads", itemsToRender);
        GE_SAFE_RELEASE(atlas);
        return false;
    }
    // The old atlas is given up only once the new one is built, so a failed init never leaves the
    // pointer dangling.
    GE_SAFE_RELEASE(_textureAtlas);
    _textureAtlas = atlas;
    updateBlendFunc();
    _opacityModifyRGB = texture->hasPremultipliedAlpha();
    calculateMaxItems();
    _quadsToDraw = itemsToRender;
    setGLProgramState(
        GLProgramState::getOrCreateWithGLProgramName(programkeys::POSITION_TEXTURE_COLOR_NO_MVP));
    return true;
}

void AtlasNode::calculateMaxItems() {
    const Texture2D* texture = _textureAtlas->getTexture();
    const Size size =
        _ignoreContentScaleFactor ? texture->getContentSizeInPixels() : texture->getContentSize();
    // Truncation drops a partial tile at the edge: a height of 100 with tiles of 32 gives 3 per
    // column.
    _itemsPerColumn = static_cast<int>(size.height / static_cast<float>(_itemHeight));
    _itemsPerRow = static_cast<int>(size.width / static_cast<float>(_itemWidth));
}

void AtlasNode::updateBlendFunc() {
    const Texture2D* texture = _textureAtlas->getTexture();
    const bool premultiplied = texture && texture->hasPremultipliedAlpha();
    _blendFunc = premultiplied ? BlendFunc::ALPHA_PREMULTIPLIED : BlendFunc::ALPHA_NON_PREMULTIPLIED;
    setOpacityModifyRGB(premultiplied);
}

Texture2D* AtlasNode::getTexture() const {
    return _textureAtlas ? _textureAtlas->getTexture() : nullptr;
}

void AtlasNode::setTexture(Texture2D* texture) {
    if (!_textureAtlas) return;
    _textureAtlas->setTexture(texture);
    updateBlendFunc();
    _opacityModifyRGB = texture && texture->hasPremultipliedAlpha();
}

void AtlasNode::setColor(const Color3B& color) {
    _colorUnmodified = color;
    Color3B shown = color;
    if (_opacityModifyRGB) {
        shown.r = timesOpacity(color.r, _displayedOpacity);
        shown.g = timesOpacity(color.g, _displayedOpacity);
        shown.b = timesOpacity(color.b, _displayedOpacity);
    }
    // The base gets the scaled colour: 200 at opacity 128 is passed on as 100, while getColor
    // still answers 200.
    Node::setColor(shown);
}

const Color3B& AtlasNode::getColor() const {
    return _opacityModifyRGB ? _colorUnmodified : Node::getColor();
}

void AtlasNode::setOpacity(uint8_t opacity) {
    Node::setOpacity(opacity);
    // Scaling starts again from the unmodified colour; scaling the already scaled one would darken
    // it further with each change of opacity.
    if (_opacityModifyRGB) setColor(_colorUnmodified);
}

void AtlasNode::setOpacityModifyRGB(bool modify) {
    // Read before the flag changes, because getColor picks its source by that flag. Read
    // afterwards, switching the flag off would return the scaled colour.
    const Color3B color = getColor();
    _opacityModifyRGB = modify;
    setColor(color);
}

void AtlasNode::updateColor() {
    if (!_textureAtlas) return;
    const Color4B color(_displayedColor.r, _displayedColor.g, _displayedColor.b, _displayedOpacity);
    const ssize_t count = _textureAtlas->getTotalQuads();
    if (count == 0) return;
    V3F_C4B_T2F_Quad* quads = _textureAtlas->getQuads();
    for (ssize_t i = 0; i < count; ++i)
        quads[i].tl.colors = quads[i].bl.colors = quads[i].tr.colors = quads[i].br.colors = color;
}

void AtlasNode::draw(Renderer* renderer, const Mat4& transform, uint32_t flags) {
    if (!_textureAtlas || _quadsToDraw <= 0) return;
    const Texture2D* texture = _textureAtlas->getTexture();
    // The count is capped by the atlas capacity, so asking for 10 quads from an atlas of 8 draws
    // 8.
    _quadCommand.init(_globalZOrder, texture ? texture->getName() : 0, getGLProgramState(), _blendFunc,
                      _textureAtlas->getQuads(), std::min(_quadsToDraw, _textureAtlas->getCapacity()),
                      transform, flags);
    renderer->addCommand(&_quadCommand);
}

}  // namespace ge2d
