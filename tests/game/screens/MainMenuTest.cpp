// The title screen: the daily button before and after the endless mode opens, the unlock
// tip's finger, the level list opened at once, the floating shapes.

#include <fstream>

#include "game/data/GameData.h"
#include "game/data/ProfileLayout.h"
#include "game/display/zuButton.h"
#include "game/display/zuDisplay.h"
#include "game/screens/MainScene.h"
#include "game/screens/ScreenFixture.h"
#include "renderer/GLProgramState.h"
#include "scene/CascadeBoundingBox.h"
#include "scene/Sprite.h"
#include "ui/Scale9Sprite.h"

namespace screen_test {
namespace {

// Shows the title screen on a profile with a chosen number of open levels and a chosen state of
// the unlock tip, then taps its buttons or lets time pass. useProfile must come before showMenu,
// since the menu is built from the loaded data. The level list is replaced by a named, empty node,
// so opening it shows up both in a counter and among the menu's children. Map starts are counted
// by the base fixture, and the saved profile is read back where a tap has to be remembered.
class MainMenuTest : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        if (HasFatalFailure()) return;
        ge2d::SpriteFrameCache::getInstance()->addSpriteFramesWithFile("common.plist");
        ScreenRoutes::Get().makeLevelList = [this] {
            ++levelLists;
            ge2d::Node* list = ge2d::Node::create();
            list->setName("level list");
            return list;
        };
    }

    // A profile with `open` levels open and the unlock tip in `tip`, loaded as at start-up.
    void useProfile(int open, int tip) {
        editProfile([&](std::string& bytes) {
            for (int k = 1; k <= 200; ++k) bytes[size_t(profile::kLevelStateBase + k)] = k <= open ? 1 : 0;
            bytes[profile::kUnlockTip] = char(tip);
        });
        // Makes sure that the edited bytes have reached the loaded data, so that a later failure
        // points at the menu and not at the profile.
        ASSERT_EQ(data->GetOpenLevelCount(), open);
    }

    MainScene* showMenu(bool levelList) {
        menu = MainScene::create(levelList);
        // Creation can fail, so callers put an ASSERT around the result before they use `menu`.
        if (!menu) return nullptr;
        if (director->getRunningScene())
            director->replaceScene(menu->GetScene());
        else
            director->runWithScene(menu->GetScene());
        // Applies the queued scene now; otherwise part of the second below would go by without the
        // new menu.
        director->setNextScene();
        seconds(1);  // the buttons have popped in
        return menu;
    }

    bool isGrey(zuButton* button) const {
        // Comparing pointers is enough, because the lookup by name hands out one shared state for
        // each program.
        return button->GetSprite()->getGLProgramState() ==
               ge2d::GLProgramState::getOrCreateWithGLProgramName("ShaderUIGrayScale");
    }

    MainScene* menu = nullptr;
    int levelLists = 0;
};

TEST_F(MainMenuTest, SevenLevelsOpenLeaveTheDailyButtonGreyWithATip) {
    // One level short of opening the daily map; the next test has eight open and finds the button
    // in colour.
    useProfile(7, 0);
    ASSERT_NE(showMenu(false), nullptr);
    EXPECT_TRUE(isGrey(menu->GetDailyButton()));
    EXPECT_FALSE(isGrey(menu->GetLevelButton()));
    EXPECT_TRUE(menu->GetLevelButton()->enabled);
    const size_t before = menu->getChildrenCount();
    tapNode(menu->GetDailyButton());
    EXPECT_EQ(mapStarts, 0);
    // The grey button still takes the tap, but answers with a toast: one child more and no map
    // started.
    ASSERT_EQ(menu->getChildrenCount(), before + 1) << "no toast";
    // The toast starts clear of the LEVELS button and rises its 100 points short of the logo
    // (its picture's box starts 180 points above the centre).
    ge2d::Node* tip = menu->getChildren().back();
    ASSERT_EQ(tip, zuDisplay::GetInstance()->GetToastPanel()->getParent());
    const ge2d::Rect panel = ge2d::getCascadeBoundingBox(zuDisplay::GetInstance()->GetToastPanel());
    const ge2d::Rect levels = ge2d::getCascadeBoundingBox(menu->GetLevelButton());
    EXPECT_GT(panel.getMinY(), levels.getMaxY());
    EXPECT_LT(panel.getMaxY() + 100, menu->getPositionY() + 180);
    // The refused tap must not leave the daily map chosen as the current one either.
    EXPECT_NE(data->GetCurrentMapId(), data->dailyMapId);
}

