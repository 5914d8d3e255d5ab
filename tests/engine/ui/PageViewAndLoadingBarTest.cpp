// The page view (snapping, the report, the ends, a button's press) and the loading bar
// (limits, the cut texture rectangle, direction, sizing, nine-slicing, cap insets).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "UITestSupport.h"
#include "scene/Sprite.h"
#include "scene/SpriteFrame.h"
#include "scene/SpriteFrameCache.h"
#include "ui/LoadingBar.h"
#include "ui/PageView.h"
#include "ui/Scale9Sprite.h"

namespace ge2d::test {
namespace {

using ui::LoadingBar;
using ui::PageView;

// Drives a page view with simulated touches and a loading bar with direct calls, and checks page
// positions, reported turns and the part of the bar's texture that shows. A drag moves the pages
// at once, and the release starts a page scroll that runFor then plays out, so positions are read
// at chosen moments of that scroll. The bar tests share a 200 x 20 frame placed in the sprite
// frame cache, which the bars load by name. The bar's renderer is placed when the bar is visited,
// so tests that check its scale visit it by hand first.
class PageViewTest : public UITest {
protected:
    // 300 x 200 at the origin with three pages, laid out.
    PageView* makeView() {
        PageView* view = PageView::create();
        view->setContentSize(Size(300, 200));
        for (int i = 0; i < 3; ++i) view->addPage(ui::Layout::create());
        view->addEventListener([this](Ref*, PageView::EventType) { ++turns; });
        scene->addChild(view);
        // Places the pages now, so a test can read their positions or start a drag without drawing
        // a frame first.
        view->forceDoLayout();
        return view;
    }
    static float pageX(PageView* view, int i) {
        return view->getPages().at(static_cast<size_t>(i))->getPositionX();
    }
    int turns = 0;
};

TEST_F(PageViewTest, AReleasePastHalfTheViewTurnsThePageAndShorterOnesSnapBackBothReported) {
    PageView* view = makeView();
    EXPECT_EQ(pageX(view, 0), 0.0f);
    EXPECT_EQ(pageX(view, 1), 300.0f);
    EXPECT_EQ(pageX(view, 2), 600.0f);

    // Half of the view's 300 is 150, so 160 turns the page.
    drag(Vec2(200, 100), Vec2(40, 100), 4, 16);  // left by 160
    EXPECT_EQ(view->getCurrentPageIndex(), 1);
    runFor(0.1f);
    EXPECT_TRUE(view->isAutoScrolling()) << "a page scroll takes 0.2 s";
    EXPECT_EQ(turns, 0);
    // This brings the total to 0.25 s, past the end of the scroll. The report comes only once the
    // scroll is over, which is why turns was still 0 above.
    runFor(0.15f);
    EXPECT_FALSE(view->isAutoScrolling());
    EXPECT_NEAR(pageX(view, 1), 0.0f, 1e-3f);
    EXPECT_EQ(turns, 1);

    drag(Vec2(200, 100), Vec2(60, 100), 4, 16);  // left by 140: back
    runFor(0.25f);
    EXPECT_EQ(view->getCurrentPageIndex(), 1);
    EXPECT_NEAR(pageX(view, 1), 0.0f, 1e-3f);
    EXPECT_EQ(turns, 2) << "a snap back is reported too";
}

TEST_F(PageViewTest, TheEndPagesNeverPassTheViewsEnds) {
    PageView* view = makeView();
    // The first page is already at the view's left end, so a drag of 100 to the right has nowhere
    // to take it.
    down(50, 100);
    move(90, 100);
    move(150, 100);
    EXPECT_EQ(pageX(view, 0), 0.0f) << "the first page's left edge stays at the view's";
    up(150, 100);
    runFor(0.3f);
    EXPECT_EQ(view->getCurrentPageIndex(), 0);

    // On the last page, released past the threshold while moving left: the pages are put
    // straight against the view's right end, with no page scroll and no report.
    view->scrollToPage(2);
    runFor(0.3f);
    // Forgets what was counted on the way to the last page, so that only the drag below can raise
    // it.
    turns = 0;
    // At zero any distance counts as far enough, so the drag of 80 would turn the page if there
    // were another one.
    view->setCustomScrollThreshold(0.0f);
    drag(Vec2(200, 100), Vec2(120, 100), 4, 16);
    EXPECT_FALSE(view->isAutoScrolling());
    EXPECT_NEAR(pageX(view, 2) + 300, 300.0f, 1e-3f);
    runFor(0.3f);
    EXPECT_EQ(turns, 0);
}

TEST_F(PageViewTest, AVerticalViewSwitchedAfterSizingStacksItsPagesDownwardAndStopsAtItsEnds) {
    PageView* view = makeView();
    view->setDirection(PageView::Direction::VERTICAL);
    // The pages were laid out side by side in makeView, so the frame is needed to place them again
    // for the new direction.
    renderFrame();
    auto pageY = [view](int i) { return view->getPages().at(static_cast<size_t>(i))->getPositionY(); };
    EXPECT_EQ(pageY(0), 0.0f);
    // y grows upward, so later pages lie at negative positions and a drag upward brings them in.
    EXPECT_EQ(pageY(1), -200.0f);
    EXPECT_EQ(pageY(2), -400.0f);
    EXPECT_EQ(pageX(view, 1), 0.0f);

    // Down on the first page: its top edge stays at the view's.
    down(150, 100);
    move(150, 90);
    EXPECT_EQ(pageY(0), 0.0f);
    up(150, 90);
    runFor(0.3f);

    drag(Vec2(150, 40), Vec2(150, 160), 4, 16);  // up by 120, past half of 200
    EXPECT_EQ(view->getCurrentPageIndex(), 1);
    runFor(0.1f);
    // The drag left page 1 at -200 + 120 = -80, and half the scroll time brings it to -40. The
    // wide tolerance allows for the step of the simulated frames.
    EXPECT_NEAR(pageY(1), -40.0f, 1.0f) << "halfway through the 0.2 s page scroll";
    runFor(0.15f);
    EXPECT_NEAR(pageY(1), 0.0f, 1e-3f);
    EXPECT_NEAR(pageY(0), 200.0f, 1e-3f);
    // Half the height is 100, so 80 is too short to turn back to page 0.
    drag(Vec2(150, 160), Vec2(150, 80), 4, 16);  // down by 80: back to the same page
    runFor(0.25f);
    EXPECT_EQ(view->getCurrentPageIndex(), 1);
    EXPECT_NEAR(pageY(1), 0.0f, 1e-3f);

    // Up on the last page: its bottom edge stays at the view's.
    view->scrollToPage(2);
    runFor(0.3f);
    down(150, 100);
    move(150, 110);
    EXPECT_NEAR(pageY(2), 0.0f, 1e-3f);
    up(150, 110);
}

TEST_F(PageViewTest, AButtonOnAPageKeepsItsPressedLookForFivePoints) {
    PageView* view = makeView();
    ui::Widget* button = ui::Widget::create();
    button->setContentSize(Size(100, 50));
    button->setPosition(Vec2(150, 100));
    button->setTouchEnabled(true);
    view->getPages().at(0)->addChild(button);
    TouchJournal journal;
    journal.attach(button);

    down(150, 100);
    // The view scrolls sideways, so these 20 points upward must not count towards the limit.
    move(150, 120);  // across the axis
    move(145, 120);
    EXPECT_TRUE(button->isHighlighted()) << "5 points";
    EXPECT_EQ(pageX(view, 0), 0.0f);
    move(144, 120);
    EXPECT_FALSE(button->isHighlighted()) << "6 points: the view takes the drag";
    // The page moves by the last step alone, from 145 to 144. The five points spent deciding are
    // not made up for, so the page does not jump when the drag begins.
    EXPECT_EQ(pageX(view, 0), -1.0f);
    up(144, 120);
    // Once the view takes the drag the button's press is cancelled, so lifting the finger must not
    // bring an "ended" as well.
    EXPECT_EQ(journal.collapsed(), (std::vector<std::string>{"began", "moved", "canceled"}));
}

class LoadingBarTest : public UITest {
protected:
    // A 200 x 20 frame in the frame cache.
    void SetUp() override {
        UITest::SetUp();
        // A fatal failure in the base set-up returns only from that function, so it has to be
        // asked about here before a texture is made.
        if (HasFatalFailure()) return;
        Texture2D* texture = makeTexture(
            256, 32, [](int x, int) { return x < 200 ? Color4B(40, 200, 40, 255) : Color4B(0, 0, 0, 0); });
        // The texture is wider and taller than the frame, so a bar that used the whole texture
        // would get 256 x 32 and not 200 x 20.
        SpriteFrameCache::getInstance()->addSpriteFrame(
            SpriteFrame::createWithTexture(texture, Rect(0, 0, 200, 20), false, Vec2::ZERO, Size(200, 20)),
            "test_bar.png");
    }
    static Sprite* image(LoadingBar* bar) { return bar->getBarRenderer()->getSprite(); }
    static void visit(LoadingBar* bar) {
        bar->visit(Director::getInstance()->getRenderer(), Mat4::IDENTITY, 0);
    }
};

TEST_F(LoadingBarTest, PercentIsLimitedAndAnUnchangedValueIsNotShownAgain) {
    LoadingBar* bar = LoadingBar::create();
    struct Case {
        float in, stored;
    };
    // The values run in order on one bar, and each stored result differs from the one before, so
    // no case is skipped as unchanged.
    for (const Case& c : {Case{150, 100}, Case{-5, 0}, Case{42, 42}, Case{0, 0}}) {
        bar->setPercent(c.in);
        EXPECT_EQ(bar->getPercent(), c.stored) << c.in;
    }
    bar->loadTexture("test_bar.png", ui::Widget::TextureResType::PLIST);
    bar->setPercent(50);
    EXPECT_EQ(image(bar)->getTextureRect().size.width, 100.0f);
    // A width no percentage was asked to show. If the second call cut the texture again, it would
    // be back at 100.
    image(bar)->setTextureRect(Rect(0, 0, 7, 20));
    bar->setPercent(50);
    EXPECT_EQ(image(bar)->getTextureRect().size.width, 7.0f) << "the same value is not shown again";
}

TEST_F(LoadingBarTest, ThePlainBarCutsItsTextureFromTheGrowingEnd) {
    LoadingBar* bar = LoadingBar::createWithTexture("test_bar.png", ui::Widget::TextureResType::PLIST, 37.5f);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->getContentSize(), Size(200, 20));
    EXPECT_EQ(bar->getTotalLength(), 200.0f);
    // 37.5 percent of 200 is 75.
    EXPECT_EQ(image(bar)->getTextureRect(), Rect(0, 0, 75, 20));
    visit(bar);  // the renderer is placed before the bar draws
    EXPECT_EQ(bar->getBarRenderer()->getAnchorPoint(), Vec2(0, 0.5f));
    EXPECT_EQ(bar->getBarRenderer()->getPosition(), Vec2(0, 10));
    EXPECT_FALSE(image(bar)->isFlippedX());

