// Index: registration and creation; the image; fitting and the percentage; direction,
// nine-slicing and cap insets; cloning.

#include "ui/LoadingBar.h"

#include <new>

#include "core/base/ObjectFactory.h"
#include "scene/Sprite.h"
#include "ui/Scale9Sprite.h"

namespace ge2d::ui {

namespace {

// Ties the name "LoadingBar" to create(), so the factory gets an autoreleased bar, or null when
// creation fails.
const ObjectFactory::TypeEntry kLoadingBarType("LoadingBar", []() -> Ref* { return LoadingBar::create(); });

constexpr int kBarRendererZ = -1;
constexpr int kBarRendererTag = -1;

}  // namespace

// Each axis is limited on its own. With an image 10 wide and an inset 20 wide, x becomes 5 and the
// width 1; the height stays as given if it fits. An image with no extent on an axis gets an empty
// slice there. Only the inset's size is compared, not its origin.
Rect limitCapInsets(const Rect& capInsets, const Size& size) {
    Rect r = capInsets;
    if (size.width < capInsets.size.width) {
        r.origin.x = size.width / 2;
        r.size.width = size.width > 0.0f ? 1.0f : 0.0f;
    }
    if (size.height < capInsets.size.height) {
        r.origin.y = size.height / 2;
        r.size.height = size.height > 0.0f ? 1.0f : 0.0f;
    }
    return r;
}

// --- registration and creation ------------------------------------------------------------------------

LoadingBar* LoadingBar::create() {
    auto* bar = new (std::nothrow) LoadingBar();
    if (bar && bar->init()) {
        bar->autorelease();
        return bar;
    }
    delete bar;
    return nullptr;
}

// The image is loaded first because cutting to the percentage needs its size. Until setPercent()
// runs the bar stands at its default of 100.
LoadingBar* LoadingBar::createWithTexture(const std::string& textureName, TextureResType type,
                                          float percentage) {
    LoadingBar* bar = create();
    if (!bar) return nullptr;
    bar->loadTexture(textureName, type);
    bar->setPercent(percentage);
    return bar;
}

LoadingBar::~LoadingBar() = default;

// The anchor matches the default direction, LEFT: the renderer hangs from the middle of its left
// edge and so grows rightward. Later direction changes move the anchor.
void LoadingBar::initRenderer() {
    _barRenderer = Scale9Sprite::create();
    if (!_barRenderer) return;
    _barRenderer->setScale9Enabled(false);
    addProtectedChildWithTag(_barRenderer, kBarRendererZ, kBarRendererTag);
    _barRenderer->setAnchorPoint(Vec2(0.0f, 0.5f));
}

Node* LoadingBar::getVirtualRenderer() {
    return _barRenderer;
}

// --- the image
// ------------------------------------------------------------------------------------------------

void LoadingBar::loadTexture(const std::string& textureName, TextureResType type) {
    if (textureName.empty() || !_barRenderer) return;
    _renderBarTexType = type;
    if (type == TextureResType::LOCAL)
        _barRenderer->initWithFileOnly(textureName);
    else if (type == TextureResType::PLIST)
        _barRenderer->initWithSpriteFrameNameOnly(textureName);
    applyTexture();
}

// Run after the renderer has been given a new image. The image's size is read first, since
// fitting, content size and percentage all derive from it. The dirty mark is set last because
// updating the content size may change what the renderer was just fitted to; adaptRenderers() then
// fits it again.
void LoadingBar::applyTexture() {
    _barRendererTextureSize = _barRenderer->getContentSize();
    Sprite* image = _barRenderer->getSprite();
    if (_direction == Direction::LEFT) {
        _barRenderer->setAnchorPoint(Vec2(0.0f, 0.5f));
        if (!_scale9Enabled && image) image->setFlippedX(false);
    } else {
        _barRenderer->setAnchorPoint(Vec2(1.0f, 0.5f));
        if (!_scale9Enabled && image) image->setFlippedX(true);
    }
    _barRenderer->setCapInsets(_capInsets);
    reapplyColorAndOpacity();
    fitRendererToSize();
    updateContentSizeForRenderer(_barRendererTextureSize);
    showPercent();
    _barRendererAdaptDirty = true;
}

// --- fitting and the percentage
// -----------------------------------------------------------------------------------

void LoadingBar::placeRenderer() {
    if (_direction == Direction::RIGHT)
        _barRenderer->setPosition(Vec2(_totalLength, _contentSize.height / 2));
    else if (_direction == Direction::LEFT)
        _barRenderer->setPosition(Vec2(0.0f, _contentSize.height / 2));
}

// Settles _totalLength and the renderer's scale. With unified size only the length is taken and
// the scale is left alone. With a fixed size, a plain 200 by 20 image in a 100 by 10 widget is
// scaled by 0.5 on both axes. When the widget follows its image, the length is the image's width
// at scale 1.
void LoadingBar::fitRendererToSize() {
    if (!_barRenderer) return;
    const Size& image = _barRendererTextureSize;
    if (_unifySize) {
        _totalLength = _contentSize.width;
    } else if (!_ignoreSize) {
        _totalLength = _contentSize.width;
        if (_scale9Enabled) {
            // Needs _totalLength from just above; the nine-slice takes its size directly, so any
            // scale left from plain mode is reset.
            resizeNineSlice();
            _barRenderer->setScale(1.0f);
        } else {
            // An image without extent would make the scale a division by zero.
            if (image.width <= 0.0f || image.height <= 0.0f) {
                _barRenderer->setScale(1.0f);
                return;
            }
            _barRenderer->setScaleX(_contentSize.width / image.width);
            _barRenderer->setScaleY(_contentSize.height / image.height);
        }
    } else if (!_scale9Enabled) {
        _totalLength = image.width;
        _barRenderer->setScale(1.0f);
    }
    placeRenderer();
}

void LoadingBar::setPercent(float percent) {
    if (percent > 100.0f) percent = 100.0f;
    if (percent <= 0.0f) percent = 0.0f;
    if (percent == _percent) return;
    _percent = percent;
    // With no length there is nothing to show yet, but the value is kept and applyTexture() shows
    // it once an image is loaded.
    if (_totalLength > 0.0f) showPercent();
}

void LoadingBar::resizeNineSlice() {
    _barRenderer->setPreferredSize(Size(_percent / 100.0f * _totalLength, _contentSize.height));
}

// Nine-slice mode resizes the sprite; plain mode cuts the texture rectangle. An image 200 wide at
// 25 percent shows a strip 50 wide.
void LoadingBar::showPercent() {
    if (!_barRenderer) return;
    if (_scale9Enabled) {
        resizeNineSlice();
        return;
    }
    Sprite* image = _barRenderer->getSprite();
    if (!image) return;
    Rect rect = image->getTextureRect();
    // The width comes from the stored image size, not from the current rectangle, which an earlier
    // call may already have cut. Origin and height stay as they are.
    rect.size.width = _barRendererTextureSize.width * _percent / 100.0f;
    image->setTextureRectRotated(rect, image->isTextureRectRotated(), rect.size);
}

// --- direction, nine-slicing and cap insets
// ---------------------------------------------------------------------

void LoadingBar::setDirection(Direction direction) {
    if (direction == _direction) return;
    _direction = direction;
    if (!_barRenderer) return;
    Sprite* image = _barRenderer->getSprite();
    if (direction == Direction::RIGHT) {
        _barRenderer->setAnchorPoint(Vec2(1.0f, 0.5f));
        _barRenderer->setPosition(Vec2(_totalLength, _contentSize.height / 2));
        // The cut keeps the rectangle's origin, so mirroring the image makes that kept end sit at
        // the right. Nine-slice mode is resized instead of cut and is not flipped.
        if (!_scale9Enabled && image) image->setFlippedX(true);
    } else if (direction == Direction::LEFT) {
        _barRenderer->setAnchorPoint(Vec2(0.0f, 0.5f));
        _barRenderer->setPosition(Vec2(0.0f, _contentSize.height / 2));
        if (!_scale9Enabled && image) image->setFlippedX(false);
    }
}

// _scale9Enabled has to change before the calls below, since ignoreContentAdaptWithSize() and
// setCapInsets() both test it.
void LoadingBar::setScale9Enabled(bool enabled) {
    if (enabled == _scale9Enabled) return;
    _scale9Enabled = enabled;
    if (_barRenderer) _barRenderer->setScale9Enabled(enabled);
    if (enabled) {
        // ignoreContentAdaptWithSize(false) overwrites _prevIgnoreSize, so the old setting is read
        // before the call and stored after it, ready to be restored when nine-slicing is turned
        // off.
        const bool before = _ignoreSize;
        ignoreContentAdaptWithSize(false);
        _prevIgnoreSize = before;
    } else {
        ignoreContentAdaptWithSize(_prevIgnoreSize);
    }
    setCapInsets(_capInsets);
    showPercent();
    _barRendererAdaptDirty = true;
}

// The limited rectangle is what gets stored, so the insets are measured against the image loaded
// at the time of the call.
void LoadingBar::setCapInsets(const Rect& capInsets) {
    _capInsets = limitCapInsets(capInsets, _barRendererTextureSize);
    if (_scale9Enabled && _barRenderer) _barRenderer->setCapInsets(_capInsets);
}

void LoadingBar::ignoreContentAdaptWithSize(bool ignore) {
    // A nine-slice is drawn at the widget's own size, so following the image's size is refused
    // while it is on.
    if (_scale9Enabled && ignore) return;
    Widget::ignoreContentAdaptWithSize(ignore);
    _prevIgnoreSize = ignore;
}

void LoadingBar::onSizeChanged() {
    Widget::onSizeChanged();
    _barRendererAdaptDirty = true;
}

// Size changes only set the mark, so several of them before this call cost a single fit.
void LoadingBar::adaptRenderers() {
    if (!_barRendererAdaptDirty) return;
    fitRendererToSize();
    _barRendererAdaptDirty = false;
}

// --- cloning
// --------------------------------------------------------------------------------------------------------

Widget* LoadingBar::createCloneInstance() {
    return LoadingBar::create();
}

void LoadingBar::copySpecialProperties(Widget* widget) {
    auto* model = dynamic_cast<LoadingBar*>(widget);
    if (!model) return;
    _prevIgnoreSize = model->_prevIgnoreSize;
    setScale9Enabled(model->_scale9Enabled);
    if (Sprite* image = model->_barRenderer ? model->_barRenderer->getSprite() : nullptr) {
        _barRenderer->initWithSpriteFrameOnly(image->getSpriteFrame());
        applyTexture();
    }
    // Follows the image on purpose: insets are limited by its size, and the percentage is shown as
    // a share of its width.
    setCapInsets(model->_capInsets);
    setPercent(model->_percent);
    setDirection(model->_direction);
}

}  // namespace ge2d::ui
