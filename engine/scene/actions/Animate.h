#pragma once
// Animate: plays an Animation on a sprite, setting each frame when its start time is
// reached (several in one step when the step passes several; a new loop starts again from
// frame 0). A frame with user data posts "GEAnimationFrameDisplayedNotification" each time
// it is shown. With the animation's restore flag, the frame the sprite showed before is put
// back when the action stops. On a target that is not a sprite it shows nothing.

#include <cstdint>
#include <vector>

#include "scene/actions/ActionInterval.h"
#include "scene/Animation.h"

namespace ge2d {

class Animation;
class EventCustom;
class Sprite;
class SpriteFrame;

class Animate : public ActionInterval {
public:
    static const char* const FRAME_DISPLAYED_EVENT;

    // Null (logged) for a null animation.
    static Animate* create(Animation* animation);

    ~Animate() override;
    bool initWithAnimation(Animation* animation);

    Animation* getAnimation() const { return _animation; }
    // Index of the frame shown last (-1 before any).
    int getCurrentFrameIndex() const { return _shownFrameIndex; }
    const std::vector<float>& getFrameStartTimes() const { return _frameStartTimes; }

    Animate* clone() const override;
    // The frames in reverse order (each cloned), same delay, loops and restore flag.
    Animate* reverse() const override;
    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float t) override;

    // Public for the create functions; build instances with create.
    Animate() = default;

private:
    void showFrame(int index);
    void postFrameDisplayed(AnimationFrame* frame);

    std::vector<float> _frameStartTimes;
    int _nextFrameIndex = 0;
    SpriteFrame* _savedFrame = nullptr;
    int _shownFrameIndex = -1;
    unsigned int _loopsStarted = 0;
    Animation* _animation = nullptr;
    EventCustom* _frameShownEvent = nullptr;
    AnimationFrame::DisplayedEventInfo _frameShownInfo;
    // The target as a sprite; null when the target is something else.
    Sprite* _sprite = nullptr;
};

}  // namespace ge2d
