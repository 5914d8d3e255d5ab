// Index: creation; initialisers; rebuilding (update, cutting the cells, placing the pieces);
// cap insets, nine-slicing and state; flips and scale; visit and lifecycle; colour and
// opacity.

#include "ui/Scale9Sprite.h"

#include <algorithm>
#include <new>

#include "core/base/Log.h"
#include "core/base/Macros.h"
#include "renderer/GLProgramCache.h"
#include "renderer/GLProgramState.h"
#include "renderer/MatrixStack.h"
#include "renderer/Texture2D.h"
#include "scene/Sprite.h"
#include "scene/SpriteBatchNode.h"
#include "scene/SpriteFrame.h"
#include "scene/SpriteFrameCache.h"

namespace ge2d::ui {

namespace {

// The test is exact, with no tolerance. An all-zero rectangle stands for "not given" in this
// class: callers then take the whole texture, the insets recorded for the frame, or thirds of the
// image.
bool isZero(const Rect& r) {
    return r.origin.x == 0.0f && r.origin.y == 0.0f && r.size.width == 0.0f && r.size.height == 0.0f;
}

bool isZero(const Size& s) {
    return s.width == 0.0f && s.height == 0.0f;
}

// Cells in the trimmed-away (transparent) margin of the image shrink or vanish.
Rect intersectWith(const Rect& cell, const Rect& trimmed) {
    // Without an overlap the size is clamped to 0 rather than going negative: a cell spanning x 0
    // to 10 against a trimmed part starting at 12 gives right - x = -2, hence width 0, and
    // addPiece later skips it.
    const float x = std::max(cell.origin.x, trimmed.origin.x);
    const float y = std::max(cell.origin.y, trimmed.origin.y);
    const float right = std::min(cell.getMaxX(), trimmed.getMaxX());
    const float bottom = std::min(cell.getMaxY(), trimmed.getMaxY());
    return Rect(x, y, std::max(0.0f, right - x), std::max(0.0f, bottom - y));
}

// A cell of the unrotated image to its place on a texture that stores the image turned a
// quarter: the origin follows (x, y) -> (tx - y, ty + x) over the cell's corners; the size
// stays unrotated, as the sprite's rotated rectangle wants it.
Rect toRotatedTexture(const Rect& cell, float tx, float ty) {
    // With tx = 100 and ty = 50, the cell (10, 0, 20, 5) becomes (95, 60, 20, 5). On the sheet it
    // covers 5 across and 20 down, since width and height are swapped there.
    return Rect(tx - cell.origin.y - cell.size.height, ty + cell.origin.x, cell.size.width, cell.size.height);
}

// The product is taken in int because it would not fit a byte. 200 under a parent of 128 gives
// 25600 / 255 = 100, rounded down; a parent of 255 leaves the value as it is.
uint8_t scaleByte(uint8_t value, uint8_t parent) {
    return static_cast<uint8_t>(static_cast<int>(value) * static_cast<int>(parent) / 255);
}

}  // namespace

// --- creation ------------------------------------------------------------------------------------------

Scale9Sprite::Scale9Sprite() {
    setAnchorPoint(Vec2(0.5f, 0.5f));
}

// Succeeds without an image: init() passes a null sprite, which initWithSpriteFull accepts. An
// image can follow later through an initialiser or setSpriteFrame.
Scale9Sprite* Scale9Sprite::create() {
    auto* sprite = new (std::nothrow) Scale9Sprite();
    if (sprite && sprite->init()) {
        sprite->autorelease();
        return sprite;
    }
    delete sprite;
    return nullptr;
}

// Returns null when the frame cache does not know the name, as well as when the allocation fails.
Scale9Sprite* Scale9Sprite::createWithSpriteFrameName(const std::string& spriteFrameName) {
    auto* sprite = new (std::nothrow) Scale9Sprite();
    if (sprite && sprite->initWithSpriteFrameNameOnly(spriteFrameName)) {
        sprite->autorelease();
        return sprite;
    }
    delete sprite;
    logMessage("Could not allocate Scale9Sprite()");
    return nullptr;
}

Scale9Sprite::~Scale9Sprite() {
    // Pieces that are still running get their onExit here and lose their parent pointer before
    // this object is gone.
    cleanupSlicedSprites();
    GE_SAFE_RELEASE(_scale9Image);
}

// --- initialisers -----------------------------------------------------------------------------------------

bool Scale9Sprite::init() {
    return initWithSprite(nullptr, Rect::ZERO, Rect::ZERO);
}

bool Scale9Sprite::initWithFile(const std::string& file, const Rect& rect, const Rect& capInsets) {
    return initWithSprite(Sprite::createWithFile(file), rect, capInsets);
}

bool Scale9Sprite::initWithFileAndRect(const std::string& file, const Rect& rect) {
    return initWithFile(file, rect, Rect::ZERO);
}

bool Scale9Sprite::initWithFileAndCapInsets(const Rect& capInsets, const std::string& file) {
    return initWithFile(file, Rect::ZERO, capInsets);
}

bool Scale9Sprite::initWithFileOnly(const std::string& file) {
    return initWithFile(file, Rect::ZERO, Rect::ZERO);
}

bool Scale9Sprite::initWithSpriteFrame(SpriteFrame* spriteFrame, const Rect& capInsets) {
    if (!spriteFrame)
        return initWithSpriteFull(nullptr, Rect::ZERO, false, Vec2::ZERO, Size::ZERO, capInsets);
    spriteFrame->getTexture();
    return initWithSpriteFull(Sprite::createWithSpriteFrame(spriteFrame), spriteFrame->getRect(),
                              spriteFrame->isRotated(), spriteFrame->getOffset(),
                              spriteFrame->getOriginalSize(), capInsets);
}

bool Scale9Sprite::initWithSpriteFrameOnly(SpriteFrame* spriteFrame) {
    return initWithSpriteFrame(spriteFrame, Rect::ZERO);
}

bool Scale9Sprite::initWithSpriteFrameName(const std::string& spriteFrameName, const Rect& capInsets) {
    SpriteFrame* frame = SpriteFrameCache::getInstance()->getSpriteFrameByName(spriteFrameName);
    // An unknown name fails before any member has changed, so the current image stays.
    if (!frame) return false;
    return initWithSpriteFrame(frame, capInsets);
}

bool Scale9Sprite::initWithSpriteFrameNameOnly(const std::string& spriteFrameName) {
    return initWithSpriteFrameName(spriteFrameName, Rect::ZERO);
}

bool Scale9Sprite::initWithSpriteRotated(Sprite* sprite, const Rect& rect, bool rotated,
                                         const Rect& capInsets) {
    // A zero offset and an original size equal to the rectangle mean that nothing was trimmed off.
    // A zero rectangle passes on a zero size too, and updateWithSpriteFull then fills in both.
    return initWithSpriteFull(sprite, rect, rotated, Vec2::ZERO, rect.size, capInsets);
}

bool Scale9Sprite::initWithSprite(Sprite* sprite, const Rect& rect, const Rect& capInsets) {
    return initWithSpriteRotated(sprite, rect, false, capInsets);
}

bool Scale9Sprite::initWithSpriteFull(Sprite* sprite, const Rect& rect, bool rotated, const Vec2& offset,
                                      const Size& originalSize, const Rect& capInsets) {
    // No sprite counts as success and changes nothing; init() relies on this to make an empty
    // object.
    if (!sprite) return true;
    // adoptNinePatchInfo runs while the arguments are evaluated, so _isPatch9 already describes
    // the new image when updateWithSpriteFull cuts the cells and sets the content size.
    updateWithSpriteFull(sprite, rect, rotated, offset, originalSize, adoptNinePatchInfo(sprite, capInsets));
    return true;
}

// Whether the sprite's texture records insets for its frame decides the patch-9 flag, for
// every image in turn: a plain image after a patch-9 one keeps its whole size. Zero insets
// become the recorded ones.
Rect Scale9Sprite::adoptNinePatchInfo(Sprite* sprite, const Rect& capInsets) {
    _isPatch9 = false;
    Texture2D* texture = sprite->getTexture();
    if (!texture || !texture->hasNinePatchInfo()) return capInsets;
    const Rect recorded = texture->getSpriteFrameCapInset(sprite->getSpriteFrame());
    if (isZero(recorded)) return capInsets;
    _isPatch9 = true;
    return isZero(capInsets) ? recorded : capInsets;
}

bool Scale9Sprite::initWithBatchNodeRotated(SpriteBatchNode* batchNode, const Rect& rect, bool rotated,
                                            const Rect& capInsets) {
    // The sprite serves to carry the batch node's texture; rect picks the part to show. A null
    // batch node ends as an empty object, like a null sprite.
    Sprite* sprite = batchNode ? Sprite::createWithTexture(batchNode->getTexture()) : nullptr;
    return initWithSpriteRotated(sprite, rect, rotated, capInsets);
}

bool Scale9Sprite::initWithBatchNode(SpriteBatchNode* batchNode, const Rect& rect, const Rect& capInsets) {
    return initWithBatchNodeRotated(batchNode, rect, false, capInsets);
}

// --- blending -----------------------------------------------------------------------------------------

void Scale9Sprite::setBlendFunc(const BlendFunc& blendFunc) {
    // The given function holds until the next updateWithSpriteFull, which chooses again from the
    // texture.
    _blendFunc = blendFunc;
    applyBlendFunc();
}

// Records the choice without passing it to any sprite; applyBlendFunc does that once the pieces
// exist. With premultiplied alpha the colour channels have to fade along with the opacity, hence
// _opacityModifyRGB.
void Scale9Sprite::updateBlendFunc(Texture2D* texture) {
    if (texture && texture->hasPremultipliedAlpha()) {
        _blendFunc = BlendFunc::ALPHA_PREMULTIPLIED;
        _opacityModifyRGB = true;
    } else {
        _blendFunc = BlendFunc::ALPHA_NON_PREMULTIPLIED;
        _opacityModifyRGB = false;
    }
}

void Scale9Sprite::applyBlendFunc() {
    if (_scale9Image) _scale9Image->setBlendFunc(_blendFunc);
    // The cast holds because addPiece fills this list with Sprites. Anything else put there would
    // break it.
    for (Node* piece : _protectedChildren) static_cast<Sprite*>(piece)->setBlendFunc(_blendFunc);
}

// --- rebuilding
// ---------------------------------------------------------------------------------------------

bool Scale9Sprite::updateWithSprite(Sprite* sprite, const Rect& rect, bool rotated, const Rect& capInsets) {
    return updateWithSpriteFull(sprite, rect, rotated, Vec2::ZERO, rect.size, capInsets);
}

// Every change of image, insets or mode that needs new pieces ends up here. The steps are: drop
// the old pieces, take over the frame, store the geometry, cut new pieces, then give them
// blending, shader, colour and opacity.
bool Scale9Sprite::updateWithSpriteFull(Sprite* sprite, const Rect& rect, bool rotated, const Vec2& offset,
                                        const Size& originalSize, const Rect& capInsets) {
    // Read before the rebuild and set again at the end, because the new pieces know nothing of the
    // colour and opacity in force.
    const uint8_t opacity = getOpacity();
    const Color3B colour = getColor();
    // The pieces go before the checks, so a false return below leaves the object without any,
    // while _scale9Image stays.
    cleanupSlicedSprites();

    if (sprite) {
        updateBlendFunc(sprite->getTexture());
        if (!sprite->getSpriteFrame()) return false;
        if (!_scale9Image) {
            _scale9Image = sprite;
            // This reference is kept for the life of the object and given back in the destructor.
            // Later images reuse the same sprite and just hand it their frame.
            _scale9Image->retain();
        } else {
            _scale9Image->setSpriteFrame(sprite->getSpriteFrame());
        }
    } else {
        _blendFunc = BlendFunc::ALPHA_NON_PREMULTIPLIED;
        _opacityModifyRGB = false;
    }
    if (!_scale9Image || !_scale9Image->getSpriteFrame()) return false;

    Rect imageRect = rect;
    Size untrimmed = originalSize;
    if (isZero(imageRect) && _scale9Image->getTexture())
        imageRect = Rect(Vec2::ZERO, _scale9Image->getTexture()->getContentSize());
    // For a 64 by 32 texture with a zero rectangle and a zero original size, imageRect becomes (0,
    // 0, 64, 32) and the untrimmed size 64 by 32.
    if (isZero(untrimmed)) untrimmed = imageRect.size;

    _spriteRect = imageRect;
    _offset = offset;
    _spriteFrameRotated = rotated;
    _originalSize = untrimmed;
    _preferredSize = untrimmed;
    // _capInsets keeps what the caller gave, while createSlicedSprites may replace a zero
    // _capInsetsInternal by thirds. Keeping both lets a later rebuild from _capInsets work out the
    // thirds afresh.
    _capInsets = capInsets;
    _capInsetsInternal = capInsets;

    // Cutting comes before applyBlendFunc and setState, since both walk the list of pieces and
    // would otherwise miss the new ones.
    if (_scale9Enabled) createSlicedSprites();
    applyBlendFunc();
    setState(_brightState);

    Size content = untrimmed;
    // A patch-9 image carries a one-pixel marker border on each side that is not shown, so an
    // image of 34 by 34 gets a content size of 32 by 32.
    if (_isPatch9) content = Size(content.width - 2.0f, content.height - 2.0f);
    setContentSize(content);

    if (_spritesGenerated) {
        setOpacity(opacity);
        setColor(colour);
    }
    _spritesGenerated = true;
    return true;
}

// Undoes addPiece: ends the running state, cuts the link to the parent, and gives back the
// reference held by each slot. The slots must end up null, because updatePositions takes a
// non-null slot for a live piece. Calling it with no pieces does nothing.
void Scale9Sprite::cleanupSlicedSprites() {
    for (Node* piece : _protectedChildren) {
        if (piece->isRunning()) piece->onExit();
        piece->setParent(nullptr);
    }
    for (Sprite** slot :
         {&_topLeft, &_top, &_topRight, &_left, &_centre, &_right, &_bottomLeft, &_bottom, &_bottomRight}) {
        GE_SAFE_RELEASE_NULL(*slot);
    }
    _protectedChildren.clear();
}

void Scale9Sprite::addPiece(Sprite** slot, Texture2D* texture, const Rect& cell) {
    // An empty cell leaves its slot null, so a zero inset simply yields no piece on that side. The
    // test also catches the negative sizes that come from insets larger than the image or from
    // trimming the marker border off an empty cell.
    if (cell.size.width <= 0.0f || cell.size.height <= 0.0f) return;
    Sprite* piece = Sprite::createWithTextureRect(texture, cell, _spriteFrameRotated);
    if (!piece) return;
    // The slot's own reference, released again in cleanupSlicedSprites.
    piece->retain();
    *slot = piece;
    _protectedChildren.pushBack(piece);
    piece->setParent(this);
    // If this node is already on stage, its own onEnter has passed and will not reach a piece made
    // now, so the piece is entered by hand.
    if (_running) piece->onEnter();
    _reorderProtectedChildDirty = true;
}

// Works in two coordinate systems: cells are first laid out in the untrimmed, unrotated image,
// then clipped to the part that was really stored, and finally moved to their place on the
// texture.
void Scale9Sprite::createSlicedSprites() {
    const float width = _originalSize.width, height = _originalSize.height;
    // Without insets the image is cut into equal thirds: 90 by 60 gives the centre cell (30, 20,
    // 30, 20).
    if (isZero(_capInsetsInternal)) _capInsetsInternal = Rect(width / 3, height / 3, width / 3, height / 3);
    const Rect& r = _spriteRect;

    // The untrimmed image around the trimmed one, and the trimmed part in its coordinates.
    const int ox = static_cast<int>(_offset.x + (width - r.size.width) / 2);
    // The margin is half of what trimming removed, shifted by the frame's offset, and the cast
    // drops fractions: height 50 trimmed to 41 with offset 0 gives 4.5, hence 4.
    const int oy = static_cast<int>(_offset.y + (height - r.size.height) / 2);
    // The rectangle the image would fill on the texture had it not been trimmed. It can reach over
    // neighbouring images, which is why cells are clipped to trimmed. For a rotated frame the
    // margins swap axes, as the image's height runs along the texture's x.
    const Rect original = _spriteFrameRotated ? Rect(r.origin.x - oy, r.origin.y - ox, width, height)
                                              : Rect(r.origin.x - ox, r.origin.y - oy, width, height);
    const Rect trimmed(static_cast<float>(ox), static_cast<float>(oy), r.size.width, r.size.height);

    const float cx = _capInsetsInternal.origin.x, cy = _capInsetsInternal.origin.y;
    const float cw = _capInsetsInternal.size.width, ch = _capInsetsInternal.size.height;
    // What the insets leave over for the right column and the bottom row: width 100 with cx = 20
    // and cw = 50 leaves rw = 30.
    const float rw = original.size.width - (cx + cw), bh = original.size.height - (cy + ch);
    // Row by row from the top (texture coordinates grow downward).
    Rect cells[9] = {Rect(0, 0, cx, cy),       Rect(cx, 0, cw, cy),       Rect(cx + cw, 0, rw, cy),
                     Rect(0, cy, cx, ch),      Rect(cx, cy, cw, ch),      Rect(cx + cw, cy, rw, ch),
                     Rect(0, cy + ch, cx, bh), Rect(cx, cy + ch, cw, bh), Rect(cx + cw, cy + ch, rw, bh)};
    enum { TL, T, TR, L, C, R, BL, B, BR };
    // Copied before the clipping, because layout must reckon with the full cells: a transparent
    // margin that is not stored still takes up its room in the node.
    Rect unclipped[3] = {cells[TL], cells[C], cells[BR]};

    if (cx + cw <= width || cy + ch <= height) {
        for (Rect& cell : cells) cell = intersectWith(cell, trimmed);
    }

    auto place = [&](const Rect& cell) {
        if (!_spriteFrameRotated) return Rect(cell.origin + original.origin, cell.size);
        // With image height 40 and original at (100, 200), the top-left cell (0, 0, 10, 8) lands
        // at (140 - 8, 200) = (132, 200): the image's top edge lies along the right side of its
        // place on the texture.
        return toRotatedTexture(cell, original.size.height + original.origin.x, original.origin.y);
    };
    for (Rect& cell : cells) cell = place(cell);
    for (Rect& cell : unclipped) cell = place(cell);

    // Three cells are enough, since rows and columns share their sizes: the top-left gives the
    // left width and top height, the bottom-right the right width and bottom height, the centre
    // the rest.
    _topLeftSize = unclipped[0].size;
    _centerSize = unclipped[1].size;
    _bottomRightSize = unclipped[2].size;
    if (_isPatch9) {
        // Takes the marker pixel off each outer side, matching the 2 that updateWithSpriteFull
        // takes off the content size.
        _topLeftSize = Size(_topLeftSize.width - 1, _topLeftSize.height - 1);
        _bottomRightSize = Size(_bottomRightSize.width - 1, _bottomRightSize.height - 1);
    }

    const Rect& c = cells[C];
    const Rect& u = unclipped[1];
    if (!_spriteFrameRotated) {
        // How far clipping moved the middle of the centre cell. A cell from 30 to 60 clipped to 36
        // to 60 moves its middle from 45 to 48, so x is 3. The y difference is reversed because
        // texture coordinates grow downward and node coordinates upward.
        _centerOffset = Vec2((c.origin.x + c.size.width / 2) - (u.origin.x + u.size.width / 2),
                             (u.origin.y + u.size.height / 2) - (c.origin.y + c.size.height / 2));
    } else {
        // On a rotated frame texture x runs along the image's height and texture y along its
        // width, so halves of height and width change places here and the result is turned back to
        // the image's axes.
        const float dx = (c.origin.x + c.size.height / 2) - (u.origin.x + u.size.height / 2);
        const float dy = (u.origin.y + u.size.width / 2) - (c.origin.y + c.size.width / 2);
        _centerOffset = Vec2(-dy, dx);
    }

    if (_isPatch9) {
        // The marker border: x, y, width, height changes per cell.
        struct Trim {
            float dx, dy, dw, dh;
        };
        // Each outer cell loses the pixel on its outer sides: a top-left cell (0, 0, 10, 10)
        // becomes (1, 1, 9, 9). The origin moves just where the border lies at the low end of a
        // texture axis.
        static const Trim kPlain[9] = {{1, 1, -1, -1}, {0, 1, 0, -1}, {0, 1, -1, -1},
                                       {1, 0, -1, 0},  {0, 0, 0, 0},  {0, 0, -1, 0},
                                       {1, 0, -1, -1}, {0, 0, 0, -1}, {0, 0, -1, -1}};
        // Sizes change as in the plain table, as they stay unrotated. The origins differ: the
        // image's left border is at low texture y and its bottom border at low texture x.
        static const Trim kRotated[9] = {{0, 1, -1, -1}, {0, 0, 0, -1}, {0, 0, -1, -1},
                                         {0, 1, -1, 0},  {0, 0, 0, 0},  {0, 0, -1, 0},
                                         {1, 1, -1, -1}, {1, 0, 0, -1}, {1, 0, -1, -1}};
        const Trim* trims = _spriteFrameRotated ? kRotated : kPlain;
        for (int i = 0; i < 9; ++i) {
            cells[i] = Rect(cells[i].origin.x + trims[i].dx, cells[i].origin.y + trims[i].dy,
                            cells[i].size.width + trims[i].dw, cells[i].size.height + trims[i].dh);
        }
    }

    Texture2D* texture = _scale9Image->getTexture();
    addPiece(&_centre, texture, cells[C]);
    addPiece(&_top, texture, cells[T]);
    addPiece(&_bottom, texture, cells[B]);
    addPiece(&_left, texture, cells[L]);
    addPiece(&_right, texture, cells[R]);
    addPiece(&_topLeft, texture, cells[TL]);
    addPiece(&_topRight, texture, cells[TR]);
    addPiece(&_bottomLeft, texture, cells[BL]);
    addPiece(&_bottomRight, texture, cells[BR]);
}

// A centre cell without width or height gives its axis scale 0 instead of a division by zero.
void Scale9Sprite::updatePositions() {
    const Size& size = _contentSize;
    // The centre stretches over what the corners leave free. Content width 200 with corners of 20
    // each and a centre of 40 gives 160 / 40 = 4.
    const float horizontal =
        _centerSize.width != 0.0f
            ? (size.width - _topLeftSize.width - _bottomRightSize.width) / _centerSize.width
            : 0.0f;
    const float vertical =
        _centerSize.height != 0.0f
            ? (size.height - _topLeftSize.height - _bottomRightSize.height) / _centerSize.height
            : 0.0f;
    const float left = _topLeftSize.width, bottom = _bottomRightSize.height;
    const float middleWidth = _centerSize.width * horizontal, middleHeight = _centerSize.height * vertical;
    // The offset is measured in unscaled image units and grows with the stretched piece: 3 at
    // scale 4 shifts the centre by 12.
    const float centreX = left + middleWidth / 2 + _centerOffset.x * horizontal;
    const float centreY = bottom + middleHeight / 2 + _centerOffset.y * vertical;

    // Each anchor is the side or corner that faces the middle, so a clipped border piece stays
    // flush with its neighbour and its missing margin falls on the outside. Null slots are empty
    // cells.
    auto place = [](Sprite* piece, const Vec2& anchor, float x, float y) {
        if (!piece) return;
        piece->setAnchorPoint(anchor);
        piece->setPosition(Vec2(x, y));
    };
    place(_bottomLeft, Vec2(1, 1), left, bottom);
    place(_bottomRight, Vec2(0, 1), left + middleWidth, bottom);
    place(_topLeft, Vec2(1, 0), left, bottom + middleHeight);
    place(_topRight, Vec2(0, 0), left + middleWidth, bottom + middleHeight);
    place(_left, Vec2(1, 0.5f), left, centreY);
    place(_right, Vec2(0, 0.5f), left + middleWidth, centreY);
    place(_top, Vec2(0.5f, 0), centreX, bottom + middleHeight);
    place(_bottom, Vec2(0.5f, 1), centreX, bottom);
    place(_centre, Vec2(0.5f, 0.5f), centreX, centreY);
    // Corners keep their size, side pieces stretch along one axis, and the centre along both.
    if (_left) _left->setScaleY(vertical);
    if (_right) _right->setScaleY(vertical);
    if (_top) _top->setScaleX(horizontal);
    if (_bottom) _bottom->setScaleX(horizontal);
    if (_centre) _centre->setScaleXY(horizontal, vertical);
}

void Scale9Sprite::adjustScale9ImagePosition() {
    if (!_scale9Image) return;
    const Vec2& anchor = _scale9Image->getAnchorPoint();
    // Puts the image's anchor at the same fraction of the content area: width 100 and anchor 0.5
    // give x = 50. The image itself is not scaled to the content size.
    _scale9Image->setPosition(Vec2(_contentSize.width * anchor.x, _contentSize.height * anchor.y));
}

// The source sprite takes the frame itself, so that plain mode shows the frame and not the
// whole sheet it lies on.
void Scale9Sprite::setSpriteFrame(SpriteFrame* spriteFrame, const Rect& capInsets) {
    if (!spriteFrame) return;
    Sprite* sprite = Sprite::createWithSpriteFrame(spriteFrame);
    if (!sprite) return;
    updateWithSpriteFull(sprite, spriteFrame->getRect(), spriteFrame->isRotated(), spriteFrame->getOffset(),
                         spriteFrame->getOriginalSize(), adoptNinePatchInfo(sprite, capInsets));
    insetsFromCapInsets();
}

// --- cap insets, nine-slicing and state --------------------------------------------------------------

void Scale9Sprite::insetsFromCapInsets() {
    // Reads _originalSize, so it has to run after updateWithSpriteFull has stored the new one.
    // With width 90, x = 30 and inset width 30, the right inset is 30.
    _insetLeft = _capInsets.origin.x;
    _insetTop = _capInsets.origin.y;
    _insetRight = _originalSize.width - _insetLeft - _capInsets.size.width;
    _insetBottom = _originalSize.height - _insetTop - _capInsets.size.height;
}

void Scale9Sprite::setPreferredSize(const Size& size) {
    setContentSize(size);
    _preferredSize = size;
}

void Scale9Sprite::setCapInsets(const Rect& capInsets) {
    // A copy, because the rebuild resets the content size to the image's own; it is put back at
    // the end so that new insets do not resize the node.
    const Size content = _contentSize;
    // Goes past adoptNinePatchInfo, so the patch-9 flag stays as the image set it, and zero insets
    // mean thirds here, not the recorded ones.
    updateWithSpriteFull(_scale9Image, _spriteRect, _spriteFrameRotated, _offset, _originalSize, capInsets);
    insetsFromCapInsets();
    setContentSize(content);
}

void Scale9Sprite::setScale9Enabled(bool enabled) {
    if (_scale9Enabled == enabled) return;
    _scale9Enabled = enabled;
    // Needed for switching off, where no rebuild follows to remove the pieces. Switching on
    // rebuilds and thereby sets the content size back to the image's; switching off leaves the
    // size alone.
    cleanupSlicedSprites();
    markTransformDirty();
    if (_scale9Enabled && _scale9Image) {
        updateWithSpriteFull(_scale9Image, _spriteRect, _spriteFrameRotated, _offset, _originalSize,
                             _capInsets);
    }
    _positionsAreDirty = true;
}

// Also called from updateWithSpriteFull with the stored state, so that newly cut pieces get the
// right shader. A state with no program here is remembered but leaves the shaders as they are.
void Scale9Sprite::setState(State state) {
    const char* key = nullptr;
    if (state == State::NORMAL) key = programkeys::POSITION_TEXTURE_COLOR_NO_MVP;
    if (state == State::GRAY) key = programkeys::UI_GRAY_SCALE;
    GLProgramState* programState = key ? GLProgramState::getOrCreateWithGLProgramName(key) : nullptr;
    if (programState) {
        if (_scale9Image) _scale9Image->setGLProgramState(programState);
        if (_scale9Enabled) {
            for (Node* piece : _protectedChildren) piece->setGLProgramState(programState);
        }
    }
    _brightState = state;
}

// --- flips and scale
// -------------------------------------------------------------------------------------------

void Scale9Sprite::setFlippedX(bool flippedX) {
    // Must be read before the flag changes. With scale 2 unflipped, reading first gives 2 and
    // stores -2 in Node; reading after the change would give -2, which setScaleX would turn back
    // into 2, and no flip would show.
    const float scale = getScaleX();
    _flippedX = flippedX;
    setScaleX(scale);
}

void Scale9Sprite::setFlippedY(bool flippedY) {
    const float scale = getScaleY();
    _flippedY = flippedY;
    setScaleY(scale);
}

void Scale9Sprite::setScaleX(float scaleX) {
    // The flip lives in the sign of Node's scale, and getScaleX takes it out again, so callers see
    // the scale they set.
    Node::setScaleX(_flippedX ? -scaleX : scaleX);
}

void Scale9Sprite::setScaleY(float scaleY) {
    Node::setScaleY(_flippedY ? -scaleY : scaleY);
}

float Scale9Sprite::getScaleX() const {
    return _flippedX ? -Node::getScaleX() : Node::getScaleX();
}

float Scale9Sprite::getScaleY() const {
    return _flippedY ? -Node::getScaleY() : Node::getScaleY();
}

void Scale9Sprite::setScale(float scale) {
    // Passing through this class's setters keeps a flip; z has none.
    setScaleX(scale);
    setScaleY(scale);
    setScaleZ(scale);
}

void Scale9Sprite::setScaleXY(float scaleX, float scaleY) {
    setScaleX(scaleX);
    setScaleY(scaleY);
}

// --- visit and lifecycle
// -------------------------------------------------------------------------------------

void Scale9Sprite::setContentSize(const Size& size) {
    Node::setContentSize(size);
    // Layout waits for the next visit, so several changes in one frame cost one updatePositions.
    _positionsAreDirty = true;
}

void Scale9Sprite::setAnchorPoint(const Vec2& anchorPoint) {
    Node::setAnchorPoint(anchorPoint);
    // In plain mode the image must share the anchor, as adjustScale9ImagePosition places it by its
    // own.
    if (!_scale9Enabled && _scale9Image) _scale9Image->setAnchorPoint(anchorPoint);
    _positionsAreDirty = true;
}

void Scale9Sprite::sortAllProtectedChildren() {
    // Positions and order have separate flags: a resize moves pieces without re-sorting them, and
    // a new piece calls for sorting.
    if (_positionsAreDirty) {
        updatePositions();
        adjustScale9ImagePosition();
        _positionsAreDirty = false;
    }
    if (_reorderProtectedChildDirty) {
        sortNodesByOrder(_protectedChildren);
        _reorderProtectedChildDirty = false;
    }
}

void Scale9Sprite::visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) {
    // Returns before the matrix push, so push and pop stay paired. A hidden node also keeps its
    // dirty flags until it is shown again.
    if (!_visible) return;
    const uint32_t flags = processParentFlags(parentTransform, parentFlags);
    _matrixStack->pushModelView(_modelViewTransform);

    sortAllChildren();
    sortAllProtectedChildren();
    // Draw order is children below zero, pieces below zero, the node itself, remaining pieces,
    // remaining children. i and j carry on from the first loops into the last ones, which relies
    // on both lists being sorted just before.
    size_t i = 0, j = 0;
    for (; i < _children.size(); ++i) {
        Node* child = _children.at(i);
        if (child->getLocalZOrder() >= 0) break;
        child->visit(renderer, _modelViewTransform, flags);
    }
    bool imageDrawn = false;
    if (_scale9Enabled) {
        for (; j < _protectedChildren.size(); ++j) {
            Node* piece = _protectedChildren.at(j);
            if (piece->getLocalZOrder() >= 0) break;
            piece->visit(renderer, _modelViewTransform, flags);
        }
    } else if (_scale9Image && _scale9Image->getLocalZOrder() < 0) {
        _scale9Image->visit(renderer, _modelViewTransform, flags);
        // Keeps the plain image from being drawn a second time after the node's own draw.
        imageDrawn = true;
    }
    if (isVisitableByVisitingCamera()) draw(renderer, _modelViewTransform, flags);
    if (_scale9Enabled) {
        for (; j < _protectedChildren.size(); ++j)
            _protectedChildren.at(j)->visit(renderer, _modelViewTransform, flags);
    } else if (_scale9Image && !imageDrawn) {
        _scale9Image->visit(renderer, _modelViewTransform, flags);
    }
    for (; i < _children.size(); ++i) _children.at(i)->visit(renderer, _modelViewTransform, flags);

    _matrixStack->popModelView();
}

