// The help pages: the complete help over the settings and over a run (its close lifts only
// its own hold), the back key, the page's layout per language, the removal loop, and the
// page map 7 shows before its run.

#include <gtest/gtest.h>

#include "ScreenFixture.h"
#include "game/display/zuButton.h"
#include "game/screens/HowPlay.h"
#include "game/screens/LevelLayer.h"
#include "game/screens/SettingLayer.h"
#include "text/Label.h"
#include "ui/Layout.h"
#include "ui/ScrollView.h"

namespace screen_test {
namespace {

// Walks the tree depth first and tests a node before its children, so the root itself can be the
// answer and the earliest match in child order wins. The cast also accepts classes derived from T.
// A null root gives null, so a missing scene shows up as a failed expectation and not a crash.
template <typename T>
T* findFirst(ge2d::Node* root) {
    if (!root) return nullptr;
    if (auto* hit = dynamic_cast<T*>(root)) return hit;
    for (ge2d::Node* child : root->getChildren())
        if (T* hit = findFirst<T>(child)) return hit;
    return nullptr;
}

// The same walk by exact name. In these tests pictures are looked up by their image name and texts
// by their text key. When several nodes share a name, the first one in walk order is returned.
ge2d::Node* findNamed(ge2d::Node* root, const std::string& name) {
    if (!root) return nullptr;
    if (root->getName() == name) return root;
    for (ge2d::Node* child : root->getChildren())
        if (ge2d::Node* hit = findNamed(child, name)) return hit;
    return nullptr;
}

class HelpTest : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        // A fatal assertion leaves only the function it stands in, so a failed base set-up would
        // otherwise run on into the lines below.
        if (HasFatalFailure()) return;
        // The program's own routes for the help, the settings and the map starter.
        ScreenRoutes& routes = ScreenRoutes::Get();
        // The callback is stored before the page is handed out, so whoever shows the help can rely
        // on its close being reported. A failed create passes through as null.
        routes.makeHelp = [](const std::function<void()>& onClose) -> ge2d::Node* {
            HowPlayAll* help = HowPlayAll::create();
            if (help) help->closeCallback = onClose;
            return help;
        };
        routes.makeSettings = [] { return static_cast<ge2d::Node*>(SettingLayer::create()); };
        // Counts each pass through the map starter and then runs the real one. A test can thus
        // tell a replay that took this route from a run started some other way.
        routes.startCurrentMap = [this] {
            ++mapStarts;
            LevelLayer::StartCurrentMap();
        };
        stage_test::MapPlan map;
        map.grid = OpenGrid();
        defineMap(7, map, std::vector<stage_test::WavePlan>(3, stage_test::WavePlan{}));
    }

    // Searches from the running scene and not from the HUD, because the help is attached to the
    // run's scene.
    HowPlayAll* shownHelp() { return findFirst<HowPlayAll>(director->getRunningScene()); }

    // Shows the complete help alone on a fresh scene, laid out for the language.
    HowPlayAll* helpPageIn(int language) {
        // The language is set before the page is created, so the page is built under it and not
        // switched afterwards.
        zuDisplay::GetInstance()->SetLanguageCode(language);
        ge2d::Scene* page = ge2d::Scene::create();
        HowPlayAll* help = HowPlayAll::create();
        page->addChild(help);
        director->replaceScene(page);
        // replaceScene only names the next scene; this call makes the change at once. No frames
        // are run here, so the removal-loop test can count its time from the moment this helper
        // returns.
        director->setNextScene();
        return help;
    }

    // The scene shown after the running one has been replaced.
    ge2d::Scene* nextScene() {
        // Needed after each replacement, since until then the running scene is still the old one.
        // The tests take what they need from the old scene before they call this.
        director->setNextScene();
        return director->getRunningScene();
    }
};

