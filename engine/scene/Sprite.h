#pragma once
// Sprite: a node showing one textured rectangle (or a frame's mesh).
//
// Index:
//   creation and init (every path ends in initWithTextureRectRotated)
//   texture and rectangle (layout of the quad: trim offset, rotation, flips)
//   frames and animations
//   flips, colour, blending
//   batch bookkeeping (children, ordering, the dirty rule)
//   drawing and transforms
//
// Standalone, a sprite draws itself with one triangles command. Inside a SpriteBatchNode it
// keeps its quad in the batch's atlas ("batch mode") and the batch draws it.
// Quad vertex order: top-left, bottom-left, top-right, bottom-right.

#include <string>

#include "core/math/Mat4.h"
#include "renderer/RenderTypes.h"
#include "renderer/TrianglesCommand.h"
#include "scene/Node.h"
#include "scene/PolygonInfo.h"
#include "scene/TextureProtocol.h"

namespace ge2d {

class SpriteBatchNode;
class SpriteFrame;
class Texture2D;
class TextureAtlas;

class Sprite : public Node, public TextureProtocol {
public:
    // Cache key of the opaque white 2x2 texture that stands in for a missing texture.
    static const char* const WHITE_TEXTURE_KEY;

    // --- creation: autoreleased, null when the init fails -----------------------------------
    static Sprite* create();
    static Sprite* createWithTexture(Texture2D* texture);
    static Sprite* createWithTextureRect(Texture2D* texture, const Rect& rect, bool rotated = false);
    static Sprite* createWithFile(const std::string& filename);
    static Sprite* createWithSpriteFrame(SpriteFrame* spriteFrame);
    static Sprite* createWithSpriteFrameName(const std::string& spriteFrameName);
    static Sprite* createWithPolygon(const PolygonInfo& info);

    ~Sprite() override;
    std::string getDescription() const override;

    bool init() override;
    virtual bool initWithTexture(Texture2D* texture);
    virtual bool initWithPolygon(const PolygonInfo& info);
    virtual bool initWithTextureRect(Texture2D* texture, const Rect& rect);
    virtual bool initWithTextureRectRotated(Texture2D* texture, const Rect& rect, bool rotated);
    virtual bool initWithSpriteFrame(SpriteFrame* spriteFrame);
    virtual bool initWithSpriteFrameName(const std::string& spriteFrameName);
    virtual bool initWithFile(const std::string& filename);
    virtual bool initWithFileRect(const std::string& filename, const Rect& rect);

    // --- texture and rectangle ---------------------------------------------------------------
    // Null stands for the white 2x2 texture. Ignored in batch mode (the batch's texture draws).
    void setTexture(Texture2D* texture) override;
    virtual void setTextureByFileName(const std::string& filename);
    Texture2D* getTexture() const override { return _texture; }
    // Rectangle in points, not rotated, untrimmed size = its size.
    virtual void setTextureRect(const Rect& rect);
    virtual void setTextureRectRotated(const Rect& rect, bool rotated, const Size& untrimmedSize);
    virtual void setVertexRect(const Rect& rect) { _textureRect = rect; }
    const Rect& getTextureRect() const { return _textureRect; }
    bool isTextureRectRotated() const { return _textureRectRotated; }
    const Vec2& getOffsetPosition() const { return _offsetPosition; }

    // --- frames ----------------------------------------------------------------------------------
    // A null frame, a name the frame cache lacks, an animation it lacks or an index past its
    // frames: nothing changes and one line is logged.
    virtual void setSpriteFrame(SpriteFrame* spriteFrame);
    virtual void setSpriteFrameByName(const std::string& spriteFrameName);
    virtual void setSpriteFrameAlias(SpriteFrame* spriteFrame) { setSpriteFrame(spriteFrame); }
    virtual void setSpriteFrameFromAnimation(const std::string& animationName, ssize_t frameIndex);
    virtual bool isFrameDisplayed(SpriteFrame* frame) const;
    // The frame last set; without one, a new autoreleased frame of the current texture and
    // rectangle (not stored).
    virtual SpriteFrame* getSpriteFrame() const;
    virtual SpriteFrame* getSpriteFrameAlias() const { return getSpriteFrame(); }
    virtual SpriteFrame* getSpriteFrameAlias2() const { return getSpriteFrame(); }