void Scale9Sprite::cleanup() {
    Node::cleanup();
    // Pieces are held apart from _children, so Node's own walk does not reach them; this and the
    // following lifecycle methods pass each call on by hand.
    for (Node* piece : _protectedChildren) piece->cleanup();
}

void Scale9Sprite::onEnter() {
    Node::onEnter();
    for (Node* piece : _protectedChildren) piece->onEnter();
}

void Scale9Sprite::onExit() {
    Node::onExit();
    // Afterwards the pieces no longer count as running, and cleanupSlicedSprites, which checks for
    // that, will not call onExit on them twice.
    for (Node* piece : _protectedChildren) piece->onExit();
}

void Scale9Sprite::onEnterTransitionDidFinish() {
    Node::onEnterTransitionDidFinish();
    for (Node* piece : _protectedChildren) piece->onEnterTransitionDidFinish();
}

void Scale9Sprite::onExitTransitionDidStart() {
    Node::onExitTransitionDidStart();
    for (Node* piece : _protectedChildren) piece->onExitTransitionDidStart();
}

void Scale9Sprite::setCameraMask(unsigned short mask, bool applyChildren) {
    Node::setCameraMask(mask, applyChildren);
    // Both the image and the pieces get the mask, so it holds whichever of the two visit draws.
    if (_scale9Image) _scale9Image->setCameraMask(mask, applyChildren);
    for (Node* piece : _protectedChildren) piece->setCameraMask(mask, applyChildren);
}

