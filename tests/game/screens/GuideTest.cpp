// The scripted guide of the first maps, on the in-play screen with the real data set's
// maps: each script replayed move by move through real touches (what the player does, what
// the guide answers, where its script stands, what it shows, whether the run is held and
// whether the waves may run), the maps without a guide, the guide's own hold on the run,
// and a guide deleted while its read delay is pending.

#include <sstream>

#include "game/stage/Tower.h"
#include "game/display/zuButton.h"
#include "game/screens/Level1Guide.h"
#include "game/screens/ScreenFixture.h"
#include "game/screens/TowerRange.h"
#include "scene/Sprite.h"
#include "text/Label.h"

namespace screen_test {
namespace {

// What the player does in one row of a replay.
enum class Do {
    Tap,    // a tap on a cell
    Pick,   // a tap on the tower menu's kind
    Hold,   // a long press on a cell (0.7 s)
    Erase,  // a tap on the open tower panel's destroy button, then the tower's 0.3 s exit
    Wait,   // milliseconds of play
    Spawn,  // play until the second monster entered the board
};

constexpr int kAny = -1;  // a column not checked in this row
// Where the guide's texts go when the script puts them on the board (stage points): texts
// between the grid's top (702) and the top bar (821), hints between the grid's bottom and
// the tower menu's top (-154.5).
constexpr float kTextBandY = 761.5f, kHintBandY = -77.25f;
constexpr const char* kSame = nullptr;

struct Row {
    Do what;
    int arg;           // cell, kind or milliseconds
    int ready;         // the guide's read delay before the move: 1 over, 0 running, kAny
    int reached;       // 1 the move changed the board, 0 it did not, kAny
    int step;          // the script's step after the move
    const char* text;  // the text shown after the move (kSame: not checked)
    bool paused;       // the run held after the move
    bool started;      // the waves may run after the move
};

class GuideTest : public ScreenTest {
protected:
    // Starts a run of the map and plays until the menu has slid in and the guide begun.
    Level1Guide* startGuided(int mapId) {
        if (!startRun(mapId)) return nullptr;
        seconds(2.7f);
        return static_cast<Level1Guide*>(stage->GetGuide());
    }

    // Towers (cell, kind, level), the merge group, the panel and the break countdown: what a
    // move that reached the board changes.
    std::string board() const {
        std::ostringstream out;
        for (const auto& t : stage->GetTowers())
            out << t.first << ":" << t.second->GetKind() << ":" << t.second->GetLevel() << " ";
        out << "| group";
        for (int c : stage->GetMergeGroup()) out << " " << c;
        out << " | panel " << (stage->GetTowerPanel() != nullptr) << " | break " << stage->GetBreakCountdown()
            << " | kind " << stage->GetSelectedKind();
        return out.str();
    }

    void hold(int cell) {
        const ge2d::Vec2 p = worldOfCell(cell);
        touch("down", p.x, p.y);
        seconds(0.7f);
        touch("up", p.x, p.y);
    }

    void erase() {
        auto* panel = dynamic_cast<TowerRange*>(stage->GetTowerPanel());
        ASSERT_NE(panel, nullptr) << "no tower panel open";
        tapNode(panel->GetDestroyButton());
        seconds(0.35f);
    }

    void playUntilSecondMonster(Level1Guide* guide) {
        for (int i = 0; i < 60 * 90 && guide->GetSpawnCount() < 2; ++i) frames(1);
        ASSERT_GE(guide->GetSpawnCount(), 2) << "no second monster in 90 s";
    }

