// The game centre's views as panels over the running scene: what each kind shows from the
// journal, closing through the game centre once, and a new view taking the old one's place.

#include <gtest/gtest.h>

#include <fstream>

#include "ScreenFixture.h"
#include "game/play/zuButton.h"
#include "game/play/zuDisplay.h"
#include "game/screens/GameCenterPanel.h"
#include "game/screens/zuGameCenter.h"
#include "text/Label.h"

namespace screen_test {
namespace {

void collectTexts(ge2d::Node* root, std::vector<std::string>& texts) {
    if (auto* label = dynamic_cast<ge2d::Label*>(root)) texts.push_back(label->getString());
    for (ge2d::Node* child : root->getChildren()) collectTexts(child, texts);
}

class GameCenterPanelTest : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        if (HasFatalFailure()) return;
        zuGameCenter::End();
        journal = folder + "gamecenter.txt";
        zuGameCenter::SetJournalPath(journal);
        // As the program sets it: the view becomes a panel over the running scene.
        zuGameCenter::SetViewHook([](const GameCenterView& view) {
            GameCenterPanel::Present(ge2d::Director::getInstance()->getRunningScene(), view);
        });
        services.now = [] { return static_cast<int32_t>(kNow); };
        data->SetServices(services);
        centre = zuGameCenter::GetInstance();
        centre->authenticateLocalUser();
        ge2d::Scene* scene = ge2d::Scene::create();
        director->runWithScene(scene);
        director->setNextScene();
    }

    GameCenterPanel* shownPanel() const {
        return dynamic_cast<GameCenterPanel*>(
            director->getRunningScene()->getChildByName(GameCenterPanel::kName));
    }
    std::vector<std::string> shownTexts() const {
        std::vector<std::string> texts;
        if (GameCenterPanel* panel = shownPanel()) collectTexts(panel, texts);
        return texts;
    }

    static constexpr int64_t kNow = 1700000000;
    std::string journal;
    zuGameCenter* centre = nullptr;
};

