// Property actions: stacking moves, rotations on the skew angles, scales, fades (with the
// reverse pairing) and tints, each checked through the node's own getters.

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "scene/actions/ActionInterval.h"
#include "scene/actions/ActionManager.h"
#include "scene/actions/PropertyActions.h"
#include "core/base/AutoreleasePool.h"
#include "scene/Node.h"

namespace ge2d::test {

// Drives property actions against one node and compares what its getters return. Some tests go
// through an ActionManager, adding actions with run() and stepping time with frame(). Others call
// startWithTarget() and then update(t) by hand, where t is the progress from 0 to 1 rather than
// seconds. Either way the start comes first, because an action takes its starting values from the
// node at that moment.
class PropertyActionTest : public ::testing::Test {
protected:
    // The manager is held by the reference that new gives, while the node belongs to the
    // autorelease pool and lives until that pool is cleared.
    void SetUp() override {
        manager = new ActionManager();
        node = Node::create();
    }
    // The order matters: the actions leave the node while both still exist, then the manager goes,
    // and clearing the pool comes last because it frees the node.
    void TearDown() override {
        manager->removeAllActionsFromTarget(node);
        manager->release();
        PoolManager::getInstance()->getCurrentPool()->clear();
    }
    void run(Action* action) { manager->addAction(action, node, false); }
    // One frame of dt; the first frame after adding an action only shows its start.
    void frame(float dt) { manager->update(dt); }

