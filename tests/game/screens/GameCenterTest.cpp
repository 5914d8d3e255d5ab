// The local game centre: its one instance and observer, the journal, the views.

#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <fstream>
#include <iterator>
#include <sstream>

#include "core/base/NotificationCenter.h"
#include "game/data/GameData.h"
#include "game/display/zuDisplay.h"
#include "game/rules/GameDefaults.h"
#include "game/screens/ShellServices.h"
#include "game/screens/zuGameCenter.h"
#include "support/LogCapture.h"
#include "support/TestEnv.h"

namespace {

class GameCenterTest : public ::testing::Test {
protected:
    void SetUp() override {
        zuGameCenter::End();
        journal = ge2d::test::scratchDir() + "gamecenter.txt";
        zuGameCenter::SetJournalPath(journal);
        zuGameCenter::SetViewHook([this](const GameCenterView& view) { views.push_back(view); });
        // The game's one wall clock.
        GameDataServices clock;
        clock.now = [this] { return static_cast<int32_t>(now); };
        GameData::GetInstance()->SetServices(clock);
    }
    void TearDown() override {
        ResetShellLayer();
        ResetPlayLayer();
    }
    std::string Journal() const {
        std::ifstream in(journal);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    void WriteJournal(const std::string& text) const { std::ofstream(journal) << text; }

    // The local calendar's day of `seconds`, as the test reads it.
    static std::string localDay(int64_t seconds) {
        const std::time_t t = static_cast<std::time_t>(seconds);
        std::tm local{};
        localtime_r(&t, &local);
        char text[64];
        std::snprintf(text, sizeof text, "%04d-%02d-%02d", local.tm_year + 1900, local.tm_mon + 1,
                      local.tm_mday);
        return std::string(text);
    }

    std::string journal;
    std::vector<GameCenterView> views;
    int64_t now = 1700000000;
};

TEST_F(GameCenterTest, EndAndGetInstanceKeepOneObserver) {
    zuGameCenter::End();  // none yet: nothing happens
    ge2d::NotificationCenter* centre = ge2d::NotificationCenter::defaultCenter();
    zuGameCenter* first = zuGameCenter::GetInstance();
    EXPECT_EQ(zuGameCenter::GetInstance(), first);
    EXPECT_TRUE(centre->hasObserver(first, kPlayerAuthenticationDidChangeNotification));
    zuGameCenter::End();
    EXPECT_FALSE(centre->hasObserver(first, kPlayerAuthenticationDidChangeNotification));
    zuGameCenter* second = zuGameCenter::GetInstance();
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(centre->hasObserver(second, kPlayerAuthenticationDidChangeNotification));
    // A posted change reaches the live instance only (ASan would catch a stale observer).
    centre->postNotification(kPlayerAuthenticationDidChangeNotification);
}

TEST_F(GameCenterTest, ScoresAndAchievementsAppendToTheJournal) {
    WriteJournal("friend Ana");  // no line end: the next record still starts a line
    zuGameCenter* centre = zuGameCenter::GetInstance();
    centre->reportScore(1234, "score");
    std::string reached;
    centre->reportAchievment("first\nwin", 100.0, [&](const std::string& id) { reached = id; });
    EXPECT_EQ(reached, "first\nwin");
    EXPECT_EQ(Journal(),
              "friend Ana\nscore score 1234 " + localDay(now) + "\nachievement first win 100.00\n");
}

// Today's leaderboard: the scores reported today on that board, best first; not those of
// another day, another board, older lines without a day, nor malformed ones. A score
// reported tomorrow is tomorrow's.
TEST_F(GameCenterTest, TheScoresOfADayAreThoseReportedThatDay) {
    const std::string today = localDay(now), yesterday = localDay(now - 86400);
    ASSERT_NE(today, yesterday);
    WriteJournal("score score 300 " + today + "\nscore score 9000 " + yesterday + "\nscore score 7000\n" +
                 "score daily 8000 " + today + "\nscore my board 50 " + today + "\nscore score x1 " + today +
                 "\nscore score 120 " + today + "\nscore score 1 2024-1-01\n");
    zuGameCenter* centre = zuGameCenter::GetInstance();
    centre->reportScore(450, "score");
    const std::string text = Journal();
    EXPECT_EQ(zuGameCenter::ParseScores(text, "score", today), (std::vector<int64_t>{450, 300, 120}));
    EXPECT_EQ(zuGameCenter::ParseScores(text, "score", yesterday), (std::vector<int64_t>{9000}));
    EXPECT_EQ(zuGameCenter::ParseScores(text, "my board", today), (std::vector<int64_t>{50}));
    now += 86400;
    centre->reportScore(10, "score");
    EXPECT_EQ(zuGameCenter::ParseScores(Journal(), "score", localDay(now)), (std::vector<int64_t>{10}));
}

TEST_F(GameCenterTest, AnUnwritableJournalIsAFailure) {
    zuGameCenter::SetJournalPath("/nonexistent/dir/gamecenter.txt");
    bool reached = false;
    zuGameCenter::GetInstance()->reportAchievment("a", 50, [&](const std::string&) { reached = true; });
    EXPECT_FALSE(reached);
}

TEST_F(GameCenterTest, ViewsShowUntilTheDelegateClosesThem) {
    zuGameCenter* centre = zuGameCenter::GetInstance();
    centre->authenticateLocalUser();
    EXPECT_TRUE(centre->IsAuthenticated());
    centre->showLeaderboard("score");
    ASSERT_NE(centre->GetShownView(), nullptr);
    EXPECT_EQ(centre->GetShownView()->kind, GameCenterView::Leaderboard);
    EXPECT_EQ(centre->GetShownView()->leaderboard, "score");
    EXPECT_EQ(centre->GetShownView()->day, localDay(now));
    centre->gameCenterViewControllerDidFinish();
    EXPECT_EQ(centre->GetShownView(), nullptr);

    // No friends: the composer opens with nobody to pick.
    centre->showChallenge("score", 77, "beat me");
    ASSERT_NE(centre->GetShownView(), nullptr);
    EXPECT_EQ(centre->GetShownView()->kind, GameCenterView::Challenge);
    EXPECT_TRUE(centre->GetShownView()->players.empty());
    centre->gameCenterViewControllerDidFinish();
    WriteJournal("score score 5\nfriend Ana\nfriend \nfriend Bo\r\nfriendly x\n");
    centre->showChallenge("score", 77, "beat me");
    ASSERT_NE(centre->GetShownView(), nullptr);
    EXPECT_EQ(centre->GetShownView()->kind, GameCenterView::Challenge);
    EXPECT_EQ(centre->GetShownView()->players, (std::vector<std::string>{"Ana", "Bo"}));
    EXPECT_EQ(centre->GetShownView()->score, 77);
    EXPECT_EQ(views.size(), 3u);
}

// A challenge reads the first friends of the journal, as many as the view takes, and no more
// of a name than a row can show: a longer one keeps its beginning, cut between two
// characters, and ends in an ellipsis.
TEST_F(GameCenterTest, TheFriendsReadAreBoundedInNumberAndLength) {
    const size_t most = gamedefaults::kMostFriendNameBytes;
    const std::string ellipsis = "\u2026", chinese = "\u9648";  // three bytes
    ASSERT_EQ(chinese.size(), 3u);
    auto repeated = [](const std::string& unit, size_t times) {
        std::string text;
        for (size_t i = 0; i < times; ++i) text += unit;
        return text;
    };
    const struct {
        const char* what;
        std::string name, read;
    } names[] = {
        {"at the bound", std::string(most, 'a'), std::string(most, 'a')},
        {"a byte over", std::string(most + 1, 'b'), std::string(most, 'b') + ellipsis},
        {"huge", std::string(300000, 'c'), std::string(most, 'c') + ellipsis},
        // 42 characters end two bytes short of the bound; the 43rd would cross it.
        {"Chinese", repeated(chinese, most / 3 + 1), repeated(chinese, most / 3) + ellipsis},
        {"Chinese at an offset", "x" + repeated(chinese, most / 3 + 1),
         "x" + repeated(chinese, (most - 1) / 3) + ellipsis},
    };
    std::string journal;
    for (const auto& n : names) journal += "friend " + n.name + "\n";
    for (int i = 0; i < gamedefaults::kMostFriends; ++i) journal += "friend f" + std::to_string(i) + "\n";
    WriteJournal(journal);
    zuGameCenter* centre = zuGameCenter::GetInstance();
    centre->authenticateLocalUser();
    ge2d::test::LogCapture log;
    centre->showChallenge("score", 77, "beat me");
    ASSERT_NE(centre->GetShownView(), nullptr);
    const std::vector<std::string>& players = centre->GetShownView()->players;
    ASSERT_EQ(players.size(), static_cast<size_t>(gamedefaults::kMostFriends));
    // The friends left out are said, not dropped without a word.
    EXPECT_EQ(log.count("GAMECENTER: " + std::to_string(gamedefaults::kMostFriends + std::size(names)) +
                        " friends in the journal; the first " + std::to_string(gamedefaults::kMostFriends) +
                        " are shown"),
              1u);
    for (size_t i = 0; i < std::size(names); ++i) {
        // Compared whole, shown in part: a failure must not print 300,000 bytes.
        EXPECT_TRUE(players[i] == names[i].read) << names[i].what << ": " << players[i].size() << " bytes, \""
                                                 << players[i].substr(0, 2 * most) << "\"";
    }
    EXPECT_EQ(players.back(), "f" + std::to_string(gamedefaults::kMostFriends - 1 - std::size(names)))
        << "not the journal's first friends";
}

}  // namespace
