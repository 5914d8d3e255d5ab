/*
 * Builds animations and their frames as reference-counted objects and keeps the running sum of
 * delay units from which an animation's duration is computed. Creation goes through one helper
 * that allocates, initialises and autoreleases, so callers get null on failure and must retain
 * what they keep. Cloning an animation shares its frame objects, while cloning a frame also clones
 * its sprite frame.
 */
#include "scene/Animation.h"

#include <new>

#include "core/base/Log.h"
#include "scene/SpriteFrame.h"

namespace ge2d {

namespace {
template <class T, class Init>
T* makeAutoreleased(Init init) {
    // T needs a public default constructor here; nothrow turns a failed allocation into null.
    T* object = new (std::nothrow) T();
    if (!object) return nullptr;
    if (!init(object)) {
        delete object;
        return nullptr;
    }
    object->autorelease();
    return object;
}
}  // namespace

// --- AnimationFrame ----------------------------------------------------------------------------

AnimationFrame* AnimationFrame::create(SpriteFrame* spriteFrame, float delayUnits, const ValueMap& userInfo) {
    return makeAutoreleased<AnimationFrame>(
        [&](AnimationFrame* f) { return f->initWithSpriteFrame(spriteFrame, delayUnits, userInfo); });
}

AnimationFrame::~AnimationFrame() {
    GE_SAFE_RELEASE(_spriteFrame);
}

bool AnimationFrame::initWithSpriteFrame(SpriteFrame* spriteFrame, float delayUnits,
                                         const ValueMap& userInfo) {
    setSpriteFrame(spriteFrame);
    _delayUnits = delayUnits;
    _userInfo = userInfo;
    return true;
}

void AnimationFrame::setSpriteFrame(SpriteFrame* frame) {
    // Retaining first keeps the frame alive when it is set to itself and this holds the last
    // reference.
    GE_SAFE_RETAIN(frame);
    GE_SAFE_RELEASE(_spriteFrame);
    _spriteFrame = frame;
}

AnimationFrame* AnimationFrame::clone() const {
    return create(_spriteFrame ? _spriteFrame->clone() : nullptr, _delayUnits, _userInfo);
}

// --- Animation -----------------------------------------------------------------------------------

Animation* Animation::create() {
    return makeAutoreleased<Animation>([](Animation*) { return true; });
}

Animation* Animation::createWithAnimationFrames(const Vector<AnimationFrame*>& frames, float delayPerUnit,
                                                unsigned int loops) {
    return makeAutoreleased<Animation>(
        [&](Animation* a) { return a->initWithAnimationFrames(frames, delayPerUnit, loops); });
}

bool Animation::initWithAnimationFrames(const Vector<AnimationFrame*>& frames, float delayPerUnit,
                                        unsigned int loops) {
    _delayPerUnit = delayPerUnit;
    _loops = loops;
    setFrames(frames);
    return true;
}

void Animation::setFrames(const Vector<AnimationFrame*>& frames) {
    _frames = frames;
    _totalDelayUnits = 0.0f;
    // The sum is cached: delays 1, 2 and 0.5 give 3.5. A later setDelayUnits on a frame does not
    // update it. Entries must not be null.
    for (AnimationFrame* frame : _frames) _totalDelayUnits += frame->getDelayUnits();
}

void Animation::addSpriteFrame(SpriteFrame* frame) {
    if (!frame) {
        logMessage("ANIMATION: addSpriteFrame with a null frame ignored");
        return;
    }
    AnimationFrame* animationFrame = AnimationFrame::create(frame, 1.0f, ValueMap());
    if (!animationFrame) return;
    _frames.pushBack(animationFrame);
    // Matches the 1.0 delay given above, so no recount is needed.
    _totalDelayUnits += 1.0f;
}

Animation* Animation::clone() const {
    Animation* copy = createWithAnimationFrames(_frames, _delayPerUnit, _loops);
    // The create call has no parameter for this flag, so it is copied separately.
    if (copy) copy->setRestoreOriginalFrame(_restoreOriginalFrame);
    return copy;
}

}  // namespace ge2d