TEST_F(MainMenuTest, TheUnlockTipPointsAtTheDailyButtonAndItsTapStartsTheDailyMap) {
    useProfile(8, 1);
    ASSERT_NE(showMenu(false), nullptr);
    EXPECT_FALSE(isGrey(menu->GetDailyButton()));
    // While the tip is up, the daily button is the only one of the four that can be used, so the
    // player has to follow the finger.
    for (zuButton* other : {menu->GetLevelButton(), menu->GetUpgradeButton(), menu->GetCommunityButton()})
        EXPECT_FALSE(other->enabled);
    ge2d::Node* finger = nullptr;
    for (ge2d::Node* child : menu->GetDailyButton()->getChildren())
        if (child != menu->GetDailyButton()->GetSprite()) finger = child;
    ASSERT_NE(finger, nullptr) << "no finger on the daily button";
    EXPECT_EQ(finger->getPosition(), ge2d::Vec2(10, -60));

    tapNode(menu->GetLevelButton());
    EXPECT_EQ(levelLists, 0) << "a disabled button took the tap";
    tapNode(menu->GetDailyButton());
    EXPECT_EQ(mapStarts, 1);
    EXPECT_EQ(data->GetCurrentMapId(), data->dailyMapId);
    const std::string bytes = profileOnDisk();
    // The size is checked first, so that the index below cannot run past the end of a missing or
    // short file.
    ASSERT_EQ(bytes.size(), size_t(gamedefaults::kProfileSize));
    // The profile started with 1 here. The tap has to move it to 2 and save it, or the tip would
    // come up again at the next start.
    EXPECT_EQ(bytes[profile::kUnlockTip], 2) << "the tip's end is not on disk";
}

TEST_F(MainMenuTest, EnteringEndsAnyRunAndTheTitleSoundsUnlessTheListOpensAtOnce) {
    useProfile(3, 0);
    // A run has to be going first, or the check that entering the menu ends it would pass with
    // nothing to end.
    ASSERT_NE(startRun(kLevelMap), nullptr);
    ASSERT_NE(showMenu(false), nullptr);
    EXPECT_EQ(zuAgent::GetCurrentGame(), nullptr);
    EXPECT_EQ(zuAgent::GetCurrentGame(), nullptr);
    // Effect 9 is the title's sound. It is counted and not just looked for, so playing it twice
    // fails too.
    EXPECT_EQ(std::count(audio.effects.begin(), audio.effects.end(), 9), 1);
    EXPECT_EQ(levelLists, 0);
    tapNode(menu->GetLevelButton());
    EXPECT_EQ(levelLists, 1);

    // The effects pile up over the test; without this the sound of the first menu would be counted
    // against the second.
    audio.effects.clear();
    ASSERT_NE(showMenu(true), nullptr);
    // The counter goes from 1 to 2 without a tap, so the menu opened the list while it was being
    // shown.
    EXPECT_EQ(levelLists, 2);
    EXPECT_EQ(countNamed(menu, "level list"), 1);
    EXPECT_EQ(std::count(audio.effects.begin(), audio.effects.end(), 9), 0);
}

TEST_F(MainMenuTest, AShapeAboveTheTopIsReusedAtTheBottom) {
    useProfile(1, 0);
    ASSERT_NE(showMenu(false), nullptr);  // one second: the first shape
    ASSERT_EQ(menu->GetFloaters().size(), 1u);
    // Shapes come about 1.5 seconds apart: the first is there after one second, the second by 2.5,
    // and a third would be due by 4.
    seconds(1.5f);
    ASSERT_EQ(menu->GetFloaters().size(), 2u);
    ge2d::Sprite* high = menu->GetFloaters()[0].sprite;
    // Moved 21 points above the top edge by hand, which saves waiting for the shape to float all
    // the way up.
    high->setPositionY(director->getVisibleSize().height + 21);
    seconds(1.5f);
    EXPECT_EQ(menu->GetFloaters().size(), 2u) << "a new shape instead of the one above the top";
    // The same sprite is now near the bottom again. The limit of 200 leaves room for what it has
    // risen since it was put back.
    EXPECT_LT(high->getPositionY(), 200);
}

TEST_F(MainMenuTest, TheBackKeyStopsAtTheMenuAndChangesNothing) {
    useProfile(8, 0);
    ASSERT_NE(showMenu(false), nullptr);
    ge2d::Scene* scene = director->getRunningScene();
    // Together with the running scene, the child count shows whether the key opened or closed
    // something on the menu, a toast included.
    const size_t children = menu->getChildrenCount();
    EXPECT_TRUE(backKey()) << "the back key went on past the menu";
    frames(2);
    EXPECT_EQ(director->getRunningScene(), scene);
    EXPECT_EQ(menu->getChildrenCount(), children);
    EXPECT_EQ(levelLists, 0);
    EXPECT_EQ(mapStarts, 0);
    EXPECT_TRUE(menus.empty());
}

}  // namespace
}  // namespace screen_test