    ActionManager* manager = nullptr;
    Node* node = nullptr;
};

TEST_F(PropertyActionTest, MovesOnOneNodeAddUp) {
    struct Case {
        const char* what;
        // A factory instead of a ready list, so that the actions are made when their row runs.
        std::function<std::vector<Action*>()> actions;
        Vec2 gameNudge;  // moved by the game halfway
        Vec2 expected;
    } cases[] = {
        {"two moves",
         [] {
             return std::vector<Action*>{MoveBy::create(1, Vec2(10, 0)), MoveBy::create(1, Vec2(0, 20))};
         },
         Vec2(), Vec2(10, 20)},
        {"move to beside a move",
         [] {
             return std::vector<Action*>{MoveTo::create(1, Vec2(100, 0)), MoveBy::create(1, Vec2(0, 50))};
         },
         Vec2(), Vec2(100, 50)},
        {"game moves the node", [] { return std::vector<Action*>{MoveBy::create(1, Vec2(10, 0))}; },
         Vec2(5, 5), Vec2(15, 5)},
    };
    for (const Case& c : cases) {
        node->setPosition(Vec2(0, 0));
        for (Action* a : c.actions()) run(a);
        frame(0);
        frame(0.5f);
        // The nudge lands between the two halves. In the third case the node is at (5, 0), the
        // game puts it at (10, 5), and the second half adds (5, 0) to reach (15, 5). A move that
        // wrote start plus progress would overwrite the nudge and end at (10, 0).
        node->setPosition(node->getPosition() + c.gameNudge);
        frame(0.5f);
        EXPECT_EQ(node->getPosition(), c.expected) << c.what;
        // Finished actions must be gone within the same frame, since the next case reuses this
        // node and manager.
        EXPECT_EQ(manager->getNumberOfRunningActionsInTarget(node), 0) << c.what;
    }
}

TEST_F(PropertyActionTest, MoveBy3DAndItsReverse) {
    node->setPosition3D(Vec3(1, 2, 3));
    MoveBy* move = MoveBy::create3D(2, Vec3(4, 6, 8));
    move->startWithTarget(node);
    // Half of (4, 6, 8) added to (1, 2, 3) gives (3, 5, 7).
    move->update(0.5f);
    EXPECT_EQ(node->getPosition3D(), Vec3(3, 5, 7));
    MoveBy* back = move->reverse();
    EXPECT_FLOAT_EQ(back->getDuration(), 2);
    // The reverse starts from where the node stands, not from the end of the full move: (3, 5, 7)
    // minus the whole (4, 6, 8) is (-1, -1, -1).
    back->startWithTarget(node);
    back->update(1);
    EXPECT_EQ(node->getPosition3D(), Vec3(-1, -1, -1));
}

TEST_F(PropertyActionTest, RotateByTurnsBothSkewAngles) {
    node->setRotationSkewX(10);
    node->setRotationSkewY(20);
    // A single angle is added to both skew angles, so 10 and 20 become 100 and 110 and keep their
    // difference of 10.
    run(RotateBy::create(1, 90));
    frame(0);
    frame(1);
    EXPECT_FLOAT_EQ(node->getRotationSkewX(), 100);
    EXPECT_FLOAT_EQ(node->getRotationSkewY(), 110);

    RotateBy* xy = RotateBy::createXY(1, 30, -30);
    xy->startWithTarget(node);
    // This turn continues from 100 and 110. Half of 30 and of -30 gives 115 and 95.
    xy->update(0.5f);
    EXPECT_FLOAT_EQ(node->getRotationSkewX(), 115);
    EXPECT_FLOAT_EQ(node->getRotationSkewY(), 95);

    node->setRotation3D(Vec3(0, 0, 0));
    RotateBy* spin = RotateBy::create3D(1, Vec3(10, 20, 30));
    // Taken before the spin has run, so the reverse can rest only on the angles given to
    // create3D(), not on a recorded start.
    RotateBy* unspin = spin->reverse();
    spin->startWithTarget(node);
    spin->update(1);
    unspin->startWithTarget(node);
    unspin->update(1);
    EXPECT_EQ(node->getRotation3D(), Vec3(0, 0, 0));
}

TEST_F(PropertyActionTest, ScaleToEachAxisFromItsStart) {
    node->setScaleX(1);
    node->setScaleY(2);
    ScaleTo* scale = ScaleTo::create(1, 3);
    scale->startWithTarget(node);
    // Halfway to 3, x goes from 1 to 2 and y from 2 to 2.5. A start shared by the axes would give
    // equal values here.
    scale->update(0.5f);
    EXPECT_FLOAT_EQ(node->getScaleX(), 2);
    EXPECT_FLOAT_EQ(node->getScaleY(), 2.5f);
    // The test never sets z, so 2 also shows that it began at the default scale of 1.
    EXPECT_FLOAT_EQ(node->getScaleZ(), 2);
    scale->update(1);
    EXPECT_FLOAT_EQ(node->getScaleY(), 3);
}

TEST_F(PropertyActionTest, FadesAndTintsTruncateTowardZero) {
    struct Case {
        float t;
        uint8_t opacity;
        Color3B color;
    } cases[] = {
        {0, 255, Color3B(255, 255, 255)},
        {0.5f, 127, Color3B(127, 127, 127)},
        {0.999f, 0, Color3B(0, 0, 0)},
        {1, 0, Color3B(0, 0, 0)},
    };
    // At 0.5 the exact value is 127.5 and at 0.999 it is about 0.255, so rounding to nearest would
    // give 128 in the first case. The node is reset each time because the actions read their start
    // from it.
    for (const Case& c : cases) {
        node->setOpacity(255);
        node->setColor(Color3B(255, 255, 255));
        FadeTo* fade = FadeTo::create(1, 0);
        TintTo* tint = TintTo::create(1, 0, 0, 0);
        fade->startWithTarget(node);
        tint->startWithTarget(node);
        fade->update(c.t);
        tint->update(c.t);
        EXPECT_EQ(node->getOpacity(), c.opacity) << c.t;
        EXPECT_EQ(node->getColor(), c.color) << c.t;
    }
    // Upward too: 40 -> 200 at a quarter is 80.
    node->setOpacity(40);
    FadeTo* up = FadeTo::create(1, 200);
    up->startWithTarget(node);
    up->update(0.25f);
    EXPECT_EQ(node->getOpacity(), 80);
}

TEST_F(PropertyActionTest, FadeInThenItsReverseReturnsToTheStart) {
    node->setOpacity(80);
    FadeIn* in = FadeIn::create(1);
    // The reverse is made before the fade-in has seen the node, so it has to fetch the start
    // opacity of 80 from its source later, when its own turn comes.
    run(Sequence::create(in, in->reverse(), nullptr));
    std::vector<int> seen;
    frame(0);
    // Eight quarter-second frames cover both one-second fades: entries 0 to 3 belong to the
    // fade-in, 4 to 7 to its reverse. Entry 5 is halfway back, between 255 and 80.
    for (int i = 0; i < 8; ++i) {
        frame(0.25f);
        seen.push_back(node->getOpacity());
    }
    EXPECT_EQ(seen[3], 255);  // end of the fade-in
    EXPECT_EQ(seen.back(), 80);
    EXPECT_GT(seen[5], 80);
    EXPECT_LT(seen[5], 255);

    // The same the other way round.
    node->setOpacity(170);
    FadeOut* out = FadeOut::create(1);
    // Also made before its source starts. It must end at the 170 the fade-out found, not at full
    // opacity.
    FadeTo* back = out->reverse();
    out->startWithTarget(node);
    out->update(1);
    EXPECT_EQ(node->getOpacity(), 0);
    back->startWithTarget(node);
    back->update(1);
    EXPECT_EQ(node->getOpacity(), 170);
}

TEST_F(PropertyActionTest, AReverseKeepsItsSourceAliveAndStartsFromZero) {
    FadeIn* in = FadeIn::create(1);
    FadeTo* out = in->reverse();
    // Our own reference carries the reverse through the pool clear below.
    out->retain();
    // Only the reverse still holds the fade-in now; the source never ran, so its start
    // opacity is 0 and the reverse fades to 0.
    PoolManager::getInstance()->getCurrentPool()->clear();
    // The clear also freed the fixture's node, so the member needs a live one for this test and
    // for TearDown.
    node = Node::create();
    node->setOpacity(200);
    out->startWithTarget(node);
    out->update(1);
    EXPECT_EQ(node->getOpacity(), 0);
    out->release();
}

TEST_F(PropertyActionTest, CopiesKeepTheirArgumentsAndOnlyMovesAndTurnsReverse) {
    struct Case {
        const char* name;
        FiniteTimeAction* action;
        bool reversible;
    } cases[] = {
        {"MoveBy", MoveBy::create(2, Vec2(1, 1)), true}, {"MoveTo", MoveTo::create(2, Vec2(1, 1)), false},
        {"RotateBy", RotateBy::create(2, 5), true},      {"ScaleTo", ScaleTo::create(2, 5), false},
        {"FadeTo", FadeTo::create(2, 5), false},         {"FadeIn", FadeIn::create(2), true},
        {"FadeOut", FadeOut::create(2), true},           {"TintTo", TintTo::create(2, 1, 2, 3), false},
    };
    for (const Case& c : cases) {
        FiniteTimeAction* copy = c.action->clone();
        ASSERT_NE(copy, nullptr) << c.name;
        EXPECT_FLOAT_EQ(copy->getDuration(), 2) << c.name;
        // Actions that head for a fixed end value have no reverse and return null, while the By
        // kinds and the two named fades return one.
        EXPECT_EQ(c.action->reverse() != nullptr, c.reversible) << c.name;
    }
    // A copy acts as its original: the tint copy tints to the same colour.
    TintTo* tint = TintTo::create(1, 10, 20, 30)->clone();
    tint->startWithTarget(node);
    tint->update(1);
    EXPECT_EQ(node->getColor(), Color3B(10, 20, 30));
}

TEST_F(PropertyActionTest, UpdatesAfterStopChangeNothing) {
    node->setPosition(Vec2(0, 0));
    MoveBy* move = MoveBy::create(1, Vec2(10, 0));
    move->startWithTarget(node);
    move->stop();
    // Without the stop this would put the node at (5, 0). A late update must do nothing, not even
    // fail.
    move->update(0.5f);
    EXPECT_EQ(node->getPosition(), Vec2(0, 0));
    FadeTo* fade = FadeTo::create(1, 0);
    fade->startWithTarget(node);
    fade->stop();
    fade->update(1);
    // The node still has the full opacity it was created with; a fade that went on would have left
    // 0.
    EXPECT_EQ(node->getOpacity(), 255);
}

}  // namespace ge2d::test
