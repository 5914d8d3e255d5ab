#pragma once
// SpriteFrame: one image inside a texture: its rectangle, whether it is stored turned by
// 90 degrees (clockwise), how it was trimmed (offset of the trimmed image's centre from the
// untrimmed centre, y up, and the untrimmed size) and optionally a mesh over its opaque
// pixels. Values are kept in pixels and in points (pixels / content scale factor).

#include <string>

#include "scene/actions/Action.h"
#include "core/base/Ref.h"
#include "core/math/Geometry.h"
#include "core/math/Vec2.h"
#include "scene/PolygonInfo.h"

namespace ge2d {

class Texture2D;

class SpriteFrame : public Ref, public Clonable {
public:
    static SpriteFrame* createWithTexture(Texture2D* texture, const Rect& rectInPixels, bool rotated,
                                          const Vec2& offsetInPixels, const Size& untrimmedSizeInPixels);
    // A frame whose texture is loaded by file name when it is first asked for.
    static SpriteFrame* createWithTextureFilename(const std::string& filename, const Rect& rectInPixels,
                                                  bool rotated, const Vec2& offsetInPixels,
                                                  const Size& untrimmedSizeInPixels);

    ~SpriteFrame() override;

    bool initWithTexture(Texture2D* texture, const Rect& rectInPixels, bool rotated,
                         const Vec2& offsetInPixels, const Size& untrimmedSizeInPixels);
    bool initWithTextureFilename(const std::string& filename, const Rect& rectInPixels, bool rotated,
                                 const Vec2& offsetInPixels, const Size& untrimmedSizeInPixels);

    // Same texture (or file name), rectangle, rotation and trim; the mesh is not copied.
    SpriteFrame* clone() const override;

    // The texture, else the one the texture cache gives for the file name (not kept), else null.
    Texture2D* getTexture() const;
    void setTexture(Texture2D* texture);
    const std::string& getTextureFilename() const { return _textureFilename; }

    const Rect& getRect() const { return _rect; }
    const Rect& getRectInPixels() const { return _rectInPixels; }
    void setRectInPixels(const Rect& rectInPixels);
    bool isRotated() const { return _rotated; }
    void setRotated(bool rotated) { _rotated = rotated; }
    const Vec2& getOffset() const { return _offset; }
    const Vec2& getOffsetInPixels() const { return _offsetInPixels; }
    void setOffsetInPixels(const Vec2& offsetInPixels);
    // The untrimmed size.
    const Size& getOriginalSize() const { return _untrimmedSize; }
    const Size& getOriginalSizeInPixels() const { return _untrimmedSizeInPixels; }
    void setOriginalSizeInPixels(const Size& sizeInPixels);

    // Deep copy.
    void setPolygonInfo(const PolygonInfo& info) { _polygonInfo = info; }
    const PolygonInfo& getPolygonInfo() const { return _polygonInfo; }
    bool hasPolygonInfo() const { return _polygonInfo.triangles.vertexCount != 0; }

    // Public for the create functions; build frames with create.
    SpriteFrame() = default;

private:
    SpriteFrame(const SpriteFrame&) = delete;
    SpriteFrame& operator=(const SpriteFrame&) = delete;

    void setPixelValues(const Rect& rectInPixels, bool rotated, const Vec2& offsetInPixels,
                        const Size& untrimmedSizeInPixels);

    Vec2 _offset;
    Size _untrimmedSize;
    Rect _rectInPixels;
    bool _rotated = false;
    Rect _rect;
    Vec2 _offsetInPixels;
    Size _untrimmedSizeInPixels;
    Texture2D* _texture = nullptr;
    std::string _textureFilename;
    PolygonInfo _polygonInfo;
};

// Points from pixels by the director's content scale factor, component by component.
float contentScaleFactor();
Rect rectInPoints(const Rect& pixels);
Rect rectInPixels(const Rect& points);

}  // namespace ge2d
