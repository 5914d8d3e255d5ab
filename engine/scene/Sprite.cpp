// Index:
//   creation and init
//   texture and rectangle (layout, texture coordinates, the white texture)
//   frames and animations
//   flips, colour, blending
//   batch bookkeeping (batch node, dirty rule, children, ordering)
//   drawing and transforms

#include "scene/Sprite.h"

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
#include "renderer/image/Image.h"
#include "scene/Animation.h"
#include "scene/AnimationCache.h"
#include "scene/SpriteBatchNode.h"
#include "scene/SpriteFrame.h"
#include "scene/SpriteFrameCache.h"

namespace ge2d {

const char* const Sprite::WHITE_TEXTURE_KEY = "/ge_2x2_white_image";

namespace {

// Shared path of the create functions: allocate, run the given init, then hand the sprite to the
// autorelease pool. Autorelease comes last, so a sprite whose init failed is not yet in the pool
// and can be deleted directly. The caller gets no reference of its own: it must retain the sprite
// or give it a parent to keep it.
template <class Init>
Sprite* makeSprite(Init init) {
    auto* sprite = new (std::nothrow) Sprite();
    if (!sprite) return nullptr;
    if (!init(sprite)) {
        delete sprite;
        return nullptr;
    }
    sprite->autorelease();
    return sprite;
}

TextureCache* textureCache() {
    return sceneServices().textureCache;
}

// Null both when no director has set a cache and when the cache yields no texture, so callers test
// one result for both cases.
Texture2D* loadTexture(const std::string& filename) {
    TextureCache* cache = textureCache();
    return cache ? cache->addImage(filename) : nullptr;
}

// 0 is the GL name for no texture, so a null texture can be compared and drawn with without a
// separate case.
GLuint textureName(const Texture2D* texture) {
    return texture ? texture->getName() : 0;
}

}  // namespace

// --- creation and init ---------------------------------------------------------------------------

Sprite::Sprite() = default;

// The frame and the texture are the two references a sprite retains. The batch node and the atlas
// are plain pointers and must not be released here.
Sprite::~Sprite() {
    GE_SAFE_RELEASE(_spriteFrame);
    GE_SAFE_RELEASE(_texture);
}

Sprite* Sprite::create() {
    return makeSprite([](Sprite* s) { return s->init(); });
}

Sprite* Sprite::createWithTexture(Texture2D* texture) {
    return makeSprite([texture](Sprite* s) { return s->initWithTexture(texture); });
}

Sprite* Sprite::createWithTextureRect(Texture2D* texture, const Rect& rect, bool rotated) {
    return makeSprite([&](Sprite* s) { return s->initWithTextureRectRotated(texture, rect, rotated); });
}

Sprite* Sprite::createWithFile(const std::string& filename) {
    return makeSprite([&](Sprite* s) { return s->initWithFile(filename); });
}

Sprite* Sprite::createWithSpriteFrame(SpriteFrame* spriteFrame) {
    if (!spriteFrame) return nullptr;
    return makeSprite([spriteFrame](Sprite* s) { return s->initWithSpriteFrame(spriteFrame); });
}

Sprite* Sprite::createWithSpriteFrameName(const std::string& spriteFrameName) {
    SpriteFrame* frame = SpriteFrameCache::getInstance()->getSpriteFrameByName(spriteFrameName);
    if (!frame) {
        logMessage("SPRITE: no sprite frame named \"%s\"", spriteFrameName.c_str());
        return nullptr;
    }
    return createWithSpriteFrame(frame);
}

Sprite* Sprite::createWithPolygon(const PolygonInfo& info) {
    return makeSprite([&](Sprite* s) { return s->initWithPolygon(info); });
}

// A null texture becomes the white one and the rectangle is empty, so the sprite covers no area
// until it gets a rectangle or a frame.
bool Sprite::init() {
    return initWithTextureRect(nullptr, Rect::ZERO);
}

bool Sprite::initWithTexture(Texture2D* texture) {
    if (!texture) {
        logMessage("SPRITE: initWithTexture with a null texture");
        return false;
    }
    const Size size = texture->getContentSize();
    return initWithTextureRect(texture, Rect(0.0f, 0.0f, size.width, size.height));
}

bool Sprite::initWithTextureRect(Texture2D* texture, const Rect& rect) {
    return initWithTextureRectRotated(texture, rect, false);
}

bool Sprite::initWithFile(const std::string& filename) {
    Texture2D* texture = loadTexture(filename);
    if (!texture) return false;
    const Size size = texture->getContentSize();
    return initWithTextureRect(texture, Rect(0.0f, 0.0f, size.width, size.height));
}

bool Sprite::initWithFileRect(const std::string& filename, const Rect& rect) {
    Texture2D* texture = loadTexture(filename);
    return texture ? initWithTextureRect(texture, rect) : false;
}

bool Sprite::initWithSpriteFrameName(const std::string& spriteFrameName) {
    SpriteFrame* frame = SpriteFrameCache::getInstance()->getSpriteFrameByName(spriteFrameName);
    if (!frame) {
        logMessage("SPRITE: no sprite frame named \"%s\"", spriteFrameName.c_str());
        return false;
    }
    return initWithSpriteFrame(frame);
}

bool Sprite::initWithSpriteFrame(SpriteFrame* spriteFrame) {
    if (!spriteFrame) {
        logMessage("SPRITE: initWithSpriteFrame with a null frame");
        return false;
    }
    // The first call lays the sprite out as a plain, unrotated rectangle; setSpriteFrame then adds
    // the frame's offset, rotation, untrimmed size and mesh. The order matters, because the init
    // resets that layout. A 40x20 rectangle trimmed from a 50x30 image has content size 40x20
    // after the first call and 50x30 after the second.
    const bool result = initWithTextureRect(spriteFrame->getTexture(), spriteFrame->getRect());
    setSpriteFrame(spriteFrame);
    return result;
}

// The mesh is stored after initWithTexture, which ends by putting the plain quad into _polygonInfo
// and would overwrite it. info.rect is in pixels, so its size is divided by the content scale:
// 200x100 at scale 2 gives a content size of 100x50. _textureRect still covers the whole texture.
bool Sprite::initWithPolygon(const PolygonInfo& info) {
    Texture2D* texture = loadTexture(info.fileName);
    if (!texture || !initWithTexture(texture)) return false;
    _polygonInfo = info;
    setContentSize(info.rect.size / contentScaleFactor());
    return true;
}

bool Sprite::initWithTextureRectRotated(Texture2D* texture, const Rect& rect, bool rotated) {
    const bool result = Node::init();
    if (result) {
        // Cleared before setTexture runs below, since setTexture does nothing while a batch node
        // is set.
        _batchNode = nullptr;
        _recursiveDirty = false;
        setDirty(false);
        _opacityModifyRGB = true;
        _blendFunc = BlendFunc::ALPHA_PREMULTIPLIED;
        // Set directly, not through the setters, which would mirror the vertices of whatever mesh
        // is there now.
        _flippedX = _flippedY = false;
        // The Node version is called by name to centre the anchor without entering the dirty rule;
        // the flags are set once at the end.
        Node::setAnchorPoint(Vec2(0.5f, 0.5f));
        _offsetPosition = Vec2::ZERO;
        _quad = V3F_C4B_T2F_Quad();
        const Color4B white(255, 255, 255, 255);
        _quad.tl.colors = _quad.bl.colors = _quad.tr.colors = _quad.br.colors = white;
        setGLProgramState(
            GLProgramState::getOrCreateWithGLProgramName(programkeys::POSITION_TEXTURE_COLOR_NO_MVP));
        // Installing a new texture also runs updateBlendFunc, which replaces the premultiplied
        // default chosen above with the one the texture needs.
        setTexture(texture);
        setTextureRectRotated(rect, rotated, rect.size);
        setBatchNode(nullptr);
    }
    // Starts dirty, after setBatchNode(nullptr) has cleared the flags, so that the first
    // updateTransform in a batch computes the corners.
    _recursiveDirty = true;
    setDirty(true);
    return result;
}

// --- texture and rectangle ------------------------------------------------------------------------

Texture2D* Sprite::whiteTexture() const {
    // The texture is made on first demand and then found by its key, so sprites without a texture
    // share one. Null without a cache or when the image can't be made; setTexture copes with that.
    TextureCache* cache = textureCache();
    if (!cache) return nullptr;
    if (Texture2D* white = cache->getTextureForKey(WHITE_TEXTURE_KEY)) return white;
    // 2 x 2 pixels of 4 channels at 8 bits each make 16 bytes; 0xFF throughout is opaque white.
    unsigned char pixels[16];
    std::fill_n(pixels, 16, 0xFF);
    auto* image = new (std::nothrow) Image();
    if (!image) return nullptr;
    Texture2D* white = nullptr;
    if (image->initWithRawData(pixels, 16, 2, 2, 8, false))
        white = cache->addImageFromImage(image, WHITE_TEXTURE_KEY);
    // Gives up the reference from new whether or not the image was accepted; only the texture is
    // returned.
    image->release();
    return white;
}

void Sprite::setTexture(Texture2D* texture) {
    // Null is replaced before the comparison, so passing null twice finds the white texture
    // already in place and changes nothing.
    if (!texture) texture = whiteTexture();
    if (_batchNode || texture == _texture) return;
    // The new texture is retained before the old one is released. Both macros accept null, since
    // there may be no texture before and even the white one may be missing.
    GE_SAFE_RETAIN(texture);
    GE_SAFE_RELEASE(_texture);
    _texture = texture;
    updateBlendFunc();
}

void Sprite::setTextureByFileName(const std::string& filename) {
    Texture2D* texture = loadTexture(filename);
    setTexture(texture);
    if (!texture) {
        // A failed load leaves the white texture with an empty rectangle, so no white block
        // appears in place of the image. In batch mode setTexture is ignored, but the rectangle
        // changes all the same.
        setTextureRect(Rect::ZERO);
        return;
    }
    const Size size = texture->getContentSize();
    setTextureRect(Rect(0.0f, 0.0f, size.width, size.height));
}

void Sprite::setTextureRect(const Rect& rect) {
    setTextureRectRotated(rect, false, rect.size);
}

// Lays out the whole quad. The content size is that of the untrimmed image, while the rectangle is
// the part really stored in the texture; both must be set before computeOffsetPosition, which
// works from their difference.
void Sprite::setTextureRectRotated(const Rect& rect, bool rotated, const Size& untrimmedSize) {
    _textureRectRotated = rotated;
    setContentSize(untrimmedSize);
    setVertexRect(rect);
    setTextureCoords(rect);
    computeOffsetPosition();
    // In a batch the corners are relative to the batch node and depend on the transforms, so
    // updateTransform writes them later. Standalone they are in the sprite's own space and can be
    // written now.
    if (_batchNode) {
        setDirty(true);
    } else {
        setQuadPositions(_offsetPosition.x, _offsetPosition.y, _offsetPosition.x + _textureRect.size.width,
                         _offsetPosition.y + _textureRect.size.height);
    }
    // Puts the plain quad in place of any mesh, so a frame's mesh has to be assigned after this
    // call, as setSpriteFrame does.
    _polygonInfo.setQuad(&_quad);
}

// Finds the lower left corner of the trimmed rectangle inside the untrimmed size. The frame's
// offset runs from centre to centre, so half the trimmed margin is added, and a flip negates it.
// With content 100x50, rectangle 80x40 and offset (5, 0), the corner is (5 + 10, 0 + 5) = (15, 5);
// flipped in x it is (-5 + 10, 5) = (5, 5), which swaps the left margin of 15 with the right one
// of 5.
void Sprite::computeOffsetPosition() {
    const float relX =
        _flippedX ? -_unflippedOffsetPositionFromCenter.x : _unflippedOffsetPositionFromCenter.x;
    const float relY =
        _flippedY ? -_unflippedOffsetPositionFromCenter.y : _unflippedOffsetPositionFromCenter.y;
    _offsetPosition.x = relX + (_contentSize.width - _textureRect.size.width) * 0.5f;
    _offsetPosition.y = relY + (_contentSize.height - _textureRect.size.height) * 0.5f;
}

// y points up here, so y1 is the bottom edge and y2 the top.
void Sprite::setQuadPositions(float x1, float y1, float x2, float y2) {
    _quad.bl.vertices = Vec3(x1, y1, 0.0f);
    _quad.br.vertices = Vec3(x2, y1, 0.0f);
    _quad.tl.vertices = Vec3(x1, y2, 0.0f);
    _quad.tr.vertices = Vec3(x2, y2, 0.0f);
}

// Turns the rectangle into fractions of the texture, both measured in pixels. In a 128x128 texture
// at scale 1, origin (32, 16) and size 64x32 give left 0.25, right 0.75, top 0.125 and bottom
// 0.375. Without a texture the old coordinates stay, as there is no size to divide by.
void Sprite::setTextureCoords(const Rect& rectInPoints) {
    const Rect r = rectInPixels(rectInPoints);
    // In batch mode the atlas's texture is the one drawn, so its size must be the divisor.
    const Texture2D* texture = _batchNode && _textureAtlas ? _textureAtlas->getTexture() : _texture;
    if (!texture) return;
    const auto w = static_cast<float>(texture->getPixelsWide());
    const auto h = static_cast<float>(texture->getPixelsHigh());
    float left = r.origin.x / w;
    float top = r.origin.y / h;
    if (_textureRectRotated) {
        // Stored turned clockwise: the image's width runs down the texture.
        float right = (r.origin.x + r.size.height) / w;
        // The rectangle's size is that of the upright image, so width and height trade places. The
        // same 64x32 example now gives right (32 + 32) / 128 = 0.5 and bottom (16 + 64) / 128 =
        // 0.625.
        float bottom = (r.origin.y + r.size.width) / h;
        // The image's horizontal axis lies along the texture's vertical one, so a flip in x swaps
        // top and bottom, the reverse of the upright case below.
        if (_flippedX) std::swap(top, bottom);
        if (_flippedY) std::swap(left, right);
        _quad.bl.texCoords = Tex2F(left, top);
        _quad.br.texCoords = Tex2F(left, bottom);
        _quad.tl.texCoords = Tex2F(right, top);
        _quad.tr.texCoords = Tex2F(right, bottom);
        return;
    }
    float right = (r.origin.x + r.size.width) / w;
    float bottom = (r.origin.y + r.size.height) / h;
    if (_flippedX) std::swap(left, right);
    if (_flippedY) std::swap(top, bottom);
    // Texture rows count downwards while the sprite's y points up, so the bottom corners take the
    // larger vertical coordinate.
    _quad.bl.texCoords = Tex2F(left, bottom);
    _quad.br.texCoords = Tex2F(right, bottom);
    _quad.tl.texCoords = Tex2F(left, top);
    _quad.tr.texCoords = Tex2F(right, top);
}

// --- frames and animations ------------------------------------------------------------------------

void Sprite::setSpriteFrame(SpriteFrame* frame) {
    if (!frame) {
        logMessage("SPRITE: setSpriteFrame with a null frame ignored");
        return;
    }
    // Setting the frame already held skips the reference counting but still applies its layout
    // again, which undoes rectangle changes made in between.
    if (frame != _spriteFrame) {
        GE_SAFE_RELEASE(_spriteFrame);
        _spriteFrame = frame;
        frame->retain();
    }
    // Stored before setTextureRectRotated, whose computeOffsetPosition reads it.
    _unflippedOffsetPositionFromCenter = frame->getOffset();
    Texture2D* texture = frame->getTexture();
    if (texture != _texture) setTexture(texture);
    _textureRectRotated = frame->isRotated();
    setTextureRectRotated(frame->getRect(), frame->isRotated(), frame->getOriginalSize());
    // Comes after the layout call, which has just put the plain quad into _polygonInfo.
    if (frame->hasPolygonInfo()) {
        _polygonInfo = frame->getPolygonInfo();
        // The mesh comes white: give it the sprite's current colour.
        updateColor();
    }
}

void Sprite::setSpriteFrameByName(const std::string& spriteFrameName) {
    SpriteFrame* frame = SpriteFrameCache::getInstance()->getSpriteFrameByName(spriteFrameName);
    if (!frame) {
        logMessage("SPRITE: no sprite frame named \"%s\"; frame unchanged", spriteFrameName.c_str());
        return;
    }
    setSpriteFrame(frame);
}

void Sprite::setSpriteFrameFromAnimation(const std::string& animationName, ssize_t frameIndex) {
    Animation* animation = AnimationCache::getInstance()->getAnimation(animationName);
    if (!animation) {
        logMessage("SPRITE: no animation named \"%s\"; frame unchanged", animationName.c_str());
        return;
    }
    const auto& frames = animation->getFrames();
    if (frameIndex < 0 || static_cast<size_t>(frameIndex) >= frames.size()) {
        logMessage("SPRITE: animation \"%s\" has no frame %zd (it has %zu); frame unchanged",
                   animationName.c_str(), frameIndex, frames.size());
        return;
    }
    setSpriteFrame(frames.at(static_cast<size_t>(frameIndex))->getSpriteFrame());
}

// A stored frame wins even if setTexture or setTextureRect has since changed what is shown. The
// frame built otherwise takes pixels, so points are scaled up: at scale 2 the rectangle (10, 10,
// 50, 20) goes in as (20, 20, 100, 40).
SpriteFrame* Sprite::getSpriteFrame() const {
    if (_spriteFrame) return _spriteFrame;
    const float s = contentScaleFactor();
    return SpriteFrame::createWithTexture(_texture, rectInPixels(_textureRect), _textureRectRotated,
                                          _unflippedOffsetPositionFromCenter * s, _contentSize * s);
}

// Compares by value, not by pointer: a different frame object with the same rectangle, texture
// name and offset counts as displayed. Rotation and untrimmed size are not compared.
bool Sprite::isFrameDisplayed(SpriteFrame* frame) const {
    if (!frame) return false;
    return frame->getRect() == _textureRect && textureName(frame->getTexture()) == textureName(_texture) &&
           frame->getOffset() == _unflippedOffsetPositionFromCenter;
}

// --- flips, colour, blending ------------------------------------------------------------------------

void Sprite::setFlippedX(bool flippedX) {
    if (_flippedX == flippedX) return;
    _flippedX = flippedX;
    // Mirrors each vertex about the middle of the content size, which works for the quad and for
    // any frame mesh. With width 100, edges at 15 and 95 move to 85 and 5. The texture coordinates
    // stay with their vertices, so the image turns with them.
    for (int64_t i = 0; i < _polygonInfo.triangles.vertexCount; ++i) {
        float& x = _polygonInfo.triangles.vertices[i].vertices.x;
        x = _contentSize.width - x;
    }
    // With an atlas the corners have to be worked out again by updateTransform, which applies the
    // flip itself.
    if (_textureAtlas) setDirty(true);
}

void Sprite::setFlippedY(bool flippedY) {
    if (_flippedY == flippedY) return;
    _flippedY = flippedY;
    for (int64_t i = 0; i < _polygonInfo.triangles.vertexCount; ++i) {
        float& y = _polygonInfo.triangles.vertices[i].vertices.y;
        y = _contentSize.height - y;
    }
    if (_textureAtlas) setDirty(true);
}

// Writes the displayed colour, parents' effect included, into every vertex. When the colour must
// carry the opacity, each channel is multiplied by opacity / 255 and cut to a whole number: (200,
// 100, 50) at opacity 128 becomes (100, 50, 25), with alpha 128.
void Sprite::updateColor() {
    Color4B color(_displayedColor.r, _displayedColor.g, _displayedColor.b, _displayedOpacity);
    if (_opacityModifyRGB) {
        const float f = static_cast<float>(_displayedOpacity) / 255.0f;
        color.r = static_cast<uint8_t>(static_cast<float>(color.r) * f);
        color.g = static_cast<uint8_t>(static_cast<float>(color.g) * f);
        color.b = static_cast<uint8_t>(static_cast<float>(color.b) * f);
    }
    for (int64_t i = 0; i < _polygonInfo.triangles.vertexCount; ++i)
        _polygonInfo.triangles.vertices[i].colors = color;
    if (!_batchNode) return;
    // A colour change leaves the corners alone, so a sprite with an atlas slot sends its quad at
    // once. Without a slot it is marked dirty and waits for updateTransform.
    if (_atlasIndex != -1 && _textureAtlas)
        _textureAtlas->updateQuad(_quad, _atlasIndex);
    else
        setDirty(true);
}

void Sprite::setOpacityModifyRGB(bool modify) {
    if (_opacityModifyRGB == modify) return;
    _opacityModifyRGB = modify;
    updateColor();
}

// Blend function and colour rule must agree: premultiplied textures need vertex colours already
// multiplied by opacity, or fading would leave them too bright. Since setTexture calls this for
// each new texture, a custom blend function has to be set after the texture.
void Sprite::updateBlendFunc() {
    const bool premultiplied = _texture && _texture->hasPremultipliedAlpha();
    _blendFunc = premultiplied ? BlendFunc::ALPHA_PREMULTIPLIED : BlendFunc::ALPHA_NON_PREMULTIPLIED;
    setOpacityModifyRGB(premultiplied);
}

// Replaces the mesh alone: texture, rectangle and content size stay. The vertices keep the colours
// they came with until the next updateColor, and the next setTextureRectRotated puts the plain
// quad back.
void Sprite::setPolygonInfo(const PolygonInfo& info) {
    _polygonInfo = info;
}

// --- batch bookkeeping ---------------------------------------------------------------------------------

void Sprite::setBatchNode(SpriteBatchNode* batchNode) {
    // Joining only links the sprite to the batch and its atlas; the slot is assigned separately
    // through setAtlasIndex.
    _batchNode = batchNode;
    if (batchNode) {
        _transformToBatch = Mat4::IDENTITY;
        _textureAtlas = batchNode->getTextureAtlas();
        return;
    }
    _atlasIndex = -1;
    _textureAtlas = nullptr;
    _recursiveDirty = false;
    setDirty(false);
    // updateTransform had left the corners relative to the batch node. Standalone drawing applies
    // the node's transform itself, so the corners must return to the sprite's own space or the
    // transform would count twice.
    setQuadPositions(_offsetPosition.x, _offsetPosition.y, _offsetPosition.x + _textureRect.size.width,
                     _offsetPosition.y + _textureRect.size.height);
}

void Sprite::setDirtyRecursively(bool value) {
    _recursiveDirty = value;
    setDirty(value);
    for (Node* child : _children) {
        if (auto* sprite = dynamic_cast<Sprite*>(child)) sprite->setDirtyRecursively(true);
    }
}

void Sprite::markTransformInputsDirty() {
    // A set flag means the subtree was marked since the last updateTransform, so several setters
    // in a row pay for one walk.
    if (_recursiveDirty) return;
    _recursiveDirty = true;
    setDirty(true);
    // Descendants are marked too, because their corners are computed from this sprite's
    // _transformToBatch.
    if (!_children.empty()) setDirtyRecursively(true);
}

// Marks this sprite and its sprite ancestors up to the batch node. sortAllChildren turns back at a
// sprite that isn't marked, so a change deep in the tree would never be reached without marks on
// the way down. A sprite already marked ends the climb.
void Sprite::setReorderChildDirtyRecursively() {
    if (_reorderChildDirty) return;
    _reorderChildDirty = true;
    for (Node* node = _parent; node && node != _batchNode; node = node->getParent()) {
        if (auto* sprite = dynamic_cast<Sprite*>(node)) sprite->setReorderChildDirtyRecursively();
    }
}

// Must pass before the batch is touched, so that a child Node would refuse never takes up atlas
// room. Call it only in batch mode: _batchNode is used unchecked.
bool Sprite::canJoinBatch(Node* child) {
    if (!canAdopt(child)) return false;
    auto* sprite = dynamic_cast<Sprite*>(child);
    if (!sprite) {
        logMessage("SPRITE: addChild refused (a batched sprite takes only sprites as children)");
        return false;
    }
    return _batchNode->hasRoomFor(sprite);
}

void Sprite::addChild(Node* child) {
    // Null goes straight to Node, because the line below reads the child's z-order and name.
    if (!child) return Node::addChild(child);
    addChildWithName(child, child->getLocalZOrder(), child->getName());
}

void Sprite::addChildWithZOrder(Node* child, int localZOrder) {
    if (!child) return Node::addChildWithZOrder(child, localZOrder);
    addChildWithName(child, localZOrder, child->getName());
}

void Sprite::addChildWithTag(Node* child, int localZOrder, int tag) {
    if (_batchNode) {
        if (!canJoinBatch(child)) return;
        // The cast holds because canJoinBatch has just accepted only a Sprite. The child joins the
        // atlas first and the child list after, and the mark asks for a sort that brings the two
        // into order.
        _batchNode->appendChild(static_cast<Sprite*>(child));
        if (!_reorderChildDirty) setReorderChildDirtyRecursively();
    }
    Node::addChildWithTag(child, localZOrder, tag);
}

void Sprite::addChildWithName(Node* child, int localZOrder, const std::string& name) {
    if (_batchNode) {
        if (!canJoinBatch(child)) return;
        _batchNode->appendChild(static_cast<Sprite*>(child));
        if (!_reorderChildDirty) setReorderChildDirtyRecursively();
    }
    Node::addChildWithName(child, localZOrder, name);
}

void Sprite::removeChild(Node* child, bool cleanup) {
    // The parent test keeps another node's child from losing its quad through a mistaken call. The
    // quad goes before Node::removeChild, while the child is still attached.
    if (_batchNode && child && child->getParent() == this) {
        if (auto* sprite = dynamic_cast<Sprite*>(child)) _batchNode->removeSpriteFromAtlas(sprite);
    }
    Node::removeChild(child, cleanup);
}

void Sprite::removeAllChildrenWithCleanup(bool cleanup) {
    if (_batchNode) {
        // Has to run before Node empties the list, the only place these children can be found from
        // here.
        for (Node* child : _children) {
            if (auto* sprite = dynamic_cast<Sprite*>(child)) _batchNode->removeSpriteFromAtlas(sprite);
        }
    }
    Node::removeAllChildrenWithCleanup(cleanup);
}

void Sprite::reorderChild(Node* child, int localZOrder) {
    // Only the first change since the last sort tells the batch; later ones are covered by the
    // sort already pending.
    if (_batchNode && !_reorderChildDirty) {
        setReorderChildDirtyRecursively();
        _batchNode->reorderBatch(true);
    }
    Node::reorderChild(child, localZOrder);
}

void Sprite::sortAllChildren() {
    if (!_reorderChildDirty) return;
    sortNodesByOrder(_children);
    if (_batchNode) {
        // All descendants share one atlas order, so in a batch the sort goes down the tree.
        // Outside a batch only this level is sorted.
        for (Node* child : _children) child->sortAllChildren();
    }
    _reorderChildDirty = false;
}

// In a batch the transform is worked into the quad's corners, so this setter and those like it
// below must mark the sprite, or the batch would go on drawing the old corners.
void Sprite::setScaleX(float scaleX) {
    Node::setScaleX(scaleX);
    markTransformInputsDirty();
}

void Sprite::setScaleY(float scaleY) {
    Node::setScaleY(scaleY);
    markTransformInputsDirty();
}

void Sprite::setScale(float scale) {
    Node::setScale(scale);
    markTransformInputsDirty();
}

void Sprite::setScaleXY(float scaleX, float scaleY) {
    Node::setScaleXY(scaleX, scaleY);
    markTransformInputsDirty();
}

void Sprite::setPosition(const Vec2& position) {
    Node::setPosition(position);
    markTransformInputsDirty();
}

void Sprite::setPositionXY(float x, float y) {
    Node::setPositionXY(x, y);
    markTransformInputsDirty();
}

// updateTransform copies this value into the depth of all four corners.
void Sprite::setPositionZ(float positionZ) {
    Node::setPositionZ(positionZ);
    markTransformInputsDirty();
}

void Sprite::setSkewX(float skewX) {
    Node::setSkewX(skewX);
    markTransformInputsDirty();
}

void Sprite::setSkewY(float skewY) {
    Node::setSkewY(skewY);
    markTransformInputsDirty();
}

void Sprite::setAnchorPoint(const Vec2& anchorPoint) {
    Node::setAnchorPoint(anchorPoint);
    markTransformInputsDirty();
}

// A batch draws its atlas without asking each sprite, so hiding also has to pass through
// updateTransform, which collapses the quad.
void Sprite::setVisible(bool visible) {
    Node::setVisible(visible);
    markTransformInputsDirty();
}

void Sprite::setRotation(float rotation) {
    Node::setRotation(rotation);
    markTransformInputsDirty();
}

void Sprite::setRotationSkewX(float rotationX) {
    Node::setRotationSkewX(rotationX);
    markTransformInputsDirty();
}

void Sprite::setRotationSkewY(float rotationY) {
    Node::setRotationSkewY(rotationY);
    markTransformInputsDirty();
}

void Sprite::setIgnoreAnchorPointForPosition(bool ignore) {
    Node::setIgnoreAnchorPointForPosition(ignore);
}

// --- drawing and transforms -------------------------------------------------------------------------------

void Sprite::draw(Renderer* renderer, const Mat4& transform, uint32_t flags) {
    // The renderer is handed a pointer to a member, so the sprite, its command and its mesh must
    // stay alive and unchanged until the renderer has used them.
    _trianglesCommand.init(_globalZOrder, textureName(_texture), getGLProgramState(), _blendFunc,
                           _polygonInfo.triangles, transform, flags);
    renderer->addCommand(&_trianglesCommand);
}

void Sprite::updateTransform() {
    if (isDirty()) {
        // Null when the parent is the batch node itself: the sprite's own transform is then
        // already relative to the batch.
        auto* parentSprite = _parent != _batchNode ? dynamic_cast<Sprite*>(_parent) : nullptr;
        if (!_visible || (parentSprite && parentSprite->_hiddenByAncestor)) {
            // All corners at one point cover no area, so the sprite vanishes but keeps its atlas
            // slot. The flag is also set when the sprite itself is invisible, because children
            // read it to learn that they are hidden too.
            _quad.tl.vertices = _quad.bl.vertices = _quad.tr.vertices = _quad.br.vertices = Vec3();
            _hiddenByAncestor = true;
        } else {
            _hiddenByAncestor = false;
            // The sprite's own transform applies first and the parent's after it. The parent's
            // product already includes its ancestors, so one multiplication per level is enough,
            // provided parents are updated before their children.
            if (parentSprite)
                _transformToBatch = parentSprite->_transformToBatch * getNodeToParentTransform();
            else
                _transformToBatch = getNodeToParentTransform();

            float x1 = _offsetPosition.x, y1 = _offsetPosition.y;
            float x2 = x1 + _textureRect.size.width, y2 = y1 + _textureRect.size.height;
            // Swapping the edges mirrors the image: the left vertices take the right edge but keep
            // their texture coordinates.
            if (_flippedX) std::swap(x1, x2);
            if (_flippedY) std::swap(y1, y2);
            const float* m = _transformToBatch.m;
            // The two-dimensional part of a column-major matrix. c holds -m[4] and is subtracted
            // in map, so the sign cancels. For a quarter turn counterclockwise with translation
            // (100, 50), a = 0, b = 1, c = 1 and d = 0: the point (10, 0) maps to (100, 60) and
            // (0, 10) to (90, 50).
            const float a = m[0], b = m[1], c = -m[4], d = m[5], tx = m[12], ty = m[13];
            // The depth is this sprite's own; a parent's z is not added.
            const float z = _positionZ;
            auto map = [&](float px, float py) {
                return Vec3(px * a - py * c + tx, px * b + py * d + ty, z);
            };
            _quad.bl.vertices = map(x1, y1);
            _quad.br.vertices = map(x2, y1);
            _quad.tl.vertices = map(x1, y2);
            _quad.tr.vertices = map(x2, y2);
        }
        // A sprite without a slot (index -1) keeps the result in _quad alone.
        if (_textureAtlas && _atlasIndex >= 0) _textureAtlas->updateQuad(_quad, _atlasIndex);
        _recursiveDirty = false;
        setDirty(false);
    }
    // Comes last, even when nothing was dirty here, so a child updated from this point on finds
    // this sprite's transform and hidden flag up to date.
    Node::updateTransform();
}

std::string Sprite::getDescription() const {
    // Names the texture that is really drawn, which in batch mode is the atlas's and may differ
    // from _texture.
    const Texture2D* texture = _batchNode && _textureAtlas ? _textureAtlas->getTexture() : _texture;
    return "<Sprite | Tag = " + std::to_string(_tag) +
           ", TextureID = " + std::to_string(textureName(texture)) + ">";
}

}  // namespace ge2d