    void replay(Level1Guide* guide, const std::vector<Row>& rows) {
        for (size_t i = 0; i < rows.size(); ++i) {
            const Row& row = rows[i];
            SCOPED_TRACE("row " + std::to_string(i + 1));
            if (row.ready != kAny) {
                EXPECT_EQ(guide->IsReady(), row.ready == 1);
            }
            const std::string before = board();
            const uint64_t hash = stage->StateHash();
            switch (row.what) {
                case Do::Tap:
                    tapCell(row.arg);
                    break;
                case Do::Pick:
                    pickKind(row.arg);
                    break;
                case Do::Hold:
                    hold(row.arg);
                    break;
                case Do::Erase:
                    erase();
                    break;
                case Do::Wait:
                    seconds(static_cast<float>(row.arg) / 1000.0f);
                    break;
                case Do::Spawn:
                    playUntilSecondMonster(guide);
                    break;
            }
            if (HasFatalFailure()) return;
            if (row.reached != kAny) {
                EXPECT_EQ(board() != before, row.reached == 1) << before << "\n" << board();
            }
            EXPECT_EQ(guide->GetStep(), row.step);
            if (row.text) {
                EXPECT_EQ(guide->GetTextKey(), row.text);
            }
            EXPECT_EQ(game->IsPaused(), row.paused);
            EXPECT_EQ(stage->IsStarted(), row.started);
            // A held run stands still, whatever the player does.
            if (row.paused && row.what == Do::Wait) {
                EXPECT_EQ(stage->StateHash(), hash);
            }
        }
    }

