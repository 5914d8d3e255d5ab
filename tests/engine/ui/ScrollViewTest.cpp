// The scroll view: jumps, the inner size floor, dragging at the edges with bounce off and
// on, inertia from the last five moves (and none after a rest), taking over a drag that
// began on a button, and the scroll bars' fade. Touches go through the dispatcher; the
// millisecond clock is the test's.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "UITestSupport.h"
#include "scene/Sprite.h"
#include "ui/ScrollView.h"
#include "ui/ScrollViewBar.h"

namespace ge2d::test {
namespace {

using ui::ScrollView;
using Event = ScrollView::EventType;

class PressProbe : public ui::Widget {
public:
    static PressProbe* create(const Size& size) {
        auto* w = new PressProbe();
        w->init();
        w->autorelease();
        w->setContentSize(size);
        return w;
    }
};

class ScrollViewTest : public UITest {
protected:
    // A vertical view of 200 x 200 at the origin holding `innerHeight` of content; scrolled
    // to its top.
    ScrollView* makeView(float innerHeight, bool bounce) {
        ScrollView* view = ScrollView::create();
        view->setContentSize(Size(200, 200));
        view->setInnerContainerSize(Size(200, innerHeight));
        view->setBounceEnabled(bounce);
        view->addEventListener([this](Ref*, Event type) { events.push_back(type); });
        scene->addChild(view);
        return view;
    }
    bool saw(Event type) const { return std::find(events.begin(), events.end(), type) != events.end(); }
    float innerY(ScrollView* view) const { return view->getInnerContainerPosition().y; }

