#pragma once
// Animation: a list of sprite frames, each shown for a number of delay units, the length
// of one unit in seconds and a loop count. The animate action plays it on a sprite.

#include "scene/actions/Action.h"
#include "core/base/Ref.h"
#include "core/base/Vector.h"
#include "core/util/Value.h"

namespace ge2d {

class Node;
class SpriteFrame;

class AnimationFrame : public Ref, public Clonable {
public:
    // What the frame-displayed event carries: the sprite and the frame's user data.
    struct DisplayedEventInfo {
        Node* target = nullptr;
        const ValueMap* userInfo = nullptr;
    };

    static AnimationFrame* create(SpriteFrame* spriteFrame, float delayUnits, const ValueMap& userInfo);

    ~AnimationFrame() override;
    bool initWithSpriteFrame(SpriteFrame* spriteFrame, float delayUnits, const ValueMap& userInfo);
    // A clone of the sprite frame, the same delay units and user data.
    AnimationFrame* clone() const override;

    SpriteFrame* getSpriteFrame() const { return _spriteFrame; }
    void setSpriteFrame(SpriteFrame* frame);
    float getDelayUnits() const { return _delayUnits; }
    void setDelayUnits(float delayUnits) { _delayUnits = delayUnits; }
    const ValueMap& getUserInfo() const { return _userInfo; }
    void setUserInfo(const ValueMap& userInfo) { _userInfo = userInfo; }

    // Public for the create functions; build frames with create.
    AnimationFrame() = default;

private:
    SpriteFrame* _spriteFrame = nullptr;
    float _delayUnits = 0.0f;
    ValueMap _userInfo;
};

class Animation : public Ref, public Clonable {
public:
    // No frames, no delay, one loop.
    static Animation* create();
    static Animation* createWithAnimationFrames(const Vector<AnimationFrame*>& frames, float delayPerUnit,
                                                unsigned int loops = 1);

    bool initWithAnimationFrames(const Vector<AnimationFrame*>& frames, float delayPerUnit,
                                 unsigned int loops);
    // Appends a frame of one delay unit. A null frame is ignored (logged).
    void addSpriteFrame(SpriteFrame* frame);
    // The same frame objects (shared, not cloned), delay, loops and restore flag.
    Animation* clone() const override;

    // Total delay units times the delay per unit.
    float getDuration() const { return _totalDelayUnits * _delayPerUnit; }
    float getTotalDelayUnits() const { return _totalDelayUnits; }
    float getDelayPerUnit() const { return _delayPerUnit; }
    void setDelayPerUnit(float delayPerUnit) { _delayPerUnit = delayPerUnit; }
    unsigned int getLoops() const { return _loops; }
    void setLoops(unsigned int loops) { _loops = loops; }
    bool getRestoreOriginalFrame() const { return _restoreOriginalFrame; }
    void setRestoreOriginalFrame(bool restore) { _restoreOriginalFrame = restore; }
    const Vector<AnimationFrame*>& getFrames() const { return _frames; }
    // Replaces the frames; the total delay units are recounted.
    void setFrames(const Vector<AnimationFrame*>& frames);

    // Public for the create functions; build animations with create.
    Animation() = default;

private:
    float _totalDelayUnits = 0.0f;
    float _delayPerUnit = 0.0f;
    Vector<AnimationFrame*> _frames;
    bool _restoreOriginalFrame = false;
    unsigned int _loops = 1;
};

}  // namespace ge2d
