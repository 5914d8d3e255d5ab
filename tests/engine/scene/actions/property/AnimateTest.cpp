// Animate: frame start times, which frames a step shows, loops, restoring the frame, the
// frame-displayed event, the reverse, and targets that are not sprites.

#include <gtest/gtest.h>

#include <vector>

#include "scene/actions/ActionManager.h"
#include "scene/actions/Animate.h"
#include "scene/events/EventCustom.h"
#include "scene/events/EventDispatcher.h"
#include "scene/events/EventListenerCustom.h"
#include "engine/scene/sprites/SpriteTestSupport.h"
#include "scene/Animation.h"
#include "scene/Sprite.h"
#include "scene/SpriteFrame.h"

namespace ge2d::test {

// Gives each test four 16x16 frames cut side by side from one texture, and a sprite that starts on
// a fifth, 8x8 frame. That frame is not in the list, so shown() can tell the sprite's original
// look from an animated one.
class AnimateTest : public SpriteGLTest {
protected:
    void SetUp() override {
        SpriteGLTest::SetUp();
        texture = makeTexture(64, 16, solid(Color4B(255, 255, 255, 255)));
        for (int i = 0; i < 4; ++i) {
            frames.push_back(SpriteFrame::createWithTexture(texture, Rect(16.0f * i, 0, 16, 16), false,
                                                            Vec2(), Size(16, 16)));
        }
        still = SpriteFrame::createWithTexture(texture, Rect(0, 0, 8, 8), false, Vec2(), Size(8, 8));
        sprite = Sprite::createWithSpriteFrame(still);
        manager = new ActionManager();
    }
    void TearDown() override {
        // Released before the base class tears down, so references the manager still holds to
        // targets and actions are dropped first.
        manager->release();
        SpriteGLTest::TearDown();
    }
    // Each of the four frames takes one unit, so a loop lasts 4 * delay seconds: with a delay of
    // 0.1 and 2 loops the action lasts 0.8.
    Animation* animation(float delay, unsigned loops) {
        Animation* a = Animation::create();
        for (SpriteFrame* f : frames) a->addSpriteFrame(f);
        a->setDelayPerUnit(delay);
        a->setLoops(loops);
        return a;
    }
    // Which of `frames` the sprite shows (-1 for none of them).
    int shown() const {
        // Compares pointers, so a copy of a frame with the same rectangle does not count as shown.
        for (size_t i = 0; i < frames.size(); ++i)
            if (sprite->getSpriteFrame() == frames[i]) return static_cast<int>(i);
        return -1;
    }

