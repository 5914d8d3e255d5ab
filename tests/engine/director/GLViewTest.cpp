// The GL view: design-resolution policies, the cameras' default viewport, and platform
// touches mapped to the 15 touch slots in design coordinates.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "DirectorTestSupport.h"
#include "renderer/GLStateTracker.h"
#include "scene/events/EventListenerTouch.h"
#include "scene/events/EventTouch.h"
#include "scene/events/Touch.h"
#include "scene/Camera.h"

namespace ge2d::test {
namespace {

using Policy = ResolutionPolicy;

// --- design resolution -------------------------------------------------------------------

struct PolicyCase {
    // Becomes the suffix of the generated test name through the lambda at the end of the suite, so
    // it must be unique in the table and hold only letters, digits or underscores.
    const char* name;
    Size frame;
    Size design;
    Policy policy;
    // Frame pixels per design unit, one factor for each axis. Only the EXACT_FIT and UNSET rows
    // let the two differ: 1000 / 250 = 4 across and 500 / 250 = 2 up.
    float scaleX, scaleY;
    // In frame pixels and centred, so the origin turns negative when the scaled design is larger
    // than the frame: 256 * 4 = 1024 high in a 512 frame gives (512 - 1024) / 2 = -256.
    Rect viewport;
    // Differs from the requested size only in the two FIXED rows, where one side is kept and the
    // other is stretched to fill the frame: at height 320 the scale is 640 / 320 = 2, so the width
    // becomes 1136 / 2 = 568.
    Size designAfter;
    // The part of the design area that falls inside the frame, in design units. For NoBorder it is
    // 1024 / 4 = 256 by 512 / 4 = 128.
    Size visibleSize;
    // The design point at the lower corner of the visible part. It is non-zero only where the
    // design is cropped: 256 pixels cut off at scale 4 give 64 units.
    Vec2 visibleOrigin;
};

class GLViewResolution : public ::testing::TestWithParam<PolicyCase> {
protected:
    // The tests never release their views by hand, so the current pool is emptied after each one
    // to drop what was autoreleased there.
    void TearDown() override { PoolManager::getInstance()->getCurrentPool()->clear(); }
};

// Runs once per row of the table below. Sizes and rectangles can be compared as they stand because
// the rows use numbers that divide evenly by their scales.
TEST_P(GLViewResolution, ScalesViewportAndVisibleArea) {
    const PolicyCase& c = GetParam();
    auto* view = FakeGLView::create(c.frame.width, c.frame.height);
    view->setDesignResolutionSize(c.design.width, c.design.height, c.policy);
    EXPECT_FLOAT_EQ(view->getScaleX(), c.scaleX);
    EXPECT_FLOAT_EQ(view->getScaleY(), c.scaleY);
    EXPECT_EQ(view->getViewPortRect(), c.viewport);
    EXPECT_EQ(view->getDesignResolutionSize(), c.designAfter);
    EXPECT_EQ(view->getVisibleSize(), c.visibleSize);
    EXPECT_EQ(view->getVisibleOrigin(), c.visibleOrigin);
    EXPECT_EQ(view->getVisibleRect(), Rect(c.visibleOrigin, c.visibleSize));
    EXPECT_EQ(view->getResolutionPolicy(), c.policy);
}

// SHOW_ALL takes the smaller of the two frame-to-design ratios and NO_BORDER the larger. For
// ShowAllWide the ratios are 1136 / 480 = 2.37 and 640 / 320 = 2, so the scale is 2, the picture
// is 960 wide and a bar of (1136 - 960) / 2 = 88 is left at each side. NoBorder and ShowAllSquare
// share one frame and design, so they differ by policy alone.
INSTANTIATE_TEST_SUITE_P(
    Policies, GLViewResolution,
    ::testing::Values(PolicyCase{"ShowAllExact",
                                 {960, 640},
                                 {480, 320},
                                 Policy::SHOW_ALL,
                                 2,
                                 2,
                                 {0, 0, 960, 640},
                                 {480, 320},
                                 {480, 320},
                                 {0, 0}},
                      PolicyCase{"ShowAllWide",
                                 {1136, 640},
                                 {480, 320},
                                 Policy::SHOW_ALL,
                                 2,
                                 2,
                                 {88, 0, 960, 640},
                                 {480, 320},
                                 {480, 320},
                                 {0, 0}},
                      PolicyCase{"NoBorder",
                                 {1024, 512},
                                 {256, 256},
                                 Policy::NO_BORDER,
                                 4,
                                 4,
                                 {0, -256, 1024, 1024},
                                 {256, 256},
                                 {256, 128},
                                 {0, 64}},
                      PolicyCase{"ShowAllSquare",
                                 {1024, 512},
                                 {256, 256},
                                 Policy::SHOW_ALL,
                                 2,
                                 2,
                                 {256, 0, 512, 512},
                                 {256, 256},
                                 {256, 256},
                                 {0, 0}},
                      PolicyCase{"FixedHeight",
                                 {1136, 640},
                                 {480, 320},
                                 Policy::FIXED_HEIGHT,
                                 2,
                                 2,
                                 {0, 0, 1136, 640},
                                 {568, 320},
                                 {568, 320},
                                 {0, 0}},
                      PolicyCase{"FixedWidth",
                                 {640, 1136},
                                 {320, 480},
                                 Policy::FIXED_WIDTH,
                                 2,
                                 2,
                                 {0, 0, 640, 1136},
                                 {320, 568},
                                 {320, 568},
                                 {0, 0}},
                      PolicyCase{"ExactFit",
                                 {1000, 500},
                                 {250, 250},
                                 Policy::EXACT_FIT,
                                 4,
                                 2,
                                 {0, 0, 1000, 500},
                                 {250, 250},
                                 {250, 250},
                                 {0, 0}},
                      PolicyCase{"Unset",
                                 {1000, 500},
                                 {250, 250},
                                 Policy::UNSET,
                                 4,
                                 2,
                                 {0, 0, 1000, 500},
                                 {250, 250},
                                 {250, 250},
                                 {0, 0}},
                      // The game's set-up: a 720 x 1280 frame, design height 1280, no border.
                      PolicyCase{"GamePortrait",
                                 {720, 1280},
                                 {720, 1280},
                                 Policy::NO_BORDER,
                                 1,
                                 1,
                                 {0, 0, 720, 1280},
                                 {720, 1280},
                                 {720, 1280},
                                 {0, 0}},
                      PolicyCase{"GameHalfSize",
                                 {360, 640},
                                 {720, 1280},
                                 Policy::NO_BORDER,
                                 0.5f,
                                 0.5f,
                                 {0, 0, 360, 640},
                                 {720, 1280},
                                 {720, 1280},
                                 {0, 0}}),
    [](const ::testing::TestParamInfo<PolicyCase>& info) { return std::string(info.param.name); });

class GLViewDesign : public ::testing::Test {
protected:
    void TearDown() override { PoolManager::getInstance()->getCurrentPool()->clear(); }
};

// A valid resolution is set first and the rejected calls ask for another policy, so a call that
// was only partly ignored would show in the policy or in the size.
TEST_F(GLViewDesign, ZeroSideIsIgnoredEntirely) {
    auto* view = FakeGLView::create(960, 640);
    view->setDesignResolutionSize(480, 320, Policy::SHOW_ALL);
    // Each side is zero in turn while the other stays valid, so a guard that looked at one side
    // only would fail here.
    for (Size zero : {Size(0, 320), Size(480, 0)}) {
        view->setDesignResolutionSize(zero.width, zero.height, Policy::NO_BORDER);
        EXPECT_EQ(view->getResolutionPolicy(), Policy::SHOW_ALL) << "not even the policy is stored";
        EXPECT_EQ(view->getDesignResolutionSize(), Size(480, 320));
    }
}

// Two ways to reach a scale that is not positive: a negative design width on a view already set
// up, which keeps its earlier scale of 2, and a frame without area, which keeps the values a new
// view starts with.
TEST_F(GLViewDesign, NegativeSizesChangeNoScaleOrViewport) {
    auto* view = FakeGLView::create(960, 640);
    view->setDesignResolutionSize(480, 320, Policy::SHOW_ALL);
    view->setDesignResolutionSize(-480, 320, Policy::SHOW_ALL);
    EXPECT_FLOAT_EQ(view->getScaleX(), 2);
    EXPECT_EQ(view->getViewPortRect(), Rect(0, 0, 960, 640));

    // A 0 x 0 frame would give a scale of 0, by which later conversions from pixels to design
    // units would divide. The view stays at scale 1 with an empty viewport instead.
    auto* empty = FakeGLView::create(0, 0);
    empty->setDesignResolutionSize(480, 320, Policy::SHOW_ALL);
    EXPECT_FLOAT_EQ(empty->getScaleX(), 1);
    EXPECT_EQ(empty->getViewPortRect(), Rect::ZERO);
}

TEST_F(GLViewDesign, ViewportInPointsBecomesTheCamerasDefaultViewport) {
    auto* view = FakeGLView::create(1136, 640);
    view->setDesignResolutionSize(480, 320, Policy::SHOW_ALL);
    // The origin is scaled and then moved by the viewport's own origin, here (88, 0), while the
    // size is only scaled: left 108, bottom 40, width 200, height 100.
    view->setViewPortInPoints(10, 20, 100, 50);
    const Viewport& vp = Camera::getDefaultViewport();
    EXPECT_FLOAT_EQ(vp._left, 10 * 2 + 88);
    EXPECT_FLOAT_EQ(vp._bottom, 20 * 2);
    EXPECT_FLOAT_EQ(vp._width, 200);
    EXPECT_FLOAT_EQ(vp._height, 100);
}

TEST_F(GLViewDesign, ContextAttributesAreProcessWide) {
    // Taken by value, so it still holds the starting attributes after the set below and can be
    // used to restore them.
    const GLContextAttrs before = GLView::getGLContextAttrs();
    EXPECT_EQ(before.redBits, 5);
    EXPECT_EQ(before.depthBits, 16);
    GLView::setGLContextAttrs(GLContextAttrs{8, 8, 8, 8, 24, 8});
    const GLContextAttrs after = GLView::getGLContextAttrs();
    EXPECT_EQ(after.alphaBits, 8);
    EXPECT_EQ(after.stencilBits, 8);
    // The attributes are static and would leak into later tests of the process. The checks above
    // are EXPECTs, not ASSERTs, so a failing one still lets this line run.
    GLView::setGLContextAttrs(before);
}

// Built on the GL fixture because the test asks GL itself for the scissor switch and box, which
// needs a current context.
class GLViewScissor : public GLTest {
protected:
    void TearDown() override {
        // The switch lives in the shared tracker and in the context, not in the view. Left on, it
        // would clip the drawing and clears of later tests.
        glStateTracker().setScissorTest(false);
        PoolManager::getInstance()->getCurrentPool()->clear();
    }
};

TEST_F(GLViewScissor, ScissorBoxRoundTripsThroughDesignUnits) {
    auto* view = FakeGLView::create(1136, 640);
    view->setDesignResolutionSize(480, 320, Policy::SHOW_ALL);
    EXPECT_FALSE(view->isScissorEnabled());
    // Switched through the tracker rather than the view, then checked on both sides: the view must
    // report it and GL must really have it.
    glStateTracker().setScissorTest(true);
    EXPECT_TRUE(view->isScissorEnabled());
    EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
    view->setScissorInPoints(10.7f, 20, 30, 40);
    GLint box[4] = {};
    glGetIntegerv(GL_SCISSOR_BOX, box);
    EXPECT_EQ(box[0], 109) << "10.7 * 2 + 88 = 109.4, truncated";
    EXPECT_EQ(box[1], 40);
    EXPECT_EQ(box[2], 60);
    EXPECT_EQ(box[3], 80);
    // The way back starts from the whole pixels GL holds, so x returns as (109 - 88) / 2 = 10.5
    // and not the 10.7 that was set. A round trip can lose a fraction of a design unit.
    EXPECT_EQ(view->getScissorRect(), Rect((109 - 88) / 2.0f, 20, 30, 40));
}

// --- touches ------------------------------------------------------------------------------------

struct Seen {
    // Set from the handler that was called, not read from the event.
    EventTouch::EventCode code;
    // Runs parallel to points: entry i of both belongs to the same touch, in the order the event
    // carried them.
    std::vector<int> slots;
    std::vector<Vec2> points;
};

// A 1136 x 640 frame showing a 480 x 320 design area (scale 2, viewport origin (88, 0)) and
// an all-at-once listener that records every touch event.
class GLViewTouches : public ::testing::Test {
protected:
    void SetUp() override {
        Director* director = Director::getInstance();
        // TearDown disables the dispatcher again, so each test has to enable it for its events to
        // reach the listener.
        director->getEventDispatcher()->setEnabled(true);
        view = FakeGLView::create(1136, 640);
        view->setDesignResolutionSize(480, 320, Policy::SHOW_ALL);
        listener = EventListenerTouchAllAtOnce::create();
        // Builds one handler per event code. The handlers capture the fixture, so the listener
        // must be removed before the fixture is destroyed, which TearDown does.
        auto record = [this](EventTouch::EventCode code) {
            return [this, code](const std::vector<Touch*>& touches, Event*) {
                // Slots and points are copied out at once. The Touch pointers must not be kept,
                // since the view drops its reference to an ended touch during the same call.
                Seen s{code, {}, {}};
                for (Touch* t : touches) {
                    s.slots.push_back(t->getID());
                    s.points.push_back(t->getLocationInView());
                }
                seen.push_back(s);
            };
        };
        listener->onTouchesBegan = record(EventTouch::EventCode::BEGAN);
        listener->onTouchesMoved = record(EventTouch::EventCode::MOVED);
        listener->onTouchesEnded = record(EventTouch::EventCode::ENDED);
        listener->onTouchesCancelled = record(EventTouch::EventCode::CANCELLED);
        director->getEventDispatcher()->addListenerWithFixedPriority(listener, 1);
    }

