/*
 * Plays the frames of an Animation on a sprite by turning the action's progress into frame
 * indices. initWithAnimation() precomputes the start time of each frame as a fraction of one loop,
 * and startWithTarget() rewinds the counters and saves the sprite's frame if it is to be restored.
 * update() then maps overall progress to a position within the loop and passes the frames that are
 * due to showFrame(), which may also dispatch an event. Listeners run inside update() and may stop
 * the action there.
 */
#include "scene/actions/Animate.h"

#include <cfloat>
#include <cmath>
#include <new>

#include "core/base/Log.h"
#include "scene/events/EventCustom.h"
#include "scene/events/EventDispatcher.h"
#include "scene/Sprite.h"
#include "scene/SpriteFrame.h"
#include "scene/SceneServices.h"

namespace ge2d {

using detail::makeAutoreleased;

const char* const Animate::FRAME_DISPLAYED_EVENT = "GEAnimationFrameDisplayedNotification";

Animate* Animate::create(Animation* animation) {
    return makeAutoreleased<Animate>([animation](Animate* a) { return a->initWithAnimation(animation); });
}

Animate::~Animate() {
    GE_SAFE_RELEASE(_animation);
    GE_SAFE_RELEASE(_savedFrame);
    GE_SAFE_RELEASE(_frameShownEvent);
}

bool Animate::initWithAnimation(Animation* animation) {
    if (!animation) {
        logMessage("ANIMATE: no animation given");
        return false;
    }
    const float oneLoop = animation->getDuration();
    ActionInterval::initWithDuration(oneLoop * static_cast<float>(animation->getLoops()));
    _nextFrameIndex = 0;
    // Retained before the old one is released, so passing the animation already held does not
    // destroy it.
    animation->retain();
    GE_SAFE_RELEASE(_animation);
    _animation = animation;
    GE_SAFE_RELEASE_NULL(_savedFrame);
    _loopsStarted = 0;

    const auto& frames = animation->getFrames();
    _frameStartTimes.clear();
    _frameStartTimes.reserve(frames.size());
    const float unit = oneLoop / animation->getTotalDelayUnits();
    float accumulatedUnits = 0.0f;
    for (AnimationFrame* frame : frames) {
        // Delay units of 1, 2 and 1 give start times of 0, 0.25 and 0.75.
        _frameStartTimes.push_back(accumulatedUnits * unit / oneLoop);
        accumulatedUnits += frame->getDelayUnits();
    }
    // Exactly 0 even for a loop of zero length, where the division above is 0/0, so the first
    // frame is due at t = 0.
    if (!_frameStartTimes.empty()) _frameStartTimes.front() = 0.0f;
    return true;
}

Animate* Animate::clone() const {
    Animation* copy = _animation->clone();
    return copy ? create(copy) : nullptr;
}

Animate* Animate::reverse() const {
    Vector<AnimationFrame*> reversed(_animation->getFrames().size());
    const auto& frames = _animation->getFrames();
    for (auto it = frames.rbegin(); it != frames.rend(); ++it) {
        AnimationFrame* copy = *it ? (*it)->clone() : nullptr;
        if (!copy) break;
        reversed.pushBack(copy);
    }
    Animation* animation =
        Animation::createWithAnimationFrames(reversed, _animation->getDelayPerUnit(), _animation->getLoops());
    if (!animation) return nullptr;
    // The restore flag is not among the arguments of createWithAnimationFrames(), so it is carried
    // over separately.
    animation->setRestoreOriginalFrame(_animation->getRestoreOriginalFrame());
    return create(animation);
}

void Animate::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    _sprite = dynamic_cast<Sprite*>(target);
    if (!_sprite && target)
        logMessage("ANIMATE: target %s is not a sprite; nothing is shown", target->getDescription().c_str());
    // Drops the frame saved by an earlier run before saving the current one, which needs its own
    // reference because the sprite is about to show others.
    GE_SAFE_RELEASE_NULL(_savedFrame);
    if (_sprite && _animation->getRestoreOriginalFrame()) {
        _savedFrame = _sprite->getSpriteFrame();
        GE_SAFE_RETAIN(_savedFrame);
    }
    _nextFrameIndex = 0;
    _loopsStarted = 0;
}

void Animate::stop() {
    // Done before the base class stops the action, while _target is still set.
    if (_animation->getRestoreOriginalFrame() && _target && _sprite && _savedFrame)
        _sprite->setSpriteFrame(_savedFrame);
    ActionInterval::stop();
}

void Animate::update(float t) {
    if (!_target || !_sprite) return;
    // t covers all loops together: with 3 loops, t = 0.5 gives 1.5, which is loop number 1 at
    // position 0.5. The end, t = 1, skips this mapping, since the remainder would be 0 and the
    // last frames would not become due.
    if (t < 1.0f) {
        const float loopsTimesT = static_cast<float>(_animation->getLoops()) * t;
        const auto loopNumber = static_cast<unsigned int>(loopsTimesT);
        if (loopNumber > _loopsStarted) {
            _nextFrameIndex = 0;
            ++_loopsStarted;
        }
        t = std::fmod(loopsTimesT, 1.0f);
    }
    const auto& frames = _animation->getFrames();
    const int count = static_cast<int>(frames.size());
    // Resumes after the last shown frame, so a frame is not set again within a loop. With start
    // times 0, 0.25 and 0.75, a step from 0.2 to 0.8 shows frames 1 and 2 in order.
    for (int i = _nextFrameIndex; i < count; ++i) {
        if (_frameStartTimes[static_cast<size_t>(i)] > t) break;
        showFrame(i);
        // A listener of the frame event may have stopped this action.
        if (!_target) return;
    }
}

void Animate::showFrame(int index) {
    AnimationFrame* frame = _animation->getFrames().at(static_cast<size_t>(index));
    // Both indices are updated before the event goes out, so a listener calling
    // getCurrentFrameIndex() gets the frame it is told about.
    _shownFrameIndex = index;
    _nextFrameIndex = index + 1;
    _sprite->setSpriteFrame(frame->getSpriteFrame());
    if (!frame->getUserInfo().empty()) postFrameDisplayed(frame);
}

// The event and its info are members reused for later frames, so a listener must not keep the
// pointers: the next frame with user data overwrites them. If the event cannot be allocated, the
// frame is still shown, without a notification.
void Animate::postFrameDisplayed(AnimationFrame* frame) {
    if (!_frameShownEvent) _frameShownEvent = new (std::nothrow) EventCustom(FRAME_DISPLAYED_EVENT);
    if (!_frameShownEvent) return;
    _frameShownInfo.target = _target;
    _frameShownInfo.userInfo = &frame->getUserInfo();
    _frameShownEvent->setUserData(&_frameShownInfo);
    if (EventDispatcher* dispatcher = sceneServices().eventDispatcher)
        dispatcher->dispatchEvent(_frameShownEvent);
}

}  // namespace ge2d
