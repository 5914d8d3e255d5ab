/*
 * Describes a part of a texture in two units at once: the pixel values are what callers supply,
 * and the setters derive the point values by dividing by the current content scale factor. The
 * point values are stored results, so a later change of the factor does not reach them until a
 * setter runs again. A frame either holds a retained texture or a file name that is resolved
 * through the texture cache on request, and a held texture takes precedence. The create functions
 * and clone share the same init path, so both units are filled in together.
 */
#include "scene/SpriteFrame.h"

#include <new>

#include "renderer/RenderServices.h"
#include "renderer/Texture2D.h"
#include "renderer/TextureCache.h"
#include "scene/SceneServices.h"

namespace ge2d {

float contentScaleFactor() {
    return renderServices().contentScaleFactor;
}

// With a factor of 2, a pixel rectangle at (10, 20) of size 64 x 32 becomes one at (5, 10) of size
// 32 x 16. The factor must not be zero. rectInPixels is the inverse.
Rect rectInPoints(const Rect& pixels) {
    const float s = contentScaleFactor();
    return Rect(pixels.origin.x / s, pixels.origin.y / s, pixels.size.width / s, pixels.size.height / s);
}

Rect rectInPixels(const Rect& points) {
    const float s = contentScaleFactor();
    return Rect(points.origin.x * s, points.origin.y * s, points.size.width * s, points.size.height * s);
}

namespace {
// The init functions passed in here return true in every case, so in practice null means that the
// allocation failed. The result is autoreleased and must be retained to be kept.
template <class Init>
SpriteFrame* makeFrame(Init init) {
    auto* frame = new (std::nothrow) SpriteFrame();
    if (!frame) return nullptr;
    if (!init(frame)) {
        delete frame;
        return nullptr;
    }
    frame->autorelease();
    return frame;
}
}  // namespace

SpriteFrame* SpriteFrame::createWithTexture(Texture2D* texture, const Rect& rectInPixels, bool rotated,
                                            const Vec2& offsetInPixels, const Size& untrimmedSizeInPixels) {
    return makeFrame([&](SpriteFrame* f) {
        return f->initWithTexture(texture, rectInPixels, rotated, offsetInPixels, untrimmedSizeInPixels);
    });
}

SpriteFrame* SpriteFrame::createWithTextureFilename(const std::string& filename, const Rect& rectInPixels,
                                                    bool rotated, const Vec2& offsetInPixels,
                                                    const Size& untrimmedSizeInPixels) {
    return makeFrame([&](SpriteFrame* f) {
        return f->initWithTextureFilename(filename, rectInPixels, rotated, offsetInPixels,
                                          untrimmedSizeInPixels);
    });
}

SpriteFrame::~SpriteFrame() {
    GE_SAFE_RELEASE(_texture);
}

bool SpriteFrame::initWithTexture(Texture2D* texture, const Rect& rectInPixels, bool rotated,
                                  const Vec2& offsetInPixels, const Size& untrimmedSizeInPixels) {
    // A null texture is accepted, and init still succeeds.
    setTexture(texture);
    setPixelValues(rectInPixels, rotated, offsetInPixels, untrimmedSizeInPixels);
    return true;
}

bool SpriteFrame::initWithTextureFilename(const std::string& filename, const Rect& rectInPixels, bool rotated,
                                          const Vec2& offsetInPixels, const Size& untrimmedSizeInPixels) {
    // Drops any texture held before, because getTexture would prefer it to the file name. Nothing
    // is loaded here, so a bad file name shows up only when the texture is asked for.
    setTexture(nullptr);
    _textureFilename = filename;
    setPixelValues(rectInPixels, rotated, offsetInPixels, untrimmedSizeInPixels);
    return true;
}

void SpriteFrame::setPixelValues(const Rect& rectInPixels, bool rotated, const Vec2& offsetInPixels,
                                 const Size& untrimmedSizeInPixels) {
    // Goes through the setters rather than the fields, so that the point values are derived as
    // well.
    setRectInPixels(rectInPixels);
    setOffsetInPixels(offsetInPixels);
    setOriginalSizeInPixels(untrimmedSizeInPixels);
    _rotated = rotated;
}

void SpriteFrame::setRectInPixels(const Rect& rectInPixels) {
    _rectInPixels = rectInPixels;
    _rect = rectInPoints(rectInPixels);
}

void SpriteFrame::setOffsetInPixels(const Vec2& offsetInPixels) {
    const float s = contentScaleFactor();
    _offsetInPixels = offsetInPixels;
    _offset = Vec2(offsetInPixels.x / s, offsetInPixels.y / s);
}

void SpriteFrame::setOriginalSizeInPixels(const Size& sizeInPixels) {
    const float s = contentScaleFactor();
    _untrimmedSizeInPixels = sizeInPixels;
    _untrimmedSize = Size(sizeInPixels.width / s, sizeInPixels.height / s);
}

SpriteFrame* SpriteFrame::clone() const {
    // The copy is built from the pixel values, so its point values follow the factor in force now.
    SpriteFrame* copy = createWithTextureFilename(_textureFilename, _rectInPixels, _rotated, _offsetInPixels,
                                                  _untrimmedSizeInPixels);
    // A frame made from a texture may have no file name, so the texture is handed over separately;
    // both frames then hold their own reference to it.
    if (copy) copy->setTexture(_texture);
    return copy;
}

Texture2D* SpriteFrame::getTexture() const {
    if (_texture) return _texture;
    if (_textureFilename.empty()) return nullptr;
    TextureCache* cache = sceneServices().textureCache;
    // The result is not stored, so each call asks the cache again until setTexture supplies a
    // texture.
    return cache ? cache->addImage(_textureFilename) : nullptr;
}

void SpriteFrame::setTexture(Texture2D* texture) {
    if (texture == _texture) return;
    // The new texture is retained before the old one is released, in case the old one held the
    // last reference to it. Null is allowed on either side.
    GE_SAFE_RETAIN(texture);
    GE_SAFE_RELEASE(_texture);
    _texture = texture;
}

}  // namespace ge2d