    void TearDown() override {
        // The slot table is shared by all views, so a finger left down would shift the slots of
        // the next test. This runs first, while the listener is still registered and its handlers
        // can still write to seen.
        view->cancelAllTouches();
        Director::getInstance()->getEventDispatcher()->removeListener(listener);
        Director::getInstance()->getEventDispatcher()->setEnabled(false);
        PoolManager::getInstance()->getCurrentPool()->clear();
    }

    // One platform call with the ids at raw positions (x, y) = (id * 10, id * 20).
    void call(void (GLView::*handler)(int, const intptr_t[], const float[], const float[]),
              const std::vector<intptr_t>& ids) {
        // The arrays are parallel to ids, as the handlers expect. Id 1 lies at raw (10, 20), which
        // is (-39, 10) in design units; points outside the design area are fine, because most
        // tests here look only at slots.
        std::vector<float> xs, ys;
        for (intptr_t id : ids) {
            xs.push_back(static_cast<float>(id * 10));
            ys.push_back(static_cast<float>(id * 20));
        }
        (view->*handler)(static_cast<int>(ids.size()), ids.data(), xs.data(), ys.data());
    }
    void begin(const std::vector<intptr_t>& ids) { call(&GLView::handleTouchesBegin, ids); }
    void move(const std::vector<intptr_t>& ids) { call(&GLView::handleTouchesMove, ids); }
    void end(const std::vector<intptr_t>& ids) { call(&GLView::handleTouchesEnd, ids); }