    bar->setDirection(LoadingBar::Direction::RIGHT);
    // The texture is still cut from its left, so a bar growing from the right has to be mirrored
    // and held by its right end.
    EXPECT_TRUE(image(bar)->isFlippedX());
    EXPECT_EQ(bar->getBarRenderer()->getAnchorPoint(), Vec2(1, 0.5f));
    EXPECT_EQ(bar->getBarRenderer()->getPosition(), Vec2(200, 10));

    // Drawn from the right end: the last 75 points of the bar are green.
    bar->setPosition(Vec2(20, 100));
    bar->setAnchorPoint(Vec2::ZERO);
    scene->addChild(bar);
    renderFrame();
    // The bar runs from 20 to 220 and its last 75 points start at 145. So 215 and 146 are green,
    // while 140 and 25 are not.
    EXPECT_EQ(pixel(20 + 200 - 5, 110), (Pixel{40, 200, 40, 255}));
    EXPECT_EQ(pixel(20 + 200 - 74, 110), (Pixel{40, 200, 40, 255}));
    EXPECT_EQ(pixel(20 + 200 - 80, 110), (Pixel{0, 0, 0, 255}));
    EXPECT_EQ(pixel(25, 110), (Pixel{0, 0, 0, 255}));
}

TEST_F(LoadingBarTest, IgnoredSizeKeepsTheImageSizeAndAnOwnSizeScalesItNineSlicingRestoresTheChoice) {
    LoadingBar* bar = LoadingBar::createWithTexture("test_bar.png", ui::Widget::TextureResType::PLIST, 100);
    ASSERT_TRUE(bar->isIgnoreContentAdaptWithSize());
    // The size is remembered although it is ignored for now: below, 400 x 40 takes effect without
    // being set again.
    bar->setContentSize(Size(400, 40));
    visit(bar);
    EXPECT_EQ(bar->getContentSize(), Size(200, 20));
    EXPECT_EQ(bar->getTotalLength(), 200.0f);
    EXPECT_FLOAT_EQ(bar->getBarRenderer()->getScaleX(), 1.0f);

    bar->ignoreContentAdaptWithSize(false);
    visit(bar);
    EXPECT_EQ(bar->getContentSize(), Size(400, 40));
    EXPECT_EQ(bar->getTotalLength(), 400.0f);
    // 400 over the image's 200, and likewise 40 over 20.
    EXPECT_FLOAT_EQ(bar->getBarRenderer()->getScaleX(), 2.0f);
    EXPECT_FLOAT_EQ(bar->getBarRenderer()->getScaleY(), 2.0f);

    bar->ignoreContentAdaptWithSize(true);
    bar->setScale9Enabled(true);
    EXPECT_FALSE(bar->isIgnoreContentAdaptWithSize()) << "a nine-slice bar takes its own size";
    bar->ignoreContentAdaptWithSize(true);
    EXPECT_FALSE(bar->isIgnoreContentAdaptWithSize()) << "refused while nine-slicing";
    visit(bar);
    bar->setPercent(50);
    // A nine-slice bar is shortened by its preferred size and not by its texture: half of 400, at
    // the full height.
    EXPECT_EQ(bar->getBarRenderer()->getPreferredSize(), Size(200, 40));
    bar->setScale9Enabled(false);
    EXPECT_TRUE(bar->isIgnoreContentAdaptWithSize()) << "the earlier choice is back";
}

TEST_F(LoadingBarTest, OversizedCapInsetsBecomeAOnePointSliceInTheMiddle) {
    // Each axis is judged by itself. A width of 300 does not fit in 200, so x becomes 100 and the
    // width 1, while y and the height, which fit, stay as given.
    EXPECT_EQ(ui::limitCapInsets(Rect(3, 4, 300, 10), Size(200, 20)), Rect(100, 4, 1, 10));
    EXPECT_EQ(ui::limitCapInsets(Rect(3, 4, 50, 30), Size(200, 20)), Rect(3, 10, 50, 1));
    // With no size there is no middle to slice, so the result is empty.
    EXPECT_EQ(ui::limitCapInsets(Rect(3, 4, 5, 6), Size(0, 0)), Rect(0, 0, 0, 0));
    LoadingBar* bar = LoadingBar::createWithTexture("test_bar.png", ui::Widget::TextureResType::PLIST, 100);
    bar->setScale9Enabled(true);
    bar->setCapInsets(Rect(0, 0, 500, 10));
    EXPECT_EQ(bar->getCapInsets(), Rect(100, 0, 1, 10));
    // The bar and its renderer must hold the same limited rectangle.
    EXPECT_EQ(bar->getBarRenderer()->getCapInsets(), Rect(100, 0, 1, 10));
}

}  // namespace
}  // namespace ge2d::test