// --- colour and opacity ------------------------------------------------------------------------------------

void Scale9Sprite::updateDisplayedColor(const Color3B& parentColor) {
    _displayedColor = Color3B(scaleByte(_realColor.r, parentColor.r), scaleByte(_realColor.g, parentColor.g),
                              scaleByte(_realColor.b, parentColor.b));
    updateColor();
    if (_scale9Image) _scale9Image->updateDisplayedColor(_displayedColor);
    // Image and pieces make up this node's own look and follow its colour whatever the cascade
    // flag says; added children follow when it is set.
    for (Node* piece : _protectedChildren) piece->updateDisplayedColor(_displayedColor);
    if (_cascadeColorEnabled) {
        for (Node* child : _children) child->updateDisplayedColor(_displayedColor);
    }
}

void Scale9Sprite::updateDisplayedOpacity(uint8_t parentOpacity) {
    // An own opacity of 128 under a parent of 128 shows as 16384 / 255 = 64. The product is handed
    // down as the next level's parent value.
    _displayedOpacity = scaleByte(_realOpacity, parentOpacity);
    updateColor();
    if (_scale9Image) _scale9Image->updateDisplayedOpacity(_displayedOpacity);
    for (Node* piece : _protectedChildren) piece->updateDisplayedOpacity(_displayedOpacity);
    if (_cascadeOpacityEnabled) {
        for (Node* child : _children) child->updateDisplayedOpacity(_displayedOpacity);
    }
}

void Scale9Sprite::disableCascadeColor() {
    // White is the neutral parent colour: scaleByte with 255 returns each channel unchanged, so a
    // node using the same formula shows its own colour.
    for (Node* child : _children) child->updateDisplayedColor(Color3B::WHITE);
    for (Node* piece : _protectedChildren) piece->updateDisplayedColor(Color3B::WHITE);
    if (_scale9Image) _scale9Image->updateDisplayedColor(Color3B::WHITE);
}

void Scale9Sprite::disableCascadeOpacity() {
    // Drops the parent's share, leaving this node's own opacity; 255 plays the same neutral part
    // for those below.
    _displayedOpacity = _realOpacity;
    for (Node* child : _children) child->updateDisplayedOpacity(255);
    for (Node* piece : _protectedChildren) piece->updateDisplayedOpacity(255);
}

}  // namespace ge2d::ui