    FakeGLView* view = nullptr;
    EventListenerTouchAllAtOnce* listener = nullptr;
    // One entry per dispatched event, oldest first. Tests clear it to leave their set-up events
    // out of the counts.
    std::vector<Seen> seen;
};

// The shared slot table, opened for the test that loses a touch from it.
struct TouchSlots : GLView {
    using GLView::touchInSlot;
};

// A slot that has lost its touch (as a platform fault would leave it) costs only that
// finger: the others of the call are still moved, ended and released, and every slot and
// id is given back.
TEST_F(GLViewTouches, ALostTouchCostsOnlyItsOwnFinger) {
    // Ids 1, 2 and 3 take slots 0, 1 and 2, so slot 1 below belongs to finger 2.
    begin({1, 2, 3});
    ASSERT_EQ(GLView::getLiveTouchCount(), 3);
    // A reference to the table's own entry, so that setting it to null empties the slot itself and
    // not a copy of the pointer.
    Touch*& lost = TouchSlots::touchInSlot(1);
    ASSERT_NE(lost, nullptr);
    // Gives up the table's reference before the pointer is overwritten; otherwise the touch would
    // leak.
    lost->release();
    lost = nullptr;

    // Id 2 is still known but its slot is empty, so the event must carry slots 0 and 2 and not
    // stop at the gap.
    move({1, 2, 3});
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].code, EventTouch::EventCode::MOVED);
    EXPECT_EQ(seen[1].slots, (std::vector<int>{0, 2}));
    end({1, 2, 3});
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[2].code, EventTouch::EventCode::ENDED);
    EXPECT_EQ(seen[2].slots, (std::vector<int>{0, 2}));
    EXPECT_EQ(GLView::getLiveTouchCount(), 0) << "the lost finger's slot is free again";
    begin({4});
    EXPECT_EQ(seen.back().slots, (std::vector<int>{0}));
    end({4});
}

