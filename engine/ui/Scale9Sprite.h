#pragma once
// Scale9Sprite: one image stretched to any size without distorting its corners. Four cap
// insets cut the image into a 3 x 3 grid; the corners keep their size, the edges stretch
// along one axis, the centre along both. Each cell is a sprite of its own (the "pieces"),
// held in a private child list beside the ordinary children. Images whose texture carries
// nine-patch markers (".9.png") are cut by those, and their one-pixel marker border is
// never drawn.
//
// Index: creation; initialisers (files, frames, sprites, batch nodes); rebuilding; flips
// and scale; colour, opacity and lifecycle; members.
//
// Pieces are placed lazily: size changes only mark the positions dirty, and the next visit
// scales and places the pieces. The sprite adds no render command of its own: the pieces
// draw as sprites.

#include <cstdint>
#include <string>

#include "core/base/Vector.h"
#include "core/math/Geometry.h"
#include "renderer/RenderTypes.h"
#include "scene/Node.h"
#include "scene/TextureProtocol.h"

namespace ge2d {

class Sprite;
class SpriteBatchNode;
class SpriteFrame;
class Texture2D;

namespace ui {

class Scale9Sprite : public Node, public BlendProtocol {
public:
    enum class State : int32_t { NORMAL = 0, GRAY = 1 };

    // --- creation: autoreleased, null on failure ------------------------------------------
    // Empty: nothing to show until an image is given.
    static Scale9Sprite* create();
    // Null, with "Could not allocate Scale9Sprite()" in the log, when the frame is missing.
    static Scale9Sprite* createWithSpriteFrameName(const std::string& spriteFrameName);

    ~Scale9Sprite() override;
    std::string getDescription() const override { return "Scale9Sprite"; }

    // --- initialisers ------------------------------------------------------------------------
    bool init() override;
    virtual bool initWithFile(const std::string& file, const Rect& rect, const Rect& capInsets);
    virtual bool initWithFileAndRect(const std::string& file, const Rect& rect);
    virtual bool initWithFileAndCapInsets(const Rect& capInsets, const std::string& file);
    virtual bool initWithFileOnly(const std::string& file);
    virtual bool initWithSpriteFrame(SpriteFrame* spriteFrame, const Rect& capInsets);
    virtual bool initWithSpriteFrameOnly(SpriteFrame* spriteFrame);
    // False when the frame cache lacks the name.
    virtual bool initWithSpriteFrameName(const std::string& spriteFrameName, const Rect& capInsets);
    virtual bool initWithSpriteFrameNameOnly(const std::string& spriteFrameName);
    virtual bool initWithSpriteRotated(Sprite* sprite, const Rect& rect, bool rotated, const Rect& capInsets);
    virtual bool initWithSprite(Sprite* sprite, const Rect& rect, const Rect& capInsets);
    // True even when the image cannot be cut (no frame): the sprite then shows nothing.
    virtual bool initWithSpriteFull(Sprite* sprite, const Rect& rect, bool rotated, const Vec2& offset,
                                    const Size& originalSize, const Rect& capInsets);
    virtual bool initWithBatchNodeRotated(SpriteBatchNode* batchNode, const Rect& rect, bool rotated,
                                          const Rect& capInsets);
    virtual bool initWithBatchNode(SpriteBatchNode* batchNode, const Rect& rect, const Rect& capInsets);

    // --- blending ------------------------------------------------------------------------------
    void setBlendFunc(const BlendFunc& blendFunc) override;
    const BlendFunc& getBlendFunc() const override { return _blendFunc; }

    // --- rebuilding --------------------------------------------------------------------------------
    virtual bool updateWithSprite(Sprite* sprite, const Rect& rect, bool rotated, const Rect& capInsets);
    // Rebuilds the pieces from the sprite's image; false when there is no image to cut.
    virtual bool updateWithSpriteFull(Sprite* sprite, const Rect& rect, bool rotated, const Vec2& offset,
                                      const Size& originalSize, const Rect& capInsets);
    virtual void setSpriteFrame(SpriteFrame* spriteFrame, const Rect& capInsets = Rect::ZERO);
    // Sets the content size; the pieces follow at the next visit.
    void setPreferredSize(const Size& size);
    const Size& getPreferredSize() const { return _preferredSize; }
    void setCapInsets(const Rect& capInsets);
    const Rect& getCapInsets() const { return _capInsets; }
    float getInsetLeft() const { return _insetLeft; }
    float getInsetTop() const { return _insetTop; }
    float getInsetRight() const { return _insetRight; }
    float getInsetBottom() const { return _insetBottom; }
    // Off: the whole image is drawn as one plain sprite at its own size.
    void setScale9Enabled(bool enabled);
    bool isScale9Enabled() const { return _scale9Enabled; }
    // The whole image.
    Sprite* getSprite() const { return _scale9Image; }
    // NORMAL draws as is, GRAY through the grey-scale program.
    void setState(State state);
    State getState() const { return _brightState; }
    bool isPatch9() const { return _isPatch9; }