TEST_F(HelpTest, HelpFromTheSettingsOverARunLiesAboveThemAndHoldsNothing) {
    ASSERT_NE(startRun(dailyMap()), nullptr);
    seconds(3);
    ge2d::Node* settingsButton = findNamed(hud, "setting.png");
    ASSERT_NE(settingsButton, nullptr) << "the daily run's top panel has no settings button";
    tapNode(settingsButton);
    SettingLayer* settings = findFirst<SettingLayer>(hud);
    ASSERT_NE(settings, nullptr) << "the settings button opened nothing";
    tapNode(settings->GetHelpButton());
    HowPlayAll* help = shownHelp();
    ASSERT_NE(help, nullptr) << "the settings' help button opened no help";
    // Draw order ranks a node among its siblings, so the parent is checked first: the help must
    // hang on the run's scene itself, where an order of at least 100 puts it above the game.
    EXPECT_EQ(help->getParent(), game->GetScene());
    EXPECT_GE(help->getLocalZOrder(), 100);
    EXPECT_GT(help->getLocalZOrder(), game->getLocalZOrder());
    EXPECT_FALSE(game->IsPaused()) << "the settings' help must not hold the run";

    // The settings' back button lies under the help: a tap there reaches the help only.
    tapNode(settings->GetBackButton());
    // One frame passes so that a close set off by the tap would have taken effect before the
    // settings are looked for again.
    frames(1);
    EXPECT_EQ(findFirst<SettingLayer>(hud), settings) << "a tap went through the help";

    tapNode(help->GetOKButton());
    frames(1);
    EXPECT_EQ(shownHelp(), nullptr);
    EXPECT_EQ(findFirst<SettingLayer>(hud), settings) << "closing the help closed the settings";
    // Every owner's count must be exactly zero. This help took no hold, so its close must neither
    // leave one behind nor release one it never had.
    for (int owner = 0; owner < zuGame::kPauseOwners; ++owner)
        EXPECT_EQ(game->GetPauseHolds(static_cast<zuGame::PauseOwner>(owner)), 0) << "owner " << owner;
}

// Two owners hold the run at once, the guide and the help. Closing the help must take its own
// count from 1 to 0 and leave the guide's at 1, whichever way it is closed.
TEST_F(HelpTest, HelpInARunLiftsOnlyItsOwnHoldWhenClosed) {
    struct Case {
        const char* how;
        bool backKey;
    };
    for (const Case& c : {Case{"OK button", false}, Case{"back key", true}}) {
        SCOPED_TRACE(c.how);
        ASSERT_NE(startRun(kLevelMap), nullptr);
        // Taken before the help opens, so a close that lifted every hold, or simply resumed the
        // game, would be caught by the checks below.
        game->HoldPause(zuGame::kPauseGuide);
        hud->helpCallback();
        HowPlayAll* help = shownHelp();
        ASSERT_NE(help, nullptr) << "the HUD's help button opened no help";
        EXPECT_EQ(help->getLocalZOrder(), 100);
        EXPECT_EQ(game->GetPauseHolds(zuGame::kPauseHelp), 1);

        // backKey() gives true when something on the screen used the key, so this also shows that
        // the key stopped at the help.
        if (c.backKey)
            EXPECT_TRUE(backKey()) << "the back key went on past the help";
        else
            tapNode(help->GetOKButton());
        // A late second close (key and button in one frame) lifts nothing more.
        help->Close();
        // The second close comes before this frame, while the help can still be reached.
        // Afterwards the help has left the scene and the pointer is not used again.
        frames(1);
        EXPECT_EQ(shownHelp(), nullptr);
        EXPECT_EQ(game->GetPauseHolds(zuGame::kPauseHelp), 0);
        EXPECT_EQ(game->GetPauseHolds(zuGame::kPauseGuide), 1) << "the help let go of the guide's hold";
        EXPECT_TRUE(game->IsPaused());
        // With the guide's hold gone the run must go on, which proves that no other hold was left
        // over.
        game->ReleasePause(zuGame::kPauseGuide);
        EXPECT_FALSE(game->IsPaused());
        leave();
    }
}

