// The game's button on a running scene, touched through the GL view, the shared toast and
// the labels of each language.

#include <gtest/gtest.h>

#include "StageFixture.h"
#include "game/display/SoundManager.h"
#include "game/display/zuButton.h"
#include "scene/events/EventDispatcher.h"
#include "scene/events/EventListenerTouch.h"
#include "text/Label.h"
#include "ui/Scale9Sprite.h"

using namespace stage_test;

namespace {

// Touches go in through the view as a player's would, and the tests look at what comes out:
// clicks, sounds, the button's look and the touches it lets through. makeButton puts a new button
// in the middle of a new running scene and sets a counting listener behind it, so a touch ends up
// either with the button or in passedThrough. It empties the sound list but leaves both counters
// alone, so tests that loop reset those themselves. The last two tests use the same scene for the
// labels and the shared toast of zuDisplay.
class ButtonTest : public StageTest {
protected:
    // A button at the centre of a running scene, over a catch-all listener that records the
    // touches passed through to it.
    zuButton* makeButton() {
        scene = ge2d::Scene::create();
        if (director->getRunningScene())
            director->replaceScene(scene);
        else
            director->runWithScene(scene);
        director->setNextScene();
        // A listener of fixed priority belongs to no node and stays when its scene goes. Left in
        // place, the old one would go on taking touches beside the new one.
        if (belowListener) director->getEventDispatcher()->removeListener(belowListener);
        auto* below = ge2d::EventListenerTouchOneByOne::create();
        // Counts the touch, then claims it by returning true.
        below->onTouchBegan = [this](ge2d::Touch*, ge2d::Event*) { return ++passedThrough, true; };
        // A priority above 0 comes after the listeners tied to nodes of the scene, so this one
        // sees only touches that the button didn't swallow.
        director->getEventDispatcher()->addListenerWithFixedPriority(below, 1);
        belowListener = below;
        zuButton* button = zuButton::create("t0_0.png", [this] { ++clicks; });
        // An ASSERT can't be used here, as it returns without a value and this method returns the
        // button.
        EXPECT_NE(button->GetSprite(), nullptr) << "no frame t0_0.png in common.plist";
        button->setPosition(centre);
        scene->addChild(button);
        audio.effects.clear();
        return button;
    }
    void TearDown() override {
        // The listener's callback points at this fixture, so it must be gone before the fixture
        // is.
        if (belowListener) director->getEventDispatcher()->removeListener(belowListener);
        StageTest::TearDown();
    }
    // The nine-slice panel's size.
    static ge2d::Size shownSize(ge2d::ui::Scale9Sprite* panel) { return panel->getPreferredSize(); }
    float halfWidth(zuButton* b) const { return b->GetSprite()->getContentSize().width * 0.5f; }

