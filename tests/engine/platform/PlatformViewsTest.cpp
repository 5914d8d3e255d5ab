// Views over the GL view: drawn after the scene in their order (headless too), hidden
// ones not at all; touches inside a view go to it and not to the engine; and the message
// box as a modal panel: title, message and "OK", closed by OK or the back key, one box
// after the other; and its two-button form, answered by either button or the back key.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Device.h"
#include "platform/InputAction.h"
#include "platform/UIAlertView.h"
#include "platform/UIView.h"
#include "renderer/image/ImageWriter.h"
#include "scene/events/EventDispatcher.h"
#include "scene/events/EventKeyboard.h"
#include "scene/events/EventListenerKeyboard.h"
#include "support/TestEnv.h"
#include "PlatformViewSupport.h"

namespace ge2d {
namespace {

using PlatformViews = test::PlatformViewTest;
using MessageBoxPanel = test::PlatformViewTest;

// The clear colour of the fixture's frames.
const std::array<uint8_t, 4> kBackground = {51, 102, 153, 255};

// A view that counts the touches it gets.
class CountingView : public UIView {
public:
    static CountingView* make(const Rect& frame) {
        auto* v = new CountingView();
        v->initWithFrame(frame);
        v->setBackgroundColor(Color4F(1, 0, 0, 1));
        v->autorelease();
        return v;
    }
    void touchBegan(const Vec2& p) override { began.push_back(p); }
    void touchEnded(const Vec2& p) override { ended.push_back(p); }
    std::vector<Vec2> began, ended;
};

void saveFrame(GEEAGLView* view, const std::string& path) {
    std::vector<uint8_t> rgba;
    int w = 0, h = 0;
    ASSERT_TRUE(view->readPixels(&rgba, &w, &h));
    ASSERT_TRUE(writeRGBAToPNG(path, rgba.data(), w, h, true));
}

TEST_F(PlatformViews, ViewsDrawAfterTheSceneInTheirOrder) {
    CountingView* red = CountingView::make(Rect(20, 30, 100, 50));
    UIView* green = UIView::viewWithFrame(Rect(100, 60, 100, 50));
    green->setBackgroundColor(Color4F(0, 1, 0, 1));
    UIView* hidden = UIView::viewWithFrame(Rect(200, 300, 50, 50));
    hidden->setBackgroundColor(Color4F(1, 1, 1, 1));
    hidden->setHidden(true);
    UIView* inner = UIView::viewWithFrame(Rect(10, 10, 20, 20));  // in the red view's space
    inner->setBackgroundColor(Color4F(0, 0, 1, 1));
    red->addSubview(inner);
    view()->addSubview(red);
    view()->addSubview(green);
    view()->addSubview(hidden);
    frames(2);
    saveFrame(view(), test::scratchDir() + "views.png");
    const struct {
        int x, y;
        std::array<uint8_t, 4> rgba;
    } probes[] = {
        {50, 60, {255, 0, 0, 255}},    // red alone
        {40, 50, {0, 0, 255, 255}},    // its subview
        {110, 70, {0, 255, 0, 255}},   // the later view covers the earlier
        {150, 100, {0, 255, 0, 255}},  // green alone
        {225, 325, kBackground},       // hidden
        {10, 10, kBackground},         // no view
    };
    for (const auto& p : probes) EXPECT_EQ(pixelAt(p.x, p.y), p.rgba) << p.x << "," << p.y;

    // Touches inside a view reach it in its own points and never the engine.
    tap(60, 40);
    ASSERT_EQ(red->began.size(), 1u);
    EXPECT_EQ(red->began[0], Vec2(40, 10));
    EXPECT_EQ(red->ended.size(), 1u);
    EXPECT_EQ(GLView::getLiveTouchCount(), 0);
    std::vector<GEEAGLView::PlatformTouch> outside{{3, 300, 500}};
    view()->touchesBegan(outside);
    EXPECT_EQ(GLView::getLiveTouchCount(), 1);
    view()->touchesEnded(outside);
    EXPECT_EQ(red->began.size(), 1u);

    red->removeFromSuperview();
    frames(1);
    EXPECT_EQ(pixelAt(50, 60), kBackground);
}

TEST_F(MessageBoxPanel, TwoButtonBoxesAnswerWithTheButtonPickedAndTheBackKeyCancels) {
    useProjectFonts();
    setMessageBoxPanelsForced(true);
    clearMessageBoxJournal();
    std::vector<int> answers;
    auto record = [&](int index) { answers.push_back(index); };
    messageBox("Would you rate it now?", "Enjoying the game?", "Not now", "Rate it", record);
    messageBox("Again?", "Second", "No", "Yes", record);
    ASSERT_EQ(messageBoxJournal().size(), 2u);
    EXPECT_EQ(messageBoxJournal()[0].buttons, (std::vector<std::string>{"Not now", "Rate it"}));
    UIAlertView* box = UIAlertView::current();
    ASSERT_NE(box, nullptr);
    ASSERT_EQ(box->buttonCount(), 2u);
    const Rect cancel = box->buttonFrame(0), other = box->buttonFrame(1);
    EXPECT_LT(cancel.getMaxX(), other.getMinX()) << "cancel on the left";
    EXPECT_EQ(cancel.origin.y, other.origin.y);
    frames(2);
    saveFrame(view(), test::scratchDir() + "messagebox2.png");
    // Each button carries its title: dark ink on the light button.
    std::vector<uint8_t> rgba;
    int w = 0, h = 0;
    ASSERT_TRUE(view()->readPixels(&rgba, &w, &h));
    auto count = [&](const Rect& r, bool dark) {
        int n = 0;
        for (int y = static_cast<int>(r.getMinY()); y < static_cast<int>(r.getMaxY()); ++y)
            for (int x = static_cast<int>(r.getMinX()); x < static_cast<int>(r.getMaxX()); ++x) {
                const uint8_t red = rgba[(static_cast<size_t>(h - 1 - y) * w + x) * 4];
                n += dark ? red < 120 : red > 200;
            }
        return n;
    };
    for (const Rect& button : {cancel, other}) {
        const int ink = count(button, true), light = count(button, false);
        EXPECT_GT(ink, 10) << "no title on a button";
        EXPECT_GT(light, 4 * ink) << "the button is not light behind its title";
    }

    // Outside both buttons nothing happens; the right one answers 1 and the next box shows.
    tap(5, 5);
    EXPECT_TRUE(answers.empty());
    tap(other.getMidX(), other.getMidY());
    EXPECT_EQ(answers, std::vector<int>{1});
    ASSERT_NE(UIAlertView::current(), nullptr);
    EXPECT_EQ(UIAlertView::current()->title(), "Second");
    // The back key is the cancel button.
    platform::InputAction back;
    back.kind = platform::InputAction::Kind::KEY_BACK;
    back.pressed = true;
    host->perform(back);
    back.pressed = false;
    host->perform(back);
    EXPECT_EQ(answers, (std::vector<int>{1, 0}));
    EXPECT_EQ(UIAlertView::current(), nullptr);

    // Headless there is no player: unanswered, unless an answer is set for every box.
    setMessageBoxPanelsForced(false);
    messageBox("m", "t", "No", "Yes", record);
    EXPECT_EQ(answers.size(), 2u);
    setMessageBoxAnswer(1);
    messageBox("m", "t", "No", "Yes", record);
    setMessageBoxAnswer(0);
    messageBox("m", "t", "No", "Yes", record);
    setMessageBoxAnswer(7);  // not a button: unanswered again
    messageBox("m", "t", "No", "Yes", record);
    setMessageBoxAnswer(-1);
    EXPECT_EQ(answers, (std::vector<int>{1, 0, 1, 0}));
    EXPECT_EQ(messageBoxJournal().size(), 6u);
    EXPECT_EQ(UIAlertView::current(), nullptr);
    clearMessageBoxJournal();
}

TEST_F(MessageBoxPanel, BoxesShowOneAfterTheOtherAndCloseWithOKOrTheBackKey) {
    useProjectFonts();
    setMessageBoxPanelsForced(true);
    clearMessageBoxJournal();
    std::vector<int> keys;
    auto* listener = EventListenerKeyboard::create();
    listener->onKeyPressed = [&](EventKeyboard::KeyCode c, Event*) { keys.push_back(static_cast<int>(c)); };
    Director::getInstance()->getEventDispatcher()->addListenerWithFixedPriority(listener, 1);

    messageBox("The level file is damaged.", "Data error");
    messageBox("Second message", "Second");
    ASSERT_EQ(messageBoxJournal().size(), 2u);  // both returned at once
    ASSERT_NE(UIAlertView::current(), nullptr);
    EXPECT_EQ(UIAlertView::current()->title(), "Data error");
    EXPECT_EQ(UIAlertView::current()->message(), "The level file is damaged.");
    EXPECT_EQ(UIAlertView::queuedCount(), 1u);
    frames(2);
    saveFrame(view(), test::scratchDir() + "messagebox.png");
    // The shade darkens the scene around the panel; the panel is light.
    auto shade = pixelAt(5, 5);
    EXPECT_LT(shade[2], kBackground[2]);
    Rect ok = UIAlertView::current()->buttonFrame();
    auto panel = pixelAt(static_cast<int>(ok.origin.x + 4), static_cast<int>(ok.origin.y - 4));
    EXPECT_GT(panel[0], 200);
    // Ink in the title's row, the message's rows and on the button: dark pixels on light.
    std::vector<uint8_t> rgba;
    int w = 0, h = 0;
    ASSERT_TRUE(view()->readPixels(&rgba, &w, &h));
    auto darkPixels = [&](int top, int bottom, int left, int right) {
        int n = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x) n += rgba[(static_cast<size_t>(h - 1 - y) * w + x) * 4] < 120;
        return n;
    };
    const int panelTop = static_cast<int>(ok.origin.y) - 150;
    const int left = static_cast<int>(ok.origin.x), right = static_cast<int>(ok.getMaxX());
    EXPECT_GT(darkPixels(panelTop, panelTop + 45, left, right), 30) << "no title";
    EXPECT_GT(darkPixels(panelTop + 45, static_cast<int>(ok.origin.y), left, right), 30) << "no message";
    EXPECT_GT(darkPixels(static_cast<int>(ok.origin.y), static_cast<int>(ok.getMaxY()), left, right), 10)
        << "no OK";