    // --- flips and scale: the node scale carries the flip's sign --------------------------------
    virtual void setFlippedX(bool flippedX);
    virtual bool isFlippedX() const { return _flippedX; }
    virtual void setFlippedY(bool flippedY);
    virtual bool isFlippedY() const { return _flippedY; }
    void setScaleX(float scaleX) override;
    void setScaleY(float scaleY) override;
    float getScaleX() const override;
    float getScaleY() const override;
    void setScale(float scale) override;
    void setScaleXY(float scaleX, float scaleY) override;
    float getScale() const override { return getScaleX(); }

    // --- node overrides --------------------------------------------------------------------------
    void setContentSize(const Size& size) override;
    void setAnchorPoint(const Vec2& anchorPoint) override;
    void visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) override;
    void cleanup() override;
    void onEnter() override;
    void onExit() override;
    void onEnterTransitionDidFinish() override;
    void onExitTransitionDidStart() override;
    void updateDisplayedColor(const Color3B& parentColor) override;
    void updateDisplayedOpacity(uint8_t parentOpacity) override;
    void setCameraMask(unsigned short mask, bool applyChildren = true) override;
    // Places the pieces when their positions are dirty; sorts them when one was added.
    virtual void sortAllProtectedChildren();

    // The pieces, in creation order (centre, top, bottom, left, right, then the corners).
    const Vector<Node*>& getPieces() const { return _protectedChildren; }
    // Sizes of the source's unclipped top-left, centre and bottom-right cells; the centre's
    // shift caused by trimming. For inspection.
    const Size& getTopLeftSize() const { return _topLeftSize; }
    const Size& getCenterSize() const { return _centerSize; }
    const Size& getBottomRightSize() const { return _bottomRightSize; }
    const Vec2& getCenterOffset() const { return _centerOffset; }
    Sprite* getCenterPiece() const { return _centre; }
    Sprite* getTopLeftPiece() const { return _topLeft; }
    Sprite* getTopPiece() const { return _top; }
    Sprite* getBottomRightPiece() const { return _bottomRight; }

protected:
    Scale9Sprite();

    void disableCascadeColor() override;
    void disableCascadeOpacity() override;

    void cleanupSlicedSprites();
    Rect adoptNinePatchInfo(Sprite* sprite, const Rect& capInsets);
    void createSlicedSprites();
    void updatePositions();
    void adjustScale9ImagePosition();
    void applyBlendFunc();
    void updateBlendFunc(Texture2D* texture);
    void addPiece(Sprite** slot, Texture2D* texture, const Rect& cell);
    void insetsFromCapInsets();

    bool _spritesGenerated = false;
    Rect _spriteRect;
    bool _spriteFrameRotated = false;
    Rect _capInsetsInternal;
    bool _positionsAreDirty = true;
    Sprite* _scale9Image = nullptr;
    Sprite* _topLeft = nullptr;
    Sprite* _top = nullptr;
    Sprite* _topRight = nullptr;
    Sprite* _left = nullptr;
    Sprite* _centre = nullptr;
    Sprite* _right = nullptr;
    Sprite* _bottomLeft = nullptr;
    Sprite* _bottom = nullptr;
    Sprite* _bottomRight = nullptr;
    bool _scale9Enabled = true;
    BlendFunc _blendFunc = BlendFunc::ALPHA_NON_PREMULTIPLIED;
    Size _topLeftSize;
    Size _centerSize;
    Size _bottomRightSize;
    Vec2 _centerOffset;
    Size _originalSize;
    Vec2 _offset;
    Size _preferredSize;
    Rect _capInsets;
    float _insetLeft = 0.0f;
    float _insetTop = 0.0f;
    float _insetRight = 0.0f;
    float _insetBottom = 0.0f;
    Vector<Node*> _protectedChildren;
    bool _reorderProtectedChildDirty = false;
    bool _flippedX = false;
    bool _flippedY = false;
    bool _isPatch9 = false;
    State _brightState = State::NORMAL;
    bool _opacityModifyRGB = false;
};

}  // namespace ui
}  // namespace ge2d