    Texture2D* texture = nullptr;
    std::vector<SpriteFrame*> frames;
    SpriteFrame* still = nullptr;
    Sprite* sprite = nullptr;
    ActionManager* manager = nullptr;
};

TEST_F(AnimateTest, FramesStartAtTheirShareOfTheLoop) {
    Animate* animate = Animate::create(animation(0.1f, 2));
    ASSERT_NE(animate, nullptr);
    EXPECT_FLOAT_EQ(animate->getDuration(), 0.8f);
    const std::vector<float> expected = {0, 0.25f, 0.5f, 0.75f};
    ASSERT_EQ(animate->getFrameStartTimes().size(), 4u);
    for (size_t i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(animate->getFrameStartTimes()[i], expected[i]);

    // With two loops, the position within a loop is the fractional part of 2 * t. So 0.125 gives
    // 0.25, just where frame 1 starts, 0.49 gives 0.98 in frame 3, and 0.65 gives 0.3 in the
    // second loop. At t = 1 the second loop ends on frame 3 and does not wrap to frame 0.
    struct Step {
        float t;
        int frame;
    } steps[] = {
        {0.0f, 0},  {0.125f, 1},  // a quarter of the first loop
        {0.49f, 3},               // passes frames 2 and 3 in one step
        {0.5f, 0},                // the second loop starts again at frame 0
        {0.65f, 1}, {1.0f, 3},    // the last step shows what is left
    };
    animate->startWithTarget(sprite);
    for (const Step& s : steps) {
        animate->update(s.t);
        EXPECT_EQ(shown(), s.frame) << "t = " << s.t;
        EXPECT_EQ(animate->getCurrentFrameIndex(), s.frame) << "t = " << s.t;
    }
}

TEST_F(AnimateTest, UnevenDelaysSplitTheLoopByUnits) {
    Vector<AnimationFrame*> list;
    // The units add up to 8, which at 0.5 seconds each makes 4 seconds. The frames start after 0,
    // 1 and 1 + 3 units, that is at 0/8, 1/8 and 4/8 of the loop.
    const float units[] = {1, 3, 4};
    for (int i = 0; i < 3; ++i) list.pushBack(AnimationFrame::create(frames[i], units[i], ValueMap()));
    Animate* animate = Animate::create(Animation::createWithAnimationFrames(list, 0.5f, 1));
    EXPECT_FLOAT_EQ(animate->getDuration(), 4.0f);
    const std::vector<float> expected = {0, 0.125f, 0.5f};
    for (size_t i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(animate->getFrameStartTimes()[i], expected[i]);
}

TEST_F(AnimateTest, RestoreBringsBackTheFrameWhenStoppedOnly) {
    struct Case {
        const char* how;
        bool restore;
        int finish;  // 0: runs out, 1: stopped, 2: removed with all actions
        bool stillShown;
    } cases[] = {
        {"runs out with restore", true, 0, true},
        {"stopped with restore", true, 1, true},
        {"removed with restore", true, 2, false},
        {"runs out without restore", false, 0, false},
    };
    for (const Case& c : cases) {
        // The sprite is shared by the cases, and the previous one may have left an animation frame
        // on it.
        sprite->setSpriteFrame(still);
        Animation* a = animation(0.1f, 1);
        a->setRestoreOriginalFrame(c.restore);
        Animate* animate = Animate::create(a);
        manager->addAction(animate, sprite, false);
        manager->update(0);
        // The update(0) before this used up the discarded first step, so 0.15 of the 0.4 seconds
        // counts: t = 0.375 lies between the starts of frame 1 (0.25) and frame 2 (0.5).
        manager->update(0.15f);
        EXPECT_EQ(shown(), 1) << c.how;
        if (c.finish == 0) {
            // The manager stops an action that has run out, and that stop() is what restores the
            // frame.
            manager->update(1);
        } else if (c.finish == 1) {
            // Stopped by hand because removeAction() drops an action without calling stop(), and
            // the frame would then not come back.
            animate->stop();
            manager->removeAction(animate);
        } else {
            manager->removeAllActionsFromTarget(sprite);
        }
        EXPECT_EQ(sprite->getSpriteFrame() == still, c.stillShown) << c.how;
        EXPECT_EQ(manager->getNumberOfRunningActionsInTarget(sprite), 0) << c.how;
    }
}

TEST_F(AnimateTest, FramesWithUserDataAnnounceThemselves) {
    ValueMap info;
    info["step"] = Value(1);
    Vector<AnimationFrame*> list;
    // An empty map means that no event is sent for the frame, so the listener can read "step"
    // without checking for it.
    list.pushBack(AnimationFrame::create(frames[0], 1, ValueMap()));
    list.pushBack(AnimationFrame::create(frames[1], 1, info));
    Animate* animate = Animate::create(Animation::createWithAnimationFrames(list, 0.1f, 3));

    std::vector<int> seen;
    EventDispatcher* dispatcher = director->getEventDispatcher();
    // The dispatcher belongs to the director and not to this test, so its state is saved and put
    // back at the end.
    const bool wasEnabled = dispatcher->isEnabled();
    dispatcher->setEnabled(true);  // as it is once the director has a view
    EventListenerCustom* listener = director->getEventDispatcher()->addCustomListener(
        Animate::FRAME_DISPLAYED_EVENT, [&](EventCustom* event) {
            auto* data = static_cast<AnimationFrame::DisplayedEventInfo*>(event->getUserData());
            EXPECT_EQ(data->target, sprite);
            seen.push_back(data->userInfo->at("step").asInt());
        });
    animate->startWithTarget(sprite);
    // Multiplied by the 3 loops, these are 0, 0.3, 0.6, 1.5, 2.1 and 3. Frame 1 covers the second
    // half of a loop, so it comes up at 0.6, 1.5 and 3, once in each loop.
    for (float t : {0.0f, 0.1f, 0.2f, 0.5f, 0.7f, 1.0f}) animate->update(t);
    // The listener captures locals of this test by reference, so it must be gone before they are.
    dispatcher->removeListener(listener);
    dispatcher->setEnabled(wasEnabled);
    EXPECT_EQ(seen.size(), 3u) << "once per loop";
}

TEST_F(AnimateTest, AListenerMayStopTheAnimation) {
    ValueMap info;
    info["stop"] = Value(true);
    Vector<AnimationFrame*> list;
    for (int i = 0; i < 3; ++i)
        list.pushBack(AnimationFrame::create(frames[i], 1, i == 1 ? info : ValueMap()));
    Animate* animate = Animate::create(Animation::createWithAnimationFrames(list, 0.1f, 1));
    manager->addAction(animate, sprite, false);
    EventDispatcher* dispatcher = director->getEventDispatcher();
    const bool wasEnabled = dispatcher->isEnabled();
    dispatcher->setEnabled(true);
    EventListenerCustom* listener =
        director->getEventDispatcher()->addCustomListener(Animate::FRAME_DISPLAYED_EVENT, [&](EventCustom*) {
            // This runs from within the action's own update(). Stopping takes away its target and
            // the next call empties the manager's list for the sprite, so the action has to check
            // after the event whether it may go on to frame 2.
            animate->stop();
            manager->removeAllActionsFromTarget(sprite);
        });
    manager->update(0);
    manager->update(1);  // would show frames 1 and 2; the listener stops it at frame 1
    dispatcher->removeListener(listener);
    dispatcher->setEnabled(wasEnabled);
    EXPECT_EQ(shown(), 1);
}

TEST_F(AnimateTest, ReverseRunsTheFramesBackwards) {
    Animation* a = animation(0.2f, 2);
    a->setRestoreOriginalFrame(true);
    Animate* back = Animate::create(a)->reverse();
    ASSERT_NE(back, nullptr);
    Animation* reversed = back->getAnimation();
    EXPECT_FLOAT_EQ(reversed->getDelayPerUnit(), 0.2f);
    EXPECT_EQ(reversed->getLoops(), 2u);
    EXPECT_TRUE(reversed->getRestoreOriginalFrame());
    ASSERT_EQ(reversed->getFrames().size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        SpriteFrame* copy = reversed->getFrames().at(i)->getSpriteFrame();
        // The reversed animation has frame objects of its own that show the same rectangles, with
        // position i matching 3 - i of the original.
        EXPECT_NE(copy, frames[3 - i]);
        EXPECT_EQ(copy->getRect(), frames[3 - i]->getRect());
    }
    // Cloning, by contrast, shares the very same frame objects with the original animation.
    EXPECT_EQ(Animate::create(a)->clone()->getAnimation()->getFrames().at(0), a->getFrames().at(0));
}

TEST_F(AnimateTest, TargetsThatAreNotSpritesShowNothing) {
    Node* plain = Node::create();
    LogCapture log;
    Animate* animate = Animate::create(animation(0.1f, 1));
    manager->addAction(animate, plain, false);
    manager->update(0);
    manager->update(0.2f);
    manager->update(1);
    // The action still takes its 0.4 seconds and finishes normally, so a wrong target does not
    // leave it in the manager for good.
    EXPECT_EQ(manager->getNumberOfRunningActionsInTarget(plain), 0);
    // The message appears once, although the action was started and updated three times.
    EXPECT_EQ(log.count("not a sprite"), 1u);

    EXPECT_EQ(Animate::create(nullptr), nullptr);
    EXPECT_EQ(log.count("ANIMATE: no animation"), 1u);

    // An animation without frames runs its time and shows nothing.
    Animate* empty = Animate::create(Animation::create());
    // An animation without frames is accepted, unlike a null one, so update() has to cope with an
    // empty frame list.
    ASSERT_NE(empty, nullptr);
    empty->startWithTarget(sprite);
    empty->update(1);
    EXPECT_EQ(sprite->getSpriteFrame(), still);
}

}  // namespace ge2d::test
