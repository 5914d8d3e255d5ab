// Animation, AnimationFrame and AnimationCache: delay units, durations, what clones share.

#include <gtest/gtest.h>

#include "core/base/AutoreleasePool.h"
#include "scene/Animation.h"
#include "scene/AnimationCache.h"
#include "scene/SpriteFrame.h"

namespace ge2d::test {

// Exercises animation timing, cloning and the cache that finds animations by name. Tests build
// animations from sprite frames with a null texture, so the fixture sets up neither a director nor
// a GL view. Objects come from factory calls and are not released by hand; TearDown drains the
// autorelease pool and then destroys the cache singleton, so an animation stored by one test
// cannot be found by the next.
class AnimationTest : public ::testing::Test {
protected:
    void TearDown() override {
        PoolManager::getInstance()->getCurrentPool()->clear();
        AnimationCache::destroyInstance();
    }
    // The x of the rect is what tells one frame from another; the size stays 4 x 4.
    static SpriteFrame* frame(float x) {
        return SpriteFrame::createWithTexture(nullptr, Rect(x, 0, 4, 4), false, Vec2(), Size(4, 4));
    }
};

TEST_F(AnimationTest, DurationIsUnitsTimesDelay) {
    Animation* animation = Animation::create();
    EXPECT_EQ(animation->getLoops(), 1u);
    EXPECT_EQ(animation->getFrames().size(), 0u);
    for (int i = 0; i < 3; ++i) animation->addSpriteFrame(frame(static_cast<float>(i)));
    animation->setDelayPerUnit(0.1f);
    EXPECT_FLOAT_EQ(animation->getTotalDelayUnits(), 3.0f);
    // Exact equality: the duration has to be the same float product, 3 x 0.1, while a sum of
    // per-frame delays could round differently.
    EXPECT_EQ(animation->getDuration(), 3.0f * 0.1f);

    Vector<AnimationFrame*> frames;
    for (float units : {1.0f, 2.0f, 0.5f})
        frames.pushBack(AnimationFrame::create(frame(0), units, ValueMap()));
    // Units add up to 1 + 2 + 0.5 = 3.5, so at 0.2 per unit the duration is 0.7. The loop count of
    // 3 does not lengthen it.
    Animation* uneven = Animation::createWithAnimationFrames(frames, 0.2f, 3);
    EXPECT_FLOAT_EQ(uneven->getTotalDelayUnits(), 3.5f);
    EXPECT_EQ(uneven->getLoops(), 3u);
    EXPECT_EQ(uneven->getDuration(), 3.5f * 0.2f);
}

TEST_F(AnimationTest, ClonesShareFramesAndFramesCloneTheirSpriteFrame) {
    Animation* animation = Animation::create();
    animation->addSpriteFrame(frame(1));
    animation->setRestoreOriginalFrame(true);
    AnimationFrame* first = animation->getFrames().at(0);
    // Taken as a baseline because the frame already has holders; what matters is the increase of
    // one per clone.
    const uint32_t before = first->getReferenceCount();
    Animation* copy = animation->clone();
    Animation* copy2 = animation->clone();
    EXPECT_EQ(first->getReferenceCount(), before + 2);
    EXPECT_EQ(copy->getFrames().at(0), first);
    EXPECT_TRUE(copy->getRestoreOriginalFrame());
    EXPECT_EQ(copy2->getDelayPerUnit(), animation->getDelayPerUnit());

    ValueMap info;
    info["hit"] = Value(3);
    AnimationFrame* withInfo = AnimationFrame::create(frame(7), 2.5f, info);
    AnimationFrame* twin = withInfo->clone();
    EXPECT_NE(twin->getSpriteFrame(), withInfo->getSpriteFrame());
    EXPECT_EQ(twin->getSpriteFrame()->getRectInPixels(), Rect(7, 0, 4, 4));
    EXPECT_FLOAT_EQ(twin->getDelayUnits(), 2.5f);
    EXPECT_EQ(twin->getUserInfo().at("hit").asInt(), 3);
}

TEST_F(AnimationTest, CacheFindsOnlyWhatWasStored) {
    AnimationCache* cache = AnimationCache::getInstance();
    EXPECT_EQ(cache->getAnimation("walk"), nullptr);
    Animation* walk = Animation::create();
    cache->addAnimation(walk, "walk");
    EXPECT_EQ(cache->getAnimation("walk"), walk);
    cache->removeAnimation("walk");
    EXPECT_EQ(cache->getAnimation("walk"), nullptr);
}

}  // namespace ge2d::test