TEST_F(GLViewTouches, RawPixelsBecomeDesignUnits) {
    const intptr_t id = 7;
    const float x = 100, y = 50;
    view->handleTouchesBegin(1, &id, &x, &y);
    ASSERT_EQ(seen.size(), 1u);
    // (100 - 88) / 2 = 6 and (50 - 0) / 2 = 25: the viewport origin is subtracted before dividing
    // by the scale.
    EXPECT_EQ(seen[0].points[0], Vec2(6, 25));
}

TEST_F(GLViewTouches, SlotsAreGivenLowestFirstAndReused) {
    // Ids are whatever the platform sends and may be large; the listener sees only the small slot
    // numbers.
    begin({0x1000, 0x2000});
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].code, EventTouch::EventCode::BEGAN);
    EXPECT_EQ(seen[0].slots, (std::vector<int>{0, 1})) << "both new touches travel in one event";

    // Frees slot 0 while 0x2000 keeps slot 1, so the next finger shows whether the lowest free
    // slot is taken or simply the next one, which would be 2.
    end({0x1000});
    begin({0x3000});
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[1].code, EventTouch::EventCode::ENDED);
    EXPECT_EQ(seen[2].slots, std::vector<int>{0}) << "the freed slot is reused";
    EXPECT_EQ(GLView::getLiveTouchCount(), 2);
}