    // The finger taps by moving 50 points up and back; put in place mid-tap, it may end its
    // tap up to 50 points either side of where it was put.
    static ::testing::AssertionResult fingerAt(Level1Guide* guide, const ge2d::Vec2& at) {
        if (!guide->GetFinger()) return ::testing::AssertionFailure() << "no finger";
        const ge2d::Vec2 p = guide->GetFinger()->getPosition();
        if (p.x == at.x && p.y >= at.y - 50.01f && p.y <= at.y + 50.01f) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "finger at (" << p.x << ", " << p.y << "), put at (" << at.x << ", " << at.y << ")";
    }
    static ge2d::Vec2 onCell(int cell) {
        return ge2d::Vec2(CellCentre(cell % 9) + 25, CellCentre(cell / 9) - 80);
    }
};

TEST_F(GuideTest, FirstMapTeachesBuildingAndMergingThenHoldsTheRunToExplainTheWaves) {
    ASSERT_NE(startRun(1), nullptr);
    auto* guide = static_cast<Level1Guide*>(stage->GetGuide());
    ASSERT_NE(guide, nullptr);
    // The guide begins when the tower menu has slid in, 2.6 s after the run opened.
    seconds(2.55f);
    EXPECT_EQ(guide->GetTextLabel(), nullptr);
    seconds(0.15f);
    ASSERT_NE(guide->GetTextLabel(), nullptr);
    EXPECT_EQ(guide->GetTextKey(), "guide_51");
    EXPECT_EQ(guide->GetTextLabel()->getString(), data->GetText("guide_51"));
    EXPECT_TRUE(fingerAt(guide, ge2d::Vec2(136, -298))) << "the finger points at the green build button";
    EXPECT_EQ(guide->GetFinger()->getLocalZOrder(), 2000);

    replay(guide, {
                      {Do::Tap, 38, kAny, 0, 0, "guide_51", false, false},  // only the menu works
                      {Do::Pick, 2, kAny, 1, 1, "guide_51", false, false},
                      {Do::Tap, 29, kAny, 0, 1, kSame, false, false},
                      {Do::Tap, 38, kAny, 1, 2, kSame, false, false},
                      {Do::Tap, 38, kAny, 0, 2, kSame, false, false},
                      {Do::Tap, 20, kAny, 0, 2, kSame, false, false},
                      {Do::Tap, 29, kAny, 1, 3, "guide_52", false, false},
                      {Do::Tap, 47, kAny, 0, 3, "guide_52", false, false},  // the group, not from 47
                      {Do::Tap, 38, kAny, 1, 3, "guide_53", false, false},
                      {Do::Tap, 47, kAny, 0, 3, "guide_53", false, false},
                      {Do::Tap, 38, kAny, 1, 4, "guide_54", false, false},
                      {Do::Tap, 41, kAny, 0, 4, "guide_54", false, false},
                      {Do::Tap, 39, kAny, 1, 4, "guide_55", false, false},
                      {Do::Tap, 39, kAny, 1, 5, "guide_56", false, false},
                      // Within 0.6 s of "guide_56" a tap still builds, and the waves still wait.
                      {Do::Tap, 20, 0, 1, 5, "guide_56", false, false},
                      {Do::Wait, 650, kAny, kAny, 5, "guide_56", false, false},
                      // The tap that starts the waves does nothing else.
                      {Do::Tap, 21, 1, 0, 6, "guide_56", false, true},
                      {Do::Tap, 21, kAny, 1, 6, kSame, false, true},
                      {Do::Spawn, 0, kAny, kAny, 7, "guide_57", true, true},
                      {Do::Tap, 22, 0, 0, 7, "guide_57", true, true},
                      {Do::Wait, 700, kAny, kAny, 7, "guide_57", true, true},
                      {Do::Tap, 22, 1, 0, 8, "guide_58", true, true},
                      {Do::Tap, 22, 0, 0, 8, "guide_58", true, true},
                      {Do::Wait, 700, kAny, kAny, 8, "guide_58", true, true},
                      {Do::Tap, 22, 1, 0, 9, "guide_58", false, true},
                      {Do::Tap, 22, kAny, 1, 9, kSame, false, true},
                  });
    EXPECT_TRUE(guide->IsDone());
    EXPECT_FALSE(guide->GetHintLabel()->isVisible());
    EXPECT_FALSE(guide->GetArrow()->isVisible());
    // The lesson's merges: 47, 38 and 29 into a level 2 on 38, then 38, 39, 40 into 39.
    ASSERT_NE(stage->GetTowerAt(39), nullptr);
    EXPECT_EQ(stage->GetTowerAt(39)->GetLevel(), 3);
    EXPECT_EQ(stage->GetTowerAt(38), nullptr);
}

TEST_F(GuideTest, FirstMapFingerAndHintsFollowTheSteps) {
    Level1Guide* guide = startGuided(1);
    ASSERT_NE(guide, nullptr);
    pickKind(2);
    EXPECT_TRUE(fingerAt(guide, onCell(38)));
    tapCell(38);
    EXPECT_TRUE(fingerAt(guide, onCell(29)));
    tapCell(29);
    EXPECT_TRUE(fingerAt(guide, onCell(38)));
    tapCell(38);
    tapCell(38);
    EXPECT_FALSE(guide->GetFinger()->isVisible());
    tapCell(40);
    tapCell(40);
    ASSERT_NE(guide->GetHintLabel(), nullptr);
    EXPECT_EQ(guide->GetHintKey(), "touch_start");
    EXPECT_TRUE(guide->GetHintLabel()->isVisible());
    // Off the board: the hint below the grid, above the tower menu; both texts over
    // everything on the board but the finger.
    EXPECT_EQ(guide->GetHintLabel()->getPosition(), ge2d::Vec2(346, kHintBandY));
    EXPECT_EQ(guide->GetTextLabel()->getPosition(), ge2d::Vec2(346, kTextBandY));
    for (ge2d::Label* text : {guide->GetTextLabel(), guide->GetHintLabel()}) {
        EXPECT_GT(text->getLocalZOrder(), 1000) << "under the tower panel";
        EXPECT_LT(text->getLocalZOrder(), guide->GetFinger()->getLocalZOrder());
    }
    seconds(0.7f);
    tapCell(21);
    seconds(2.1f);
    EXPECT_EQ(guide->GetTextLabel()->getOpacity(), 0) << "the text fades when the waves start";
    playUntilSecondMonster(guide);
    EXPECT_EQ(guide->GetHintKey(), "touch_next");
    EXPECT_EQ(guide->GetArrow()->getPosition(), ge2d::Vec2(65, 510));
    EXPECT_FLOAT_EQ(guide->GetArrow()->getRotation(), 30);
    seconds(0.7f);
    tapCell(22);
    EXPECT_EQ(guide->GetHintKey(), "touch_continue");
    EXPECT_EQ(guide->GetArrow()->getPosition(), ge2d::Vec2(630, 510));
    EXPECT_FLOAT_EQ(guide->GetArrow()->getRotation(), -30);
}

TEST_F(GuideTest, ResumingFromThePauseMenuKeepsTheGuidesHold) {
    Level1Guide* guide = startGuided(1);
    ASSERT_NE(guide, nullptr);
    pickKind(2);
    for (int cell : {38, 29, 38, 38, 40, 40}) tapCell(cell);
    seconds(0.7f);
    tapCell(21);
    playUntilSecondMonster(guide);
    ASSERT_TRUE(guide->IsHoldingRun());
    EXPECT_EQ(game->GetPauseHolds(zuGame::kPauseGuide), 1);
    hud->pauseCallback();
    hud->resumeCallback();
    EXPECT_TRUE(game->IsPaused()) << "the pause menu let go of the guide's hold";
    const uint64_t frozen = stage->StateHash();
    seconds(1);
    EXPECT_EQ(stage->StateHash(), frozen);
    tapCell(22);
    seconds(0.7f);
    tapCell(22);
    EXPECT_FALSE(game->IsPaused());
    EXPECT_EQ(game->GetPauseHolds(zuGame::kPauseGuide), 0);
}

TEST_F(GuideTest, SecondMapTeachesRemovingTowers) {
    Level1Guide* guide = startGuided(2);
    ASSERT_NE(guide, nullptr);
    EXPECT_EQ(guide->GetTextKey(), "guide_71");
    EXPECT_TRUE(fingerAt(guide, onCell(46)));
    replay(guide, {
                      {Do::Pick, 2, kAny, 1, 0, "guide_71", false, false},
                      {Do::Tap, 20, kAny, 0, 0, kSame, false, false},
                      {Do::Hold, 38, kAny, 0, 0, kSame, false, false},
                      {Do::Hold, 46, kAny, 1, 1, kSame, false, false},
                      {Do::Tap, 20, kAny, 0, 1, kSame, false, false},
                      {Do::Erase, 0, kAny, 1, 2, "guide_72", false, false},
                      {Do::Tap, 20, kAny, 0, 2, kSame, false, false},
                      {Do::Hold, 48, kAny, 1, 2, kSame, false, false},
                      {Do::Erase, 0, kAny, 1, 3, "guide_72", false, false},
                      {Do::Tap, 48, kAny, 0, 3, kSame, false, false},  // the removed cell is shut
                      {Do::Hold, 38, kAny, 1, 3, kSame, false, false},
                      {Do::Erase, 0, kAny, 1, 4, "guide_73", false, false},
                      {Do::Tap, 20, kAny, 0, 5, "guide_73", false, false},
                      {Do::Tap, 20, kAny, 1, 5, kSame, false, true},
                  });
    EXPECT_TRUE(guide->IsDone());
    EXPECT_FLOAT_EQ(guide->GetTextLabel()->getPositionY(), kTextBandY);
    EXPECT_FLOAT_EQ(guide->GetHintLabel()->getPositionY(), kHintBandY);
    EXPECT_FALSE(guide->GetHintLabel()->isVisible());
}

TEST_F(GuideTest, RedAndBlueMapsOfferOneKindFirstThenExplainAtTheSecondMonster) {
    const struct {
        int map;
        int wrongKinds[2];
        int kind;
        const char* start;
        const char* second;
        ge2d::Vec2 arrow;
        float rotation;
    } rows[] = {
        {3, {2, 1}, 3, "guide_81", "guide_83", ge2d::Vec2(135, 570), 30},
        {5, {2, 3}, 1, "guide_91", "guide_93", ge2d::Vec2(410, 645), 50},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE("map " + std::to_string(row.map));
        Level1Guide* guide = startGuided(row.map);
        ASSERT_NE(guide, nullptr);
        EXPECT_EQ(guide->GetTextKey(), row.start);
        replay(guide, {
                          {Do::Pick, row.wrongKinds[0], kAny, 0, 0, row.start, false, false},
                          {Do::Pick, row.wrongKinds[1], kAny, 0, 0, row.start, false, false},
                          {Do::Pick, row.kind, kAny, 1, 1, row.start, false, false},
                          {Do::Pick, row.wrongKinds[0], kAny, 1, 1, kSame, false, false},
                          {Do::Pick, row.kind, kAny, 1, 1, kSame, false, false},
                          {Do::Tap, 40, kAny, 1, 1, kSame, false, true},
                          {Do::Spawn, 0, kAny, kAny, 2, row.second, true, true},
                          {Do::Tap, 22, 0, 0, 2, row.second, true, true},
                          {Do::Wait, 650, kAny, kAny, 2, row.second, true, true},
                          {Do::Tap, 22, 1, 0, 3, row.second, false, true},
                      });
        EXPECT_TRUE(guide->IsDone());
        EXPECT_FALSE(guide->GetFinger()->isVisible());
        EXPECT_EQ(guide->GetArrow()->getPosition(), row.arrow);
        EXPECT_FLOAT_EQ(guide->GetArrow()->getRotation(), row.rotation);
        EXPECT_FALSE(guide->GetArrow()->isVisible());
        leave();
    }
}

TEST_F(GuideTest, SixthMapHoldsTheRunUntilTheEntranceIsTapped) {
    Level1Guide* guide = startGuided(6);
    ASSERT_NE(guide, nullptr);
    EXPECT_EQ(guide->GetTextKey(), "guide_101");
    EXPECT_EQ(guide->GetFinger(), nullptr);
    replay(guide, {
                      {Do::Pick, 2, kAny, 1, 1, "guide_101", false, false},
                      {Do::Tap, 40, kAny, 1, 2, "guide_102", true, true},
                      {Do::Tap, 20, kAny, 0, 2, kSame, true, true},
                      {Do::Wait, 1000, kAny, kAny, 2, kSame, true, true},
                      // The entrance lifts the hold and the tap goes on to call the wave early.
                      {Do::Tap, 65, kAny, 1, 3, "guide_102", false, true},
                  });
    EXPECT_TRUE(guide->IsDone());
    EXPECT_FLOAT_EQ(stage->GetBreakCountdown(), 0);
    EXPECT_FALSE(guide->GetFinger()->isVisible());
    EXPECT_TRUE(fingerAt(guide, onCell(65)));
}

TEST_F(GuideTest, EighthMapPointsAtTheStockUntilTheFirstBuild) {
    Level1Guide* guide = startGuided(8);
    ASSERT_NE(guide, nullptr);
    EXPECT_EQ(guide->GetTextKey(), "guide_111");
    ASSERT_NE(guide->GetArrow(), nullptr);
    EXPECT_EQ(guide->GetArrow()->getPosition(), ge2d::Vec2(475, -188));
    replay(guide, {
                      {Do::Tap, 40, kAny, kAny, 0, "guide_111", false, false},
                      {Do::Pick, 1, kAny, 1, 1, "guide_112", false, false},
                      {Do::Pick, 2, kAny, 1, 1, "guide_112", false, false},
                      {Do::Tap, 40, kAny, 1, 2, "guide_112", false, true},
                      {Do::Pick, 3, kAny, 1, 2, "guide_112", false, true},
                  });
    EXPECT_TRUE(guide->IsDone());
    EXPECT_FLOAT_EQ(guide->GetTextLabel()->getPositionY(), kTextBandY);
    EXPECT_FALSE(guide->GetArrow()->isVisible());
}

TEST_F(GuideTest, OnlyTheTeachingMapsHaveAGuide) {
    for (int map : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 30, dailyMap()}) {
        SCOPED_TRACE("map " + std::to_string(map));
        ASSERT_NE(startRun(map), nullptr);
        const bool guided = map == 1 || map == 2 || map == 3 || map == 5 || map == 6 || map == 8;
        EXPECT_EQ(stage->GetGuide() != nullptr, guided);
        leave();
    }
    EXPECT_EQ(Level1Guide::Make(nullptr, nullptr, 1), nullptr);
}

TEST_F(GuideTest, LeavingWhileTheReadDelayRunsIsSafe) {
    Level1Guide* guide = startGuided(1);
    ASSERT_NE(guide, nullptr);
    pickKind(2);
    for (int cell : {38, 29, 38, 38, 40, 40}) tapCell(cell);
    ASSERT_EQ(guide->GetStep(), 5);
    ASSERT_FALSE(guide->IsReady());
    leave();  // the stage deletes its guide; the delay must not fire into it
    frames(60);
}

}  // namespace
}  // namespace screen_test