TEST_F(HelpTest, SectionsAreLaidOutForTheLanguage) {
    struct Probe {
        int language;
        const char* name;
        float sectionY;
        // The offset inside the section, while sectionY places the section itself. For instance,
        // guide_3 in language 0 is expected at (-60, -120) within a section that stands at (360,
        // 3350).
        ge2d::Vec2 at;
    };
    const Probe probes[] = {
        {0, "guide_2", 3350, {0, 0}},          {0, "guide_3", 3350, {-60, -120}},
        {0, "end.png", 3350, {150, -120}},     {0, "start.png", 3350, {150, -300}},
        {1, "guide_3", 3350, {0, -80}},        {1, "guide_4", 3350, {0, -285}},
        {1, "start.png", 3350, {0, -383}},     {0, "guide_6", 2750, {0, 100}},
        {1, "guide_6", 2750, {0, 0}},          {0, "guide_7", 2750, {0, -200}},
        {0, "tower_red.png", 2290, {0, -250}}, {19, "guide_91", 2290, {0, -750}},
        {0, "t1_0.png", 1100, {0, 60}},        {0, "destroy.png", 1100, {35, 95}},
        {0, "guide_21", 1100, {0, 260}},       {1, "guide_21", 1100, {0, 200}},
        {0, "guide_41", 900, {0, 0}},          {1, "howplay_line_2.png", 900, {0, -450}},
    };
    for (const Probe& p : probes) {
        SCOPED_TRACE(std::string(p.name) + " in language " + std::to_string(p.language));
        HowPlayAll* help = helpPageIn(p.language);
        // The search starts at the scroll view's inner container, so an item attached to the page
        // itself, which would not scroll, counts as missing.
        ge2d::Node* item = findNamed(help->GetScrollView()->getInnerContainer(), p.name);
        ASSERT_NE(item, nullptr) << "not in the scrolling page";
        EXPECT_EQ(item->getParent()->getPosition(), ge2d::Vec2(360, p.sectionY));
        EXPECT_EQ(item->getPosition(), p.at);
    }

    struct Text {
        int language;
        const char* key;
        float size, spacing;
        bool wrapped;  // 650 wide, left-aligned
    };
    const Text texts[] = {
        {0, "guide_2", 35, 0, false},  {1, "guide_2", 50, 0, false}, {0, "guide_81", 35, 0, true},
        {1, "guide_81", 50, 28, true}, {1, "guide_21", 50, 0, true},  // never spaced
    };
    for (const Text& t : texts) {
        SCOPED_TRACE(std::string(t.key) + " in language " + std::to_string(t.language));
        HowPlayAll* help = helpPageIn(t.language);
        auto* label = dynamic_cast<ge2d::Label*>(findNamed(help, t.key));
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->getTTFConfig().fontSize, t.size);
        EXPECT_EQ(label->getLineSpacing(), t.spacing);
        // A label width of 0 means no wrapping: the text is as wide as its longest line. Only the
        // wrapped rows expect the fixed 650.
        EXPECT_EQ(label->getDimensions().width, t.wrapped ? 650 : 0);
        if (t.wrapped) {
            EXPECT_EQ(label->getHorizontalAlignment(), ge2d::TextHAlignment::LEFT);
        }
        EXPECT_EQ(label->getTextColor(), zuDisplay::kGuideText);
        EXPECT_FALSE(label->getString().empty()) << "no text under the key";
    }

    // The page scrolls; its OK button stays put on the screen.
    HowPlayAll* help = helpPageIn(0);
    EXPECT_EQ(help->GetScrollView()->getInnerContainerSize(), ge2d::Size(720, 3450));
    // The button's parent is the page and not the scroll container, so its position below holds
    // however far the page is scrolled.
    EXPECT_EQ(help->GetOKButton()->getParent(), help);
    EXPECT_EQ(help->GetOKButton()->getPosition(), ge2d::Vec2(360, 200));
    // Nothing scrolls under the button: the page runs from above it to the top.
    const ge2d::ui::ScrollView* scroll = help->GetScrollView();
    // The button's upper edge: its middle at 200 plus half the sprite's height. With a sprite 100
    // high the edge would be at 250, and the scroll view would have to start above 250 and end at
    // 1280.
    const float okTop = 200 + help->GetOKButton()->GetSprite()->getContentSize().height / 2;
    EXPECT_GT(scroll->getPositionY(), okTop);
    EXPECT_EQ(scroll->getPositionY() + scroll->getContentSize().height, 1280);
}