TEST_F(GLViewTouches, RepeatedAndUnknownIdsAreSkippedSilently) {
    begin({1});
    seen.clear();
    // Finger 1 is already down, so a second begin must neither dispatch nor take another slot.
    begin({1});
    move({99});
    end({98});
    call(&GLView::handleTouchesCancel, {97});
    EXPECT_TRUE(seen.empty()) << "nothing new, nothing dispatched";

    // An unknown id in a call is dropped alone: the known finger beside it is still reported.
    move({99, 1});
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].slots, std::vector<int>{0});
}

TEST_F(GLViewTouches, SixteenthTouchIsIgnoredForItsWholeLife) {
    std::vector<intptr_t> fingers;
    for (intptr_t id = 1; id <= 15; ++id) fingers.push_back(id);
    // Sent five at a time because a single call takes at most ten touches; one call with all 15
    // would not fill the table.
    for (size_t i = 0; i < fingers.size(); i += 5)
        begin(std::vector<intptr_t>(fingers.begin() + i, fingers.begin() + i + 5));
    EXPECT_EQ(GLView::getLiveTouchCount(), 15);
    seen.clear();

    // With no slot free, id 16 is never recorded, so its move and end count as unknown ids and the
    // end must not free a slot held by another finger.
    begin({16});
    move({16});
    end({16});
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(GLView::getLiveTouchCount(), 15);
}

