#pragma once
// ScrollViewBar: the thin indicator along one side of a scroll view: a rounded cap at each
// end and a stretched strip between them, tinted (52, 65, 87) at opacity 102. Its length
// shows how much of the content is in view, and it shrinks fast while the content is pulled
// past an edge. With auto-hide on it appears at each scroll and fades out over 0.2 s after
// the last one, held at full opacity while a finger is down.
//
// Its two images (a white 12 x 6 cap and a white 12 x 1 strip) are drawn by our own tool at
// build time and embedded in the program as base64 PNG text.

#include <cstdint>

#include "scene/ProtectedNode.h"

namespace ge2d {

class Sprite;

namespace ui {

class ScrollView;

class ScrollViewBar : public ProtectedNode {
public:
    static constexpr uint8_t kDefaultOpacity = 102;
    static constexpr float kDefaultMargin = 20.0f;
    static constexpr float kDefaultAutoHideTime = 0.2f;
    static const Color3B kDefaultColor;

    // direction: 1 vertical, 2 horizontal (as the scroll view's).
    static ScrollViewBar* create(ScrollView* parent, int direction);
    bool init() override;
    void onEnter() override;
    void update(float dt) override;

    // Where the bar stands: the content's position and how far it is past an edge.
    virtual void onScrolled(const Vec2& outOfBoundary);

    // Vertical: x is the margin from the view's side, y the margin from each end.
    void setPositionFromCorner(const Vec2& position);
    Vec2 getPositionFromCorner() const;
    void setWidth(float width);
    float getWidth() const;
    void setAutoHideEnabled(bool enabled);
    bool isAutoHideEnabled() const { return _autoHideEnabled; }
    void setAutoHideTime(float seconds) { _autoHideTime = seconds; }
    float getAutoHideTime() const { return _autoHideTime; }
    void onTouchBegan();
    void onTouchEnded();
    // The bar's full opacity; it shows at the next scroll.
    uint8_t getOpacity() const override { return _opacity; }
    void setOpacity(uint8_t opacity) override { _opacity = opacity; }
    int getDirection() const { return _direction; }
    float getMarginFromBoundary() const { return _marginFromBoundary; }
    float getMarginForLength() const { return _marginForLength; }
    Sprite* getBody() const { return _body; }
    Sprite* getUpperCap() const { return _upperHalfCircle; }

protected:
    ScrollViewBar(ScrollView* parent, int direction);

    void processAutoHide(float dt);
    float calculateLength(float innerMeasure, float viewMeasure, float outValue) const;
    Vec2 calculatePosition(float innerMeasure, float viewMeasure, float innerPosition, float outValue,
                           float length) const;
    void setLength(float length);
    void showAt(uint8_t opacity) { ProtectedNode::setOpacity(opacity); }

    ScrollView* _parentScroll;
    int _direction;
    Sprite* _upperHalfCircle = nullptr;
    Sprite* _lowerHalfCircle = nullptr;
    Sprite* _body = nullptr;
    uint8_t _opacity = kDefaultOpacity;
    float _marginFromBoundary = kDefaultMargin;
    float _marginForLength = kDefaultMargin;
    bool _touching = false;
    bool _autoHideEnabled = true;
    float _autoHideTime = kDefaultAutoHideTime;
    float _autoHideRemainingTime = 0.0f;
};

}  // namespace ui
}  // namespace ge2d