TEST_F(HelpTest, TheRemovalLoopShowsTapRangeAndRemovalInTurn) {
    HowPlayAll* help = helpPageIn(0);
    ge2d::Node* tower = findNamed(help, "t1_0.png");
    ge2d::Node* range = findNamed(help, "range_1.png");
    ge2d::Node* remove = findNamed(help, "destroy.png");
    ge2d::Node* finger = findNamed(help, "howplay_finger.png");
    ge2d::Node* second = findNamed(help, "howplay_finger_2");
    // All five are used unchecked in the loop below, so one missing node ends the test here.
    ASSERT_TRUE(tower && range && remove && finger && second);
    // Opacity expected for each node, 255 shown and 0 hidden. The later rows repeat earlier ones
    // five seconds on: 5.5 matches 0.5, 7.5 matches 2.5 and 8.4 matches 3.4.
    struct Moment {
        float at;  // seconds into the loop
        int tower, range, finger, second;
    };
    // Sampled between the steps, two rounds so the loop is seen to repeat.
    const Moment moments[] = {{0.5f, 255, 0, 0, 0},     {1.1f, 255, 0, 255, 0}, {2.5f, 255, 255, 0, 0},
                              {3.1f, 255, 255, 0, 255}, {3.4f, 0, 0, 0, 255},   {4.5f, 0, 0, 0, 0},
                              {5.5f, 255, 0, 0, 0},     {7.5f, 255, 255, 0, 0}, {8.4f, 0, 0, 0, 255}};
    int done = 0;
    for (const Moment& m : moments) {
        SCOPED_TRACE("at " + std::to_string(m.at) + " s");
        // Turns the time into a frame number at 60 frames a second. Adding a half rounds to the
        // nearest, so 1.1 s gives 66 even if the product falls just short of it.
        const int frame = static_cast<int>(m.at * 60 + 0.5f);
        // frames() runs on from where the last call stopped, so only the difference is played: 30
        // frames for the first row, then 66 - 30 = 36 for the second.
        frames(frame - done);
        done = frame;
        EXPECT_EQ(tower->getOpacity(), m.tower);
        EXPECT_EQ(range->getOpacity(), m.range);
        // The removal button comes and goes together with the range ring, so both are checked
        // against one column.
        EXPECT_EQ(remove->getOpacity(), m.range);
        EXPECT_EQ(finger->getOpacity(), m.finger);
        EXPECT_EQ(second->getOpacity(), m.second);
    }
}

TEST_F(HelpTest, MapSevenShowsItsPageFirstAlsoOnAReplay) {
    data->SetCurrentMapId(7);
    ScreenRoutes::Get().StartCurrentMap();
    HowPlay* page = findFirst<HowPlay>(nextScene());
    ASSERT_NE(page, nullptr) << "map 7 started without its page";
    EXPECT_EQ(page->GetMapId(), 7);
    ASSERT_NE(findNamed(page, "guide_41"), nullptr);
    ASSERT_NE(findNamed(page, "howplay_line_1.png"), nullptr);
    ASSERT_NE(page->GetOKButton(), nullptr);
    EXPECT_EQ(page->GetOKButton()->getPosition(), ge2d::Vec2(0, -430));

    tapNode(page->GetOKButton());
    tapNode(page->GetOKButton());  // before the scene changes: still one run
    auto* run = findFirst<zuGame>(nextScene());
    ASSERT_NE(run, nullptr) << "the page's OK started no run";
    // The run on the screen must also be the current one. A second run made by the second tap
    // would have taken its place.
    EXPECT_EQ(zuAgent::GetCurrentGame(), run);
    EXPECT_EQ(data->GetCurrentMapId(), 7);

    // The replay from the run goes through the map starter: the page again.
    run->GetHud()->Restart();
    EXPECT_NE(findFirst<HowPlay>(nextScene()), nullptr) << "the replay of map 7 skipped its page";
    // One pass for the first start and one for the replay. The page's OK adds none, because it
    // starts the run without going back through the starter, which would only show the page again.
    EXPECT_EQ(mapStarts, 2);
}

TEST_F(HelpTest, OtherMapsStartAtOnce) {
    for (int mapId : {kLevelMap, dailyMap()}) {
        SCOPED_TRACE("map " + std::to_string(mapId));
        data->SetCurrentMapId(mapId);
        ScreenRoutes::Get().StartCurrentMap();
        // The scene is changed once and then searched twice, so both checks look at the same
        // screen.
        ge2d::Scene* shown = nextScene();
        EXPECT_EQ(findFirst<HowPlay>(shown), nullptr);
        EXPECT_NE(findFirst<zuGame>(shown), nullptr);
    }
}

}  // namespace
}  // namespace screen_test