TEST_F(GLViewTouches, ACallTakesAtMostTenTouches) {
    std::vector<intptr_t> twelve;
    for (intptr_t id = 1; id <= 12; ++id) twelve.push_back(id);
    // Ids 11 and 12 are dropped although five of the 15 slots are still free: the limit here is
    // per call, not the table's.
    begin(twelve);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].slots.size(), 10u);
    EXPECT_EQ(GLView::getLiveTouchCount(), 10);

    const intptr_t id = 1;
    const float x = 0;
    view->handleTouchesBegin(-3, &id, &x, &x);
    view->handleTouchesBegin(1, nullptr, &x, &x);
    EXPECT_EQ(seen.size(), 1u) << "a negative count or a missing array takes nothing";
}

TEST_F(GLViewTouches, MovesUpdateCurrentAndPreviousPoints) {
    begin({1});
    // Repeats the raw position of the begin, and is dispatched all the same: it is the second of
    // the three events counted below.
    move({1});
    const float x = 30, y = 90;
    const intptr_t id = 1;
    view->handleTouchesMove(1, &id, &x, &y);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[2].code, EventTouch::EventCode::MOVED);
    // (30 - 88) / 2 = -29: a touch in the bar left of the viewport gets a negative x and is not
    // clamped to the design area.
    EXPECT_EQ(seen[2].points[0], Vec2((30 - 88) / 2.0f, 45));
}

TEST_F(GLViewTouches, LosingFocusCancelsEveryLiveTouch) {
    begin({1, 2, 3});
    // Leaves a gap at slot 1, so the cancel has to pass over an empty slot and still reach slot 2.
    end({2});
    seen.clear();
    view->cancelAllTouches();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].code, EventTouch::EventCode::CANCELLED);
    EXPECT_EQ(seen[0].slots, (std::vector<int>{0, 2}));
    EXPECT_EQ(GLView::getLiveTouchCount(), 0);

    // Reuses an id that was just cancelled. Had the id stayed known, this begin would be skipped
    // as a repeat.
    begin({1});
    EXPECT_EQ(seen.back().slots, std::vector<int>{0}) << "cancelled fingers left their slots";
    view->cancelAllTouches();
    seen.clear();
    view->cancelAllTouches();
    EXPECT_TRUE(seen.empty()) << "nothing live, nothing dispatched";
}

TEST_F(GLViewTouches, EndedTouchOutlivesTheCallOnlyWhenRetained) {
    Touch* kept = nullptr;
    // Replaces the recording handler. The extra reference is taken inside the callback, the last
    // moment at which the touch is sure to be alive.
    listener->onTouchesEnded = [&](const std::vector<Touch*>& touches, Event*) {
        kept = touches[0];
        kept->retain();
    };
    begin({5});
    end({5});
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->getReferenceCount(), 1u) << "the view gave up its reference";
    // Finger 5 went down at raw (50, 100), which is (-19, 50) in design units; the start point
    // survives the end of the touch.
    EXPECT_EQ(kept->getStartLocationInView(), Vec2((50 - 88) / 2.0f, 50));
    kept->release();
}

// --- the touch record ------------------------------------------------------------------------

TEST(Touch, StartPreviousAndCurrentPoints) {
    auto* touch = new Touch();
    // The first call sets start, previous and current to the same point, so a new touch shows no
    // movement.
    touch->setTouchInfo(3, 10, 20);
    EXPECT_EQ(touch->getStartLocationInView(), Vec2(10, 20));
    EXPECT_EQ(touch->getPreviousLocationInView(), Vec2(10, 20));
    touch->setTouchInfo(3, 15, 25);
    EXPECT_EQ(touch->getStartLocationInView(), Vec2(10, 20));
    EXPECT_EQ(touch->getPreviousLocationInView(), Vec2(10, 20));
    EXPECT_EQ(touch->getLocationInView(), Vec2(15, 25));
    // The third call is what tells previous from start: after the second both are (10, 20), and
    // only now does previous move on to (15, 25).
    touch->setTouchInfo(3, 18, 30);
    EXPECT_EQ(touch->getPreviousLocationInView(), Vec2(15, 25));
    EXPECT_EQ(touch->getID(), 3);
    // Balances the new above; this touch was never put in a pool.
    touch->release();
}

}  // namespace
}  // namespace ge2d::test