    // --- flips, colour, blending -----------------------------------------------------------------
    void setFlippedX(bool flippedX);
    bool isFlippedX() const { return _flippedX; }
    void setFlippedY(bool flippedY);
    bool isFlippedY() const { return _flippedY; }
    void setOpacityModifyRGB(bool modify) override;
    bool isOpacityModifyRGB() const override { return _opacityModifyRGB; }
    void setBlendFunc(const BlendFunc& blendFunc) override { _blendFunc = blendFunc; }
    const BlendFunc& getBlendFunc() const override { return _blendFunc; }

    // --- batch bookkeeping -------------------------------------------------------------------------
    virtual SpriteBatchNode* getBatchNode() const { return _batchNode; }
    virtual void setBatchNode(SpriteBatchNode* batchNode);
    TextureAtlas* getTextureAtlas() const { return _textureAtlas; }
    void setTextureAtlas(TextureAtlas* atlas) { _textureAtlas = atlas; }
    ssize_t getAtlasIndex() const { return _atlasIndex; }
    void setAtlasIndex(ssize_t index) { _atlasIndex = index; }
    virtual bool isDirty() const { return _dirty; }
    virtual void setDirty(bool dirty) { _dirty = dirty; }
    virtual void setDirtyRecursively(bool value);
    virtual void setReorderChildDirtyRecursively();
    bool isReorderChildDirty() const { return _reorderChildDirty; }
    bool isHiddenByAncestor() const { return _hiddenByAncestor; }

    const V3F_C4B_T2F_Quad& getQuad() const { return _quad; }
    const PolygonInfo& getPolygonInfo() const { return _polygonInfo; }
    void setPolygonInfo(const PolygonInfo& info);

    // Children: in batch mode every child must be a Sprite; it joins the batch too.
    void addChild(Node* child) override;
    void addChildWithZOrder(Node* child, int localZOrder) override;
    void addChildWithTag(Node* child, int localZOrder, int tag) override;
    void addChildWithName(Node* child, int localZOrder, const std::string& name) override;
    void removeChild(Node* child, bool cleanup = true) override;
    void removeAllChildrenWithCleanup(bool cleanup) override;
    void reorderChild(Node* child, int localZOrder) override;
    void sortAllChildren() override;

    // Transform setters: the Node change, then the dirty rule.
    void setScaleX(float scaleX) override;
    void setScaleY(float scaleY) override;
    void setScale(float scale) override;
    void setScaleXY(float scaleX, float scaleY) override;
    void setPosition(const Vec2& position) override;
    void setPositionXY(float x, float y) override;
    void setPositionZ(float positionZ) override;
    void setSkewX(float skewX) override;
    void setSkewY(float skewY) override;
    void setAnchorPoint(const Vec2& anchorPoint) override;
    void setVisible(bool visible) override;
    void setRotation(float rotation) override;
    void setRotationSkewX(float rotationX) override;
    void setRotationSkewY(float rotationY) override;
    void setIgnoreAnchorPointForPosition(bool ignore) override;

    // --- drawing and transforms ---------------------------------------------------------------------
    void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override;
    // Batch mode: rewrites the quad relative to the batch node when dirty.
    void updateTransform() override;
    const TrianglesCommand& getTrianglesCommand() const { return _trianglesCommand; }

    // Public for the create functions; build sprites with create.
    Sprite();

protected:
    virtual void setTextureCoords(const Rect& rect);
    virtual void updateBlendFunc();
    void updateColor() override;

    void markTransformInputsDirty();
    void setQuadPositions(float x1, float y1, float x2, float y2);
    void computeOffsetPosition();
    bool canJoinBatch(Node* child);
    Texture2D* whiteTexture() const;

    // What every frame's draw reads comes first and together: with thousands of sprites, the
    // cache lines each one costs is most of the frame. (The dirty flags live in Node, on the
    // line that moving a node touches anyway.)
    BlendFunc _blendFunc = BlendFunc::ALPHA_PREMULTIPLIED;
    Texture2D* _texture = nullptr;
    TrianglesCommand _trianglesCommand;
    V3F_C4B_T2F_Quad _quad;
    PolygonInfo _polygonInfo;
    TextureAtlas* _textureAtlas = nullptr;
    ssize_t _atlasIndex = -1;
    SpriteBatchNode* _batchNode = nullptr;
    SpriteFrame* _spriteFrame = nullptr;
    Rect _textureRect;
    bool _textureRectRotated = false;
    Vec2 _offsetPosition;
    Vec2 _unflippedOffsetPositionFromCenter;
    bool _opacityModifyRGB = false;
    bool _flippedX = false;
    bool _flippedY = false;
    Mat4 _transformToBatch;
};

}  // namespace ge2d