    // A touch outside OK stays with the box; OK closes it and the next shows.
    tap(5, 5);
    EXPECT_EQ(UIAlertView::current()->title(), "Data error");
    EXPECT_EQ(GLView::getLiveTouchCount(), 0);
    tap(ok.getMidX(), ok.getMidY());
    ASSERT_NE(UIAlertView::current(), nullptr);
    EXPECT_EQ(UIAlertView::current()->title(), "Second");
    EXPECT_EQ(UIAlertView::queuedCount(), 0u);

    // The back key closes it without reaching the engine; the next press does.
    platform::InputAction back;
    back.kind = platform::InputAction::Kind::KEY_BACK;
    back.pressed = true;
    host->perform(back);
    back.pressed = false;
    host->perform(back);
    EXPECT_EQ(UIAlertView::current(), nullptr);
    EXPECT_TRUE(keys.empty());
    back.pressed = true;
    host->perform(back);
    EXPECT_EQ(keys.size(), 1u);
    frames(1);
    EXPECT_EQ(pixelAt(5, 5), kBackground);

    // Headless without the switch: only the log line and the journal.
    setMessageBoxPanelsForced(false);
    messageBox("logged only", "Note");
    EXPECT_EQ(UIAlertView::current(), nullptr);
    EXPECT_EQ(messageBoxJournal().back().message, "logged only");
    clearMessageBoxJournal();

    // Boxes still up when the host finishes go with its view.
    setMessageBoxPanelsForced(true);
    messageBox("one", "Left open");
    messageBox("two", "Queued");
    setMessageBoxPanelsForced(false);
    host->finish();
    EXPECT_EQ(UIAlertView::current(), nullptr);
    EXPECT_EQ(UIAlertView::queuedCount(), 0u);
    clearMessageBoxJournal();
}

}  // namespace
}  // namespace ge2d
