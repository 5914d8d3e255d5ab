// Index: the embedded images; creation; placement and length; width, margins, auto-hide.

#include "ui/ScrollViewBar.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "core/base/Log.h"
#include "core/util/Base64.h"
#include "renderer/Texture2D.h"
#include "renderer/image/Image.h"
#include "scene/Sprite.h"
#include "ui/ScrollBarImages.h"
#include "ui/ScrollView.h"

namespace ge2d::ui {

// Draws the indicator beside a scroll view and keeps it in step with the content. Creation decodes
// two embedded images into a cap, used twice, and a strip; they are built upright and turned a
// quarter for a horizontal view. Each onScrolled reads the sizes of the view and its inner
// container and the container's position, then stretches the strip and moves the whole bar. The
// opacity on screen is kept apart from _opacity, the full value: with auto-hide on, a scroll shows
// the bar at _opacity and restarts a countdown, and update fades it as that runs down.
const Color3B ScrollViewBar::kDefaultColor(52, 65, 87);

namespace {

// A texture of one of the embedded images, nearest-neighbour filtered; null (logged) when
// it cannot be decoded.
Texture2D* embeddedTexture(const char* base64Text, const char* what) {
    unsigned char* bytes = nullptr;
    const uint32_t length = base64Decode(reinterpret_cast<const unsigned char*>(base64Text),
                                         static_cast<uint32_t>(std::strlen(base64Text)), &bytes);
    Image* image = new (std::nothrow) Image();
    Texture2D* texture = nullptr;
    if (image && bytes && image->initWithImageData(bytes, static_cast<ssize_t>(length))) {
        texture = new (std::nothrow) Texture2D();
        if (texture && texture->initWithImage(image)) {
            texture->setAliasTexParameters();
            // The caller gets an autoreleased texture, so a sprite has to take hold of it before
            // the pool drains.
            texture->autorelease();
        } else {
            delete texture;
            texture = nullptr;
        }
    }
    std::free(bytes);
    if (image) image->release();
    if (!texture) logMessage("UI: cannot decode the scroll bar's %s image", what);
    return texture;
}

}  // namespace

// --- creation ---------------------------------------------------------------------------------------------

ScrollViewBar::ScrollViewBar(ScrollView* parent, int direction)
    : _parentScroll(parent), _direction(direction) {
    // The sprites do the drawing, not this node, so colour and opacity must cascade to them;
    // otherwise showAt would not fade the bar.
    setCascadeColorEnabled(true);
    setCascadeOpacityEnabled(true);
}

ScrollViewBar* ScrollViewBar::create(ScrollView* parent, int direction) {
    auto* bar = new (std::nothrow) ScrollViewBar(parent, direction);
    if (bar && bar->init()) {
        bar->autorelease();
        return bar;
    }
    delete bar;
    return nullptr;
}

bool ScrollViewBar::init() {
    if (!ProtectedNode::init()) return false;
    Texture2D* cap = embeddedTexture(scrollBarCapPng(), "cap");
    Texture2D* strip = embeddedTexture(scrollBarBodyPng(), "body");
    if (!cap || !strip) return false;

    _upperHalfCircle = Sprite::createWithTexture(cap);
    _lowerHalfCircle = Sprite::createWithTextureRect(
        cap, _upperHalfCircle ? _upperHalfCircle->getTextureRect() : Rect(), false);
    _body = Sprite::createWithTexture(strip);
    if (!_upperHalfCircle || !_lowerHalfCircle || !_body) return false;
    _upperHalfCircle->setAnchorPoint(Vec2(0.5f, 0.0f));
    addProtectedChild(_upperHalfCircle);
    // Flipped about its bottom-centre anchor, this cap hangs below the strip's foot, while the
    // upper one stands on the strip's top end.
    _lowerHalfCircle->setScaleY(-1.0f);
    _lowerHalfCircle->setAnchorPoint(Vec2(0.5f, 0.0f));
    addProtectedChild(_lowerHalfCircle);
    _body->setAnchorPoint(Vec2(0.5f, 0.0f));
    addProtectedChild(_body);

    setColor(kDefaultColor);
    if (_direction == static_cast<int>(ScrollView::Direction::HORIZONTAL)) setRotation(90.0f);
    // Starts hidden through the node's own opacity; _opacity keeps the full value for the first
    // scroll.
    if (_autoHideEnabled) showAt(0);
    return true;
}

void ScrollViewBar::onEnter() {
    ProtectedNode::onEnter();
    scheduleUpdate();
}

void ScrollViewBar::update(float dt) {
    processAutoHide(dt);
}

// --- placement and length
// ------------------------------------------------------------------------------------

void ScrollViewBar::onScrolled(const Vec2& outOfBoundary) {
    if (_autoHideEnabled) {
        _autoHideRemainingTime = _autoHideTime;
        showAt(_opacity);
    }
    Layout* inner = _parentScroll->getInnerContainer();
    const bool horizontal = _direction == static_cast<int>(ScrollView::Direction::HORIZONTAL);
    const float innerMeasure = horizontal ? inner->getContentSize().width : inner->getContentSize().height;
    const float viewMeasure =
        horizontal ? _parentScroll->getContentSize().width : _parentScroll->getContentSize().height;
    const float outValue = horizontal ? outOfBoundary.x : outOfBoundary.y;
    // The container moves to negative coordinates as the view travels along the content, so the
    // negated position is the distance scrolled from the left or bottom end.
    const float innerPosition = horizontal ? -inner->getPositionX() : -inner->getPositionY();

    const float length = calculateLength(innerMeasure, viewMeasure, outValue);
    const Vec2 position = calculatePosition(innerMeasure, viewMeasure, innerPosition, outValue, length);
    setLength(length);
    setPosition(position);
}

float ScrollViewBar::calculateLength(float innerMeasure, float viewMeasure, float outValue) const {
    // The track (view less both margins) is scaled by the visible share. View 500, content 1000,
    // margin 20: 500 / 1000 * 460 = 230. Pulled 50 past an edge, the divisor grows by 50 * 20 to
    // 2000 and the bar halves to 115.
    float denominator = innerMeasure;
    if (outValue != 0.0f) denominator += std::fabs(outValue) * 20.0f;
    if (denominator == 0.0f) return 0.0f;
    return viewMeasure / denominator * std::fabs(viewMeasure - 2 * _marginForLength);
}

Vec2 ScrollViewBar::calculatePosition(float innerMeasure, float viewMeasure, float innerPosition,
                                      float outValue, float length) const {
    // Adding the overshoot keeps the ratio at its end: with content 1000 and view 500, a container
    // at -550 is 50 too far, and 550 / 550 gives 1. At the other edge the negative distance clamps
    // to 0. Content no larger than the view, at rest, has span 0 and also uses ratio 0.
    float span = innerMeasure - viewMeasure;
    if (outValue != 0.0f) span += std::fabs(outValue);
    float ratio = 0.0f;
    if (span != 0.0f) ratio = std::fmin(1.0f, std::fmax(0.0f, innerPosition / span));
    const float along = _marginForLength + ratio * (viewMeasure - length - 2 * _marginForLength);
    if (_direction == static_cast<int>(ScrollView::Direction::HORIZONTAL))
        return Vec2(along, _marginFromBoundary);
    return Vec2(_parentScroll->getContentSize().width - _marginFromBoundary, along);
}

void ScrollViewBar::setLength(float length) {
    const float imageHeight = _body->getContentSize().height;
    // The strip grows upward from its fixed foot, so just the upper cap has to follow.
    if (imageHeight > 0.0f) _body->setScaleY(length / imageHeight);
    _upperHalfCircle->setPositionY(_body->getPositionY() + length);
}

// --- width, margins, auto-hide
// ----------------------------------------------------------------------------------

void ScrollViewBar::setPositionFromCorner(const Vec2& position) {
    const bool vertical = _direction == static_cast<int>(ScrollView::Direction::VERTICAL);
    // Stored only; the bar moves at the next onScrolled.
    _marginFromBoundary = vertical ? position.x : position.y;
    _marginForLength = vertical ? position.y : position.x;
}

Vec2 ScrollViewBar::getPositionFromCorner() const {
    if (_direction == static_cast<int>(ScrollView::Direction::VERTICAL))
        return Vec2(_marginFromBoundary, _marginForLength);
    return Vec2(_marginForLength, _marginFromBoundary);
}

void ScrollViewBar::setWidth(float width) {
    const float imageWidth = _body->getContentSize().width;
    if (imageWidth <= 0.0f) return;
    const float scale = width / imageWidth;
    _body->setScaleX(scale);
    _upperHalfCircle->setScale(scale);
    // The negative scale keeps this cap upside down; both caps scale evenly on x and y to stay in
    // shape, whereas the strip's y scale belongs to setLength.
    _lowerHalfCircle->setScale(-scale);
}

float ScrollViewBar::getWidth() const {
    return _body->getBoundingBox().size.width;
}

void ScrollViewBar::setAutoHideEnabled(bool enabled) {
    _autoHideEnabled = enabled;
    showAt(_opacity);
}

void ScrollViewBar::onTouchBegan() {
    if (_autoHideEnabled) _touching = true;
}

void ScrollViewBar::onTouchEnded() {
    if (!_autoHideEnabled) return;
    _touching = false;
    // Zero means no scroll has shown the bar or it has already faded, so a plain tap doesn't bring
    // it back.
    if (_autoHideRemainingTime <= 0.0f) return;
    _autoHideRemainingTime = _autoHideTime;
}

void ScrollViewBar::processAutoHide(float dt) {
    if (!_autoHideEnabled || _autoHideRemainingTime <= 0.0f || _touching) return;
    _autoHideRemainingTime -= dt;
    if (_autoHideRemainingTime <= _autoHideTime) {
        _autoHideRemainingTime = std::fmax(0.0f, _autoHideRemainingTime);
        // Fades in proportion to the time left: at opacity 102 with 0.1 s of 0.2 s remaining, it
        // shows at 51.
        showAt(static_cast<uint8_t>(_opacity * _autoHideRemainingTime / _autoHideTime));
    }
}

}  // namespace ge2d::ui