    const ge2d::Vec2 centre{360, 640};
    int clicks = 0;
    int passedThrough = 0;
    ge2d::EventListener* belowListener = nullptr;
};

TEST_F(ButtonTest, PressLookAndClickByMode) {
    struct Case {
        int mode;
        float base;
        float pressedScale;
        bool darkWhilePressed;
    };
    // Mode 1 shrinks the button to 95 % of its base scale, 1.5 * 0.95 = 1.425, and mode 2 keeps
    // the scale and darkens the sprite instead.
    const Case cases[] = {{1, 1.5f, 1.425f, false}, {2, 1.5f, 1.5f, true}, {1, 1.0f, 0.95f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " base " << c.base);
        clicks = 0;
        zuButton* b = makeButton();
        b->pressMode = c.mode;
        b->baseScale = c.base;
        b->setScale(c.base);
        ge2d::GLProgramState* normal = b->GetSprite()->getGLProgramState();
        ge2d::GLProgramState* dark = zuDisplay::GetInstance()->GetDarkProgramState();
        ASSERT_NE(dark, nullptr);
        // Were the two states the same, the comparisons during and after the press would prove
        // nothing.
        ASSERT_NE(dark, normal);

        touch("down", centre.x, centre.y);
        EXPECT_TRUE(b->IsPressed());
        EXPECT_FLOAT_EQ(b->getScale(), c.pressedScale);
        EXPECT_EQ(b->GetSprite()->getGLProgramState() == dark, c.darkWhilePressed);
        touch("up", centre.x, centre.y);
        EXPECT_FALSE(b->IsPressed());
        EXPECT_FLOAT_EQ(b->getScale(), c.base);
        EXPECT_EQ(b->GetSprite()->getGLProgramState(), normal);
        EXPECT_EQ(clicks, 1);
        EXPECT_EQ(audio.effects, std::vector<int>{6});
        EXPECT_EQ(passedThrough, 0) << "the button swallows what it claims";
        // The next click comes later than a repeat of the same sound would be left out.
        tick(static_cast<int>(SoundManager::kEffectGapFrames));
    }
}

TEST_F(ButtonTest, SlidesAndMissesEndWithoutAClick) {
    struct Case {
        const char* what;
        float cancelDistance;
        float slide;  // points to the right, then lifted there
        int clicks;
    };
    zuButton* probe = makeButton();
    const float inside = halfWidth(probe) * 0.8f;
    // The slide of 25 has to stay on the button, or it would end for leaving it and not for its
    // length. 0.8 of the half width above 25 means a width above 62.5.
    ASSERT_GT(inside, 25.0f) << "the test's slides need a button wider than 62 points";
    // The limit itself already cancels: 20 points with a distance of 20 give no click, while 15
    // do. A distance of 0 turns the limit off, and then only leaving the button cancels. The
    // widths are read here, while the probe is still on the scene that the loop replaces.
    const Case cases[] = {
        {"slide of 25 with cancel distance 20", 20, 25, 0},
        {"slide of exactly 20 with cancel distance 20", 20, 20, 0},
        {"slide of 15 with cancel distance 20", 20, 15, 1},
        {"slide of 25 without cancel distance", 0, 25, 1},
        {"slide off the button", 0, halfWidth(probe) * 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clicks = 0;
        zuButton* b = makeButton();
        b->moveCancelDistance = c.cancelDistance;
        touch("down", centre.x, centre.y);
        // The slide comes in five equal moves: 25 points go as 5, 10, 15, 20, 25, so a distance of
        // 20 is reached at the fourth.
        for (int i = 1; i <= 5; ++i) touch("move", centre.x + c.slide * i / 5, centre.y);
        // A cancelled press has to stay cancelled, so bringing the finger back to the centre must
        // not turn it into a click.
        touch("up", centre.x, centre.y);  // back on the button before lifting
        EXPECT_EQ(clicks, c.clicks);
        EXPECT_FALSE(b->IsPressed());
        EXPECT_FLOAT_EQ(b->getScale(), 1.0f);
    }

    // Lifted off the button with no move in between: no click either.
    clicks = 0;
    zuButton* b = makeButton();
    touch("down", centre.x, centre.y);
    // With no move event before it, only the place of the lift can tell that the finger left the
    // button.
    touch("up", centre.x + halfWidth(b) * 3, centre.y);
    EXPECT_EQ(clicks, 0);
    EXPECT_FALSE(b->IsPressed());
    EXPECT_FLOAT_EQ(b->getScale(), 1.0f);
}

TEST_F(ButtonTest, HitAreaScaleWidensTheTouchableBox) {
    for (float scale : {1.0f, 2.0f}) {
        SCOPED_TRACE(scale);
        clicks = 0;
        zuButton* b = makeButton();
        b->hitAreaScale = scale;
        // The sprite ends at 1 half width from the centre and the doubled box at 2, so 1.8 misses
        // at scale 1 and hits at scale 2.
        const float x = centre.x + halfWidth(b) * 1.8f;  // outside the sprite, inside twice its size
        touch("down", x, centre.y);
        touch("up", x, centre.y);
        EXPECT_EQ(clicks, scale == 2.0f ? 1 : 0);
        EXPECT_EQ(passedThrough, scale == 2.0f ? 0 : 1);
        EXPECT_FLOAT_EQ(b->GetSprite()->getContentSize().width, halfWidth(b) * 2) << "size restored";
        // makeButton doesn't reset this counter, and the miss at scale 1 has just raised it.
        passedThrough = 0;
    }
}

TEST_F(ButtonTest, DisabledOrHiddenButtonsLetTouchesThrough) {
    for (const char* state : {"disabled", "hidden"}) {
        SCOPED_TRACE(state);
        clicks = 0;
        passedThrough = 0;
        zuButton* b = makeButton();
        if (std::string(state) == "disabled")
            b->enabled = false;
        else
            b->setVisible(false);
        touch("down", centre.x, centre.y);
        touch("up", centre.x, centre.y);
        EXPECT_EQ(clicks, 0);
        // One and not two, because the listener below counts the start of a touch and not its end.
        EXPECT_EQ(passedThrough, 1);
        EXPECT_TRUE(audio.effects.empty());
    }
}

TEST_F(ButtonTest, AClickThatClosesItsPanelStillRunsTheButtonCallback) {
    zuButton* b = makeButton();
    auto* panel = ge2d::Node::create();
    scene->addChild(panel);
    // Leaving the scene drops the scene's reference, so the button needs one of its own until the
    // panel has taken it.
    b->retain();
    b->removeFromParent();
    panel->addChild(b);
    b->release();  // the panel holds the only reference now
    b->clickSound = false;
    // Runs before buttonCallback and takes away the panel, the only owner of the button. The
    // button must therefore be kept alive through its own touch handling, or the second callback
    // would get a dead pointer.
    b->clickCallback = [panel] { panel->removeFromParent(); };
    zuButton* seen = nullptr;
    bool pressedInCallback = true;
    b->buttonCallback = [&](zuButton* self) {
        seen = self;
        pressedInCallback = self->IsPressed();  // reads the button: it must still be alive
    };
    // Nothing pending in the pool: the panel's removal frees it and the button for real.
    ge2d::PoolManager::getInstance()->getCurrentPool()->clear();
    touch("down", centre.x, centre.y);
    touch("up", centre.x, centre.y);
    EXPECT_EQ(seen, b);
    EXPECT_FALSE(pressedInCallback);
    // Whatever was put off to the pool is released here. Both the panel and b are gone by then, so
    // neither may be read below.
    ge2d::PoolManager::getInstance()->getCurrentPool()->clear();
    EXPECT_TRUE(audio.effects.empty()) << "click sound off";
}

TEST_F(ButtonTest, LabelsAreDrawnPlainlyInTheLanguagesFace) {
    zuDisplay* display = zuDisplay::GetInstance();
    // The display is shared by the whole program, so its language is put back at the end for the
    // tests that follow.
    const int saved = display->GetLanguageCode();
    const struct {
        int language;
        const char* font;
    } cases[] = {{0, "arlrdbd.ttf"}, {1, "tecuyuanti.ttf"}, {19, "fzzyft.ttf"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.font);
        display->SetLanguageCode(c.language);
        for (int size : {22, 40, 100}) {
            ge2d::Label* label = display->NewLabel("12", size);
            EXPECT_EQ(label->getTTFConfig().fontFilePath, c.font);
            EXPECT_EQ(label->getTTFConfig().fontSize, size);
            // No outline of the text's own colour: it would close dense glyphs up.
            label->setTextColor(ge2d::Color4B(145, 145, 145, 255));
            EXPECT_EQ(label->getLabelEffectType(), ge2d::LabelEffect::NORMAL) << size;
            EXPECT_EQ(label->getTTFConfig().outlineSize, 0) << size;
        }
        // An outline the caller draws itself stays its own.
        ge2d::Label* rimmed = display->NewLabel("+3", 35);
        // The text colour is set both before and after the outline, to show that neither call
        // touches the outline's own colour or its width of 3.
        rimmed->setTextColor(ge2d::Color4B(200, 0, 0, 255));
        rimmed->enableOutline(ge2d::Color4B(255, 250, 235, 255), 3);
        rimmed->setTextColor(ge2d::Color4B(0, 0, 200, 255));
        EXPECT_EQ(ge2d::Color4B(rimmed->getEffectColor()), ge2d::Color4B(255, 250, 235, 255));
        EXPECT_EQ(rimmed->getTTFConfig().outlineSize, 3);
    }
    display->SetLanguageCode(saved);
}

TEST_F(ButtonTest, TheToastMovesToItsNewParentAndFitsItsText) {
    makeButton();  // a running scene
    zuDisplay* display = zuDisplay::GetInstance();
    auto* first = ge2d::Node::create();
    auto* second = ge2d::Node::create();
    scene->addChild(first);
    scene->addChild(second);
    ge2d::Node* toast = display->NewTipNode("short");
    first->addChild(toast);
    // Copied now, because the next NewTipNode resizes this same panel.
    const float shortWidth = shownSize(display->GetToastPanel()).width;
    // The same node comes back, taken off its old parent, so the caller has to add it to the new
    // one before it can be seen.
    ge2d::Node* again = display->NewTipNode("a much longer text than before");
    EXPECT_EQ(again, toast) << "one toast for the game";
    EXPECT_EQ(toast->getParent(), nullptr) << "the old screen loses it";
    EXPECT_TRUE(first->getChildren().empty());
    second->addChild(again);
    const ge2d::Size label = display->GetToastLabel()->getContentSize();
    const ge2d::Size panel = shownSize(display->GetToastPanel());
    // The panel is the text plus a fixed margin: a label of 200 by 30 would give 248 by 55.
    EXPECT_NEAR(panel.width, label.width + 48, 0.01);
    EXPECT_NEAR(panel.height, label.height + 25, 0.01);
    EXPECT_GT(panel.width, shortWidth);
    EXPECT_FLOAT_EQ(display->GetToastPanel()->getContentSize().width, panel.width)
        << "stretched as nine slices";
    // A scale of 1 shows that the width comes from the panel's size; scaling the whole picture
    // could look as wide but would distort its corners.
    EXPECT_FLOAT_EQ(display->GetToastPanel()->getScaleX(), 1.0f);
    EXPECT_TRUE(toast->isVisible());
    EXPECT_EQ(toast->getPosition(), ge2d::Vec2(0, 0));
    // It rises 100 points in 3 s and hides.
    tick(60 * 3 + 2);
    EXPECT_NEAR(toast->getPositionY(), 100, 0.01);
    EXPECT_FALSE(toast->isVisible());
}

}  // namespace