    std::vector<Event> events;
};

TEST_F(ScrollViewTest, PercentJumpsRunFromTheTopToTheBottomAndTheContentIsNeverSmallerThanTheView) {
    ScrollView* view = ScrollView::create();
    view->setContentSize(Size(300, 400));
    view->setInnerContainerSize(Size(300, 1000));
    EXPECT_FLOAT_EQ(innerY(view), -600.0f) << "a new size shows the top";
    struct Case {
        float percent, y;
    };
    for (const Case& c : {Case{0, -600}, Case{50, -300}, Case{100, 0}, Case{0, -600}}) {
        view->jumpToPercentVertical(c.percent);
        EXPECT_FLOAT_EQ(innerY(view), c.y) << c.percent << " %";
    }
    view->jumpToBottomLeft();  // a corner: only for a view of both directions
    EXPECT_FLOAT_EQ(innerY(view), -600.0f);

    view->setInnerContainerSize(Size(100, 50));
    EXPECT_EQ(view->getInnerContainerSize(), Size(300, 400));
}

TEST_F(ScrollViewTest, WithoutBounceADragStopsExactlyAtEachEdgeAndSaysSo) {
    ScrollView* view = makeView(600, false);
    ASSERT_FLOAT_EQ(innerY(view), -400.0f);
    drag(Vec2(100, 50), Vec2(100, 70), 1, 200);
    ASSERT_FLOAT_EQ(innerY(view), -380.0f);
    drag(Vec2(100, 150), Vec2(100, 50), 5, 16);  // pulls the top downward, fast
    EXPECT_FLOAT_EQ(innerY(view), -400.0f);
    EXPECT_TRUE(saw(Event::SCROLL_TO_TOP));
    runFor(2.0f);
    EXPECT_FLOAT_EQ(innerY(view), -400.0f);

    events.clear();
    drag(Vec2(100, 10), Vec2(100, 190), 3, 16);  // fast, upward, twice more than is left...
    drag(Vec2(100, 10), Vec2(100, 190), 3, 16);
    drag(Vec2(100, 10), Vec2(100, 190), 3, 16);
    runFor(3.5f);
    EXPECT_FLOAT_EQ(innerY(view), 0.0f) << "...and the bottom edge holds, coasting included";
    EXPECT_TRUE(saw(Event::SCROLLING));
    EXPECT_TRUE(saw(Event::SCROLL_TO_BOTTOM));
    EXPECT_FALSE(saw(Event::BOUNCE_BOTTOM));
}

TEST_F(ScrollViewTest, WithBounceTheContentFollowsAtHalfSpeedPastTheEdgeAndSpringsBackInOneSecond) {
    ScrollView* view = makeView(600, true);
    down(100, 150);
    for (int i = 1; i <= 4; ++i) {
        nowMs += 16;
        move(100, 150 - 10.0f * i);
    }
    // The first 10 points bring the top to the edge; the next 30 count half.
    EXPECT_FLOAT_EQ(innerY(view), -400.0f - 10 - 15);
    EXPECT_TRUE(saw(Event::BOUNCE_TOP));
    nowMs += 200;  // rest: no throw
    up(100, 110);
    EXPECT_TRUE(view->isAutoScrolling());
    runFor(0.5f);
    EXPECT_GT(innerY(view), -425.0f);
    EXPECT_LT(innerY(view), -400.0f);
    runFor(0.5f);
    EXPECT_FLOAT_EQ(innerY(view), -400.0f);
    EXPECT_FALSE(view->isAutoScrolling());
}

TEST_F(ScrollViewTest, AThrowCoastsByItsSpeedButAFingerThatRestedThrowsNothing) {
    // 8 points every 16 ms: 500 points a second; the content coasts 0.7 of that (350
    // points) over (500 / 5) ^ 0.25 = 3.16 seconds.
    ScrollView* view = makeView(2000, false);
    const float start = innerY(view);
    drag(Vec2(100, 50), Vec2(100, 90), 5, 16);
    EXPECT_FLOAT_EQ(innerY(view), start + 40);
    // Eased (quintic): a second in, 1 - (1 - 1 / 3.162)^5 of the way.
    runFor(1.0f);
    EXPECT_NEAR(innerY(view), start + 40 + 297.69f, 0.1f);
    runFor(1.5f);
    EXPECT_TRUE(view->isAutoScrolling()) << "still coasting at 2.5 s";
    EXPECT_LT(innerY(view), start + 40 + 350);
    runFor(0.7f);
    EXPECT_FALSE(view->isAutoScrolling());
    EXPECT_NEAR(innerY(view), start + 40 + 350, 0.01f);

    // The same drag, then 0.1 s of rest before lifting: no coasting.
    const float before = innerY(view);
    drag(Vec2(100, 50), Vec2(100, 90), 5, 16, false);
    nowMs += 100;
    up(100, 90);
    EXPECT_FALSE(view->isAutoScrolling());
    runFor(1.0f);
    EXPECT_FLOAT_EQ(innerY(view), before + 40);

    // Only the last five records give the speed, the lift being one: a fast first move (40
    // points in 16 ms) before four of 8 is forgotten, so the throw is 500 points a second
    // again and coasts 350 points.
    const float thrown = innerY(view);
    down(100, 50);
    nowMs += 16;
    move(100, 90);
    for (int i = 1; i <= 4; ++i) {
        nowMs += 16;
        move(100, 90 + 8 * i);
    }
    up(100, 122);
    EXPECT_FLOAT_EQ(innerY(view), thrown + 72);
    runFor(4.0f);
    EXPECT_FALSE(view->isAutoScrolling());
    EXPECT_NEAR(innerY(view), thrown + 72 + 350, 0.01f);
}

TEST_F(ScrollViewTest, ADragFromAButtonTakesItsPressAfterSevenSixtiethsOfAnInchAndCancelsIt) {
    ScrollView* view = makeView(600, false);
    PressProbe* button = PressProbe::create(Size(100, 40));
    button->setTouchEnabled(true);
    button->setPosition(Vec2(100, 480));  // on screen at y 80 (the content starts at -400)
    view->addChild(button);
    TouchJournal journal;
    journal.attach(button);

    // 163 dots an inch at scale 1: 7/160 inch is 7.13 points.
    down(100, 80);
    move(130, 80);  // across the view's axis: does not count
    move(130, 87);
    EXPECT_TRUE(button->isHighlighted()) << "7 points along the axis";
    EXPECT_FLOAT_EQ(innerY(view), -400.0f);
    move(130, 88);
    EXPECT_FALSE(button->isHighlighted()) << "8 points: the view takes the drag";
    EXPECT_FLOAT_EQ(innerY(view), -399.0f);
    move(130, 120);
    EXPECT_FLOAT_EQ(innerY(view), -367.0f);
    nowMs += 200;
    up(130, 120);
    EXPECT_EQ(journal.collapsed(), (std::vector<std::string>{"began", "moved", "canceled"}));

    // A tap still clicks.
    journal.events.clear();
    const float y = 80 + 33;
    down(100, y);
    up(100, y);
    EXPECT_EQ(journal.events, (std::vector<std::string>{"began", "ended", "click"}));
}

TEST_F(ScrollViewTest, TheBarShowsAtEachScrollHoldsWhileTouchedAndFadesInAFifthOfASecond) {
    ScrollView* view = makeView(600, false);
    ui::ScrollViewBar* bar = view->getVerticalScrollBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(view->getHorizontalScrollBar(), nullptr);
    view->setScrollBarPositionFromCorner(Vec2(10, 20));  // 10 in from the side, 20 from the ends
    runFor(0.3f);
    EXPECT_EQ(bar->getDisplayedOpacity(), 0) << "faded since the content was sized";
    drag(Vec2(100, 50), Vec2(100, 90), 4, 16, false);
    EXPECT_EQ(bar->getDisplayedOpacity(), ui::ScrollViewBar::kDefaultOpacity);
    runFor(0.5f);
    EXPECT_EQ(bar->getDisplayedOpacity(), ui::ScrollViewBar::kDefaultOpacity)
        << "held while the finger is down";
    up(100, 90);
    runFor(0.1f);
    EXPECT_NEAR(bar->getDisplayedOpacity(), ui::ScrollViewBar::kDefaultOpacity / 2, 2);
    runFor(0.1f);
    EXPECT_EQ(bar->getDisplayedOpacity(), 0);
    // Its length: 200 of 600 in view, less the margins: 200 / 600 * 160.
    EXPECT_NEAR(bar->getBody()->getScaleY() * bar->getBody()->getContentSize().height, 200.0f / 600 * 160,
                0.01f);
    // Its place: 10 in from the right edge, and 360 of the 400 scrolled from the bottom puts it
    // nine tenths up its track: 20 + 0.9 x (200 - 40 - 53.3).
    ASSERT_FLOAT_EQ(innerY(view), -360.0f);
    EXPECT_NEAR(bar->getPositionX(), 190.0f, 0.01f);
    EXPECT_NEAR(bar->getPositionY(), 116.0f, 0.01f);

    view->setScrollBarEnabled(false);
    EXPECT_EQ(view->getVerticalScrollBar(), nullptr);
    view->setScrollBarEnabled(false);
    EXPECT_FALSE(view->isScrollBarEnabled());
}

}  // namespace
}  // namespace ge2d::test