TEST_F(GameCenterPanelTest, EachViewShowsWhatTheJournalHolds) {
    const std::string today = zuGameCenter::DayOf(kNow), before = zuGameCenter::DayOf(kNow - 86400);
    std::ofstream(journal)
        << "score score 120 " + today + "\nscore daily 999 " + today + "\nscore score 4500 " + today +
               "\nscore score 9999 " + before + "\nscore score 8888\nscore score x12 " + today +
               "\n"
               "achievement first win 50.00\nachievement boss 100.00\nachievement first win "
               "100.00\n"
               "friend Ana\nfriend Bo\n";
    const std::string title = data->GetText("leaderboard_today");
    ASSERT_NE(title, "leaderboard_today") << "the language table lacks the leaderboard's title";
    struct Case {
        const char* name;
        std::function<void()> show;
        std::vector<std::string> texts;
    };
    const Case cases[] = {
        {"leaderboard", [this] { centre->showLeaderboard("score"); }, {title, "1.  4500", "2.  120"}},
        {"achievements",
         [this] { centre->showAchievements(); },
         {"Achievements", "first win  100 %", "boss  100 %"}},
        {"challenge",
         [this] { centre->showChallenge("score", 777, "Beat me on map 4"); },
         {"Challenge", "Score 777", "Beat me on map 4", "Send to:", "Ana", "Bo"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.show();
        ASSERT_NE(shownPanel(), nullptr) << "no panel for the view";
        EXPECT_GE(shownPanel()->getLocalZOrder(), 200) << "under the help or the settings";
        EXPECT_EQ(shownTexts(), c.texts);
        tapNode(shownPanel()->GetCloseButton());
        frames(1);
        EXPECT_EQ(shownPanel(), nullptr);
        EXPECT_EQ(centre->GetShownView(), nullptr) << "the game centre still shows the view";
    }
}

TEST_F(GameCenterPanelTest, EmptyJournalAndAChallengeWithoutFriendsShowNothingToPick) {
    EXPECT_EQ(GameCenterPanel::Lines(GameCenterView{}, ""), (std::vector<std::string>{"No scores today"}));
    // A day without scores still shows the best the game kept; a day with them, both.
    GameCenterView kept;
    kept.leaderboard = "score";
    kept.day = "2026-01-02";
    kept.kept = 120;
    EXPECT_EQ(GameCenterPanel::Lines(kept, ""),
              (std::vector<std::string>{"No scores today", "Your best: 120"}));
    EXPECT_EQ(GameCenterPanel::Lines(kept, "score score 80 2026-01-02\n"),
              (std::vector<std::string>{"1.  80", "Your best: 120"}));
    GameCenterView achievements;
    achievements.kind = GameCenterView::Achievements;
    EXPECT_EQ(GameCenterPanel::Lines(achievements, "friend Ana\n"),
              (std::vector<std::string>{"No achievements yet"}));
    GameCenterView challenge;
    challenge.kind = GameCenterView::Challenge;
    challenge.score = 5;
    challenge.message = "go";
    EXPECT_EQ(GameCenterPanel::Lines(challenge, ""),
              (std::vector<std::string>{"Score 5", "go", "No friends to challenge"}));

    // With nobody to pick the composer still opens and says so.
    centre->showChallenge("score", 5, "go");
    ASSERT_NE(shownPanel(), nullptr);
    EXPECT_EQ(shownTexts(),
              (std::vector<std::string>{"Challenge", "Score 5", "go", "No friends to challenge"}));
}

TEST_F(GameCenterPanelTest, LinesStackWithoutOverlappingWhateverTheirHeight) {
    std::ofstream(journal) << "friend Ana\n";
    // A message of several lines between one-line texts.
    centre->showChallenge("score", 120,
                          std::string(3, ' ') + "I held the daily map this long. Can you beat my score?");
    ASSERT_NE(shownPanel(), nullptr);
    std::vector<ge2d::Label*> lines;
    for (ge2d::Node* child : shownPanel()->getChildren()) {
        if (auto* label = dynamic_cast<ge2d::Label*>(child)) lines.push_back(label);
    }
    ASSERT_EQ(lines.size(), 5u);  // title, score, message, "send to", the friend
    EXPECT_GT(lines[2]->getContentSize().height, 64) << "the message does not wrap";
    for (size_t i = 2; i < lines.size(); ++i) {
        const ge2d::Rect above = lines[i - 1]->getBoundingBox(), below = lines[i]->getBoundingBox();
        EXPECT_GE(above.getMinY(), below.getMaxY())
            << lines[i - 1]->getString() << " / " << lines[i]->getString();
    }
    EXPECT_EQ(lines[4]->getName(), zuDisplay::kAsIsName);
}

TEST_F(GameCenterPanelTest, ClosesThroughTheGameCentreOnce) {
    centre->showLeaderboard("score");
    GameCenterPanel* first = shownPanel();
    ASSERT_NE(first, nullptr);
    first->retain();  // held on, as a late touch handler would be
    EXPECT_TRUE(backKey()) << "the back key went on past the panel";
    EXPECT_EQ(shownPanel(), nullptr);
    EXPECT_EQ(centre->GetShownView(), nullptr);

    centre->showLeaderboard("score");
    GameCenterPanel* second = shownPanel();
    ASSERT_NE(second, nullptr);
    second->retain();
    // A new view takes the old one's place: one panel on the screen.
    centre->showAchievements();
    ASSERT_NE(shownPanel(), nullptr);
    EXPECT_EQ(shownPanel()->GetView().kind, GameCenterView::Achievements);
    EXPECT_EQ(countNamed(director->getRunningScene(), GameCenterPanel::kName), 1);

    // Late closes of the panels that are gone must not finish the view now shown.
    first->Close();
    second->Close();
    ASSERT_NE(centre->GetShownView(), nullptr) << "a stale panel closed the view on the screen";
    EXPECT_EQ(centre->GetShownView()->kind, GameCenterView::Achievements);
    first->release();
    second->release();
}

}  // namespace
}  // namespace screen_test
