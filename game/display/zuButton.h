#pragma once
// zuButton: the game's one-sprite button. A touch that begins on it presses it (mode 1
// shrinks it to 95 % of its base scale, mode 2 draws it darker); lifting the finger on it
// clicks: effect 6 (unless the click sound is off), the click callback, then the button
// callback. Sliding off it, or further than the move-cancel distance, lets go without a
// click. A disabled or hidden button lets touches through to what lies below.

#include <functional>
#include <string>

#include "scene/Node.h"

namespace ge2d {
class Event;
class EventListenerTouchOneByOne;
class GLProgramState;
class Sprite;
class Touch;
}  // namespace ge2d

class zuButton : public ge2d::Node {
public:
    using ClickCallback = std::function<void()>;
    using ButtonCallback = std::function<void(zuButton*)>;

    static zuButton* create(const std::string& frameName, const ClickCallback& onClick);
    ~zuButton() override;

    void Init(const std::string& frameName, const ClickCallback& onClick);

    bool OnTouchBegan(ge2d::Touch* touch, ge2d::Event* event);
    void OnTouchMoved(ge2d::Touch* touch, ge2d::Event* event);
    void OnTouchEnded(ge2d::Touch* touch, ge2d::Event* event);
    void OnTouchCancelled(ge2d::Touch* touch, ge2d::Event* event);
    bool HitTest(ge2d::Touch* touch);

    ge2d::Sprite* GetSprite() const { return m_sprite; }
    bool IsPressed() const { return m_pressed; }

    // Set by callers after creation.
    ClickCallback clickCallback;
    ButtonCallback buttonCallback;
    float baseScale = 1.0f;
    float hitAreaScale = 1.0f;
    bool enabled = true;
    bool clickSound = true;
    int pressMode = 1;  // 1 shrink, 2 darken
    float moveCancelDistance = 0.0f;
    // When set, touches outside this node's own rectangle miss the button (a list row
    // scrolled out of its view must not take taps).
    ge2d::Node* touchArea = nullptr;
    void SetSwallowTouches(bool swallow);

private:
    zuButton();
    void ShowPressed();
    void RestoreLook();

    ge2d::Sprite* m_sprite = nullptr;
    bool m_pressed = false;
    ge2d::GLProgramState* m_savedState = nullptr;
    ge2d::EventListenerTouchOneByOne* m_listener = nullptr;
};
