// The stage in time: the per-frame step, breaks and waves, the last-wave tip, the purge, the
// sort before the towers aim, arrivals and the end of a run, a relive, and saving and
// restoring a run through the snapshot. The rules themselves (the spawner's timing, the
// restored clock, the order by the way left) are WaveRule's and WalkRule's tables.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "StageFixture.h"
#include "game/stage/Bullet.h"
#include "game/stage/Monster.h"
#include "game/stage/PlayEffects.h"
#include "game/stage/Tower.h"
#include "renderer/Renderer.h"
#include "scene/Sprite.h"
#include "support/AssertCatcher.h"
#include "text/Label.h"

using namespace stage_test;

namespace {

constexpr int kId = 104;

// Start top left, end bottom left: the way runs straight down column 0.
const MapPlan kColumnMap = {{
                                "S........",
                                ".........",
                                ".........",
                                ".........",
                                ".........",
                                ".........",
                                ".........",
                                ".........",
                                "E........",
                            },
                            10,
                            20,
                            "-1,-1,-1",
                            {},
                            {},
                            {}};

class StageFrame : public StageTest {
protected:
    void SetUp() override {
        StageTest::SetUp();
        if (HasFatalFailure()) return;
        WavePlan a;  // five monsters, 1.5 s apart
        a.speed = 50;
        WavePlan b = a, c = a;
        b.count = 2, c.count = 2;
        defineMap(kId, kColumnMap, {a, b, c});
        makeStage(kId);
        ASSERT_TRUE(built);
    }
    int countBursts() const {
        int n = 0;
        for (ge2d::Node* c : stage->getChildren()) n += dynamic_cast<zuParticleSplinter*>(c) != nullptr;
        return n;
    }
};

TEST_F(StageFrame, NothingRunsBeforeTheFirstTower) {
    step(60 * 30);
    EXPECT_TRUE(stage->GetMonsters().empty());
    EXPECT_EQ(stage->GetBreakCountdown(), 10.0f);
    EXPECT_EQ(data->GetRunState().waveIndex, 0);
    EXPECT_EQ(screen.gameOvers, 0);
}

TEST_F(StageFrame, AWaveSendsItsCountOneIntervalApartAndTheBreakFollowsTheLast) {
    ASSERT_TRUE(build(40, 3));
    std::vector<int> spawnFrames;
    int waveStart = -1, breakFrame = -1;
    for (int frame = 1; frame <= 60 * 20 && breakFrame < 0; ++frame) {
        const size_t before = stage->GetMonsters().size();
        step(1);
        if (waveStart < 0 && stage->IsWaveRunning()) waveStart = frame;
        if (stage->GetMonsters().size() > before) spawnFrames.push_back(frame);
        if (waveStart > 0 && !stage->IsWaveRunning()) breakFrame = frame;
    }
    EXPECT_EQ(waveStart, 600);  // the 10 s break
    ASSERT_EQ(spawnFrames.size(), 5u);
    // 0, 1.5, 3, 4.5 and 6 s into the wave, the first in the frame after it began.
    for (int k = 0; k < 5; ++k) EXPECT_EQ(spawnFrames[k] - waveStart, 1 + 90 * k) << "monster " << k;
    EXPECT_EQ(breakFrame, spawnFrames.back());  // the break starts with the last spawn
    EXPECT_EQ(stage->GetBreakCountdown(), 10.0f);
    EXPECT_FALSE(stage->GetArrow()->isVisible());
    EXPECT_TRUE(stage->GetBreakLabel()->isVisible());
}

TEST_F(StageFrame, TheLastWaveTipComesWhenTheWaveBeforeTheLastEnds) {
    ASSERT_TRUE(build(40, 3));
    int tipAtWave = -1;
    for (int frame = 0; frame < 60 * 60 && tipAtWave < 0; ++frame) {
        step(1);
        for (const std::string& c : screen.calls) {
            if (c == "last wave") tipAtWave = data->GetRunState().waveIndex;
        }
    }
    EXPECT_EQ(tipAtWave, 2);
    EXPECT_FALSE(stage->IsWaveRunning());
}

TEST_F(StageFrame, ADeadMonsterStaysMarkedUntilTheNextFramesPurge) {
    ASSERT_TRUE(build(1 + 5 * 9, 3));
    data->GetRunState().waveIndex = 1;
    stage->RestoreMonster(100, 0, 39, 400);
    stage->RestoreMonster(100, 0, 39, 500);
    stage->RepathMonsters();
    Tower* tower = stage->GetTowerAt(1 + 5 * 9);
    step(1);  // the tower takes a target
    ASSERT_NE(tower->GetTarget(), nullptr);
    Monster* target = tower->GetTarget();
    target->Hit(1000, 0);
    EXPECT_EQ(stage->GetMonsters().size(), 2u);  // dead, still listed
    step(1);
    EXPECT_EQ(stage->GetMonsters().size(), 1u);
    EXPECT_NE(tower->GetTarget(), target);  // forgotten before the dead one left
}

// Each frame sorts the list by the way left before the towers aim (the order itself is
// WalkRule's): a tower chooses the monster nearest the end though it was listed last.
TEST_F(StageFrame, TowersSeeTheMonstersNearestTheEndFirst) {
    data->GetRunState().waveIndex = 1;
    stage->RestoreMonster(100, 0, 39, 500);
    stage->RestoreMonster(7, 0, 39, 300);  // nearer the end
    stage->RepathMonsters();
    ASSERT_TRUE(build(1 + 4 * 9, 3));
    step(1);
    const auto& list = stage->GetMonsters();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]->GetHp(), 7);
    EXPECT_EQ(stage->GetTowerAt(1 + 4 * 9)->GetTarget(), list[0]);
}

// Monsters, their bars, bullets and bursts come and go every frame, many of them behind
// siblings of a higher z: each visit must draw the children in exactly the order a full sort
// by z and arrival gives.
TEST_F(StageFrame, EveryVisitOfAMovingBoardDrawsInZThenArrivalOrder) {
    for (int row = 1; row <= 7; ++row) ASSERT_TRUE(build(1 + row * 9, 1 + row % 3)) << "row " << row;
    ge2d::Renderer* renderer = director->getRenderer();
    int framesOutOfOrder = 0, framesOfFire = 0;
    for (int frame = 0; frame < 60 * 18; ++frame) {
        step(1);
        framesOfFire += !stage->GetMonsters().empty() && !stage->GetBullets().empty();
        const ge2d::Vector<ge2d::Node*>& children = stage->getChildren();
        std::vector<ge2d::Node*> expected(children.begin(), children.end());
        std::stable_sort(expected.begin(), expected.end(), ge2d::nodeOrderLess);
        framesOutOfOrder += !std::equal(expected.begin(), expected.end(), children.begin());
        scene->visit(renderer, ge2d::Mat4::IDENTITY, 0);
        renderer->render();
        const std::vector<ge2d::Node*> drawn(children.begin(), children.end());
        ASSERT_EQ(drawn, expected) << "frame " << frame;
    }
    // The board really moved: monsters walked and were shot, and adds landed out of order.
    EXPECT_GT(framesOfFire, 60);
    EXPECT_GT(framesOutOfOrder, 60);
}

TEST_F(StageFrame, ArrivalsAtTheLastLifeEndTheRunOnceWithOneBurst) {
    ASSERT_TRUE(build(40, 3));
    data->GetRunState().lives = 1;
    data->GetRunState().waveIndex = 1;
    // Two monsters half a point above the end's centre arrive in the same frame.
    stage->RestoreMonster(100, 0, 39, 40);
    stage->RestoreMonster(100, 0, 39, 40);
    for (Monster* m : stage->GetMonsters()) m->setPosition(ge2d::Vec2(39, 39.5f));
    step(1);
    EXPECT_EQ(data->GetRunState().lives, 0);
    EXPECT_EQ(stage->GetLivesLabel()->getString(), "");
    EXPECT_FALSE(stage->GetEndMark()->isVisible());
    EXPECT_EQ(countBursts(), 1);
    EXPECT_EQ(audio.effects.back(), 7);
    EXPECT_EQ(screen.gameOvers, 0);
    step(1);
    EXPECT_EQ(screen.gameOvers, 1);
    EXPECT_EQ(data->GetRunState().waveIndex, 1);  // nothing else ran
    // Relived, the run can be lost again: the next arrival costs a life.
    data->Relive();
    stage->Relive();
    step(1);  // the purge of the monsters the relive killed
    stage->RestoreMonster(100, 0, 39, 40);
    stage->GetMonsters().back()->setPosition(ge2d::Vec2(39, 39.5f));
    step(1);
    EXPECT_EQ(data->GetRunState().lives, 9);
    EXPECT_EQ(stage->GetLivesLabel()->getString(), "9");
}

TEST_F(StageFrame, AReliveClearsTheBoardAndLengthensTheBreak) {
    ASSERT_TRUE(build(40, 3));
    data->GetRunState().waveIndex = 1;
    stage->RestoreMonster(100, 0, 39, 400);
    stage->RestoreMonster(100, 0, 39, 500);
    const float countdown = stage->GetBreakCountdown();
    const int coins = data->GetRunState().runCoins;
    data->Relive();
    stage->Relive();
    EXPECT_FLOAT_EQ(stage->GetBreakCountdown(), countdown + 30);
    EXPECT_EQ(data->GetRunState().runCoins, coins + 20);
    EXPECT_EQ(stage->GetLivesLabel()->getString(), "10");
    step(1);
    EXPECT_TRUE(stage->GetMonsters().empty());
}

TEST_F(StageFrame, ARunSavedMidWaveOrMidBreakComesBack) {
    struct Case {
        const char* what;
        int frames;  // after the first tower
        bool running;
    };
    for (const Case& c : {Case{"mid-break", 300, false}, Case{"mid-wave", 700, true}}) {
        makeStage(kId);
        ASSERT_TRUE(build(40, 3));
        ASSERT_TRUE(build(41, 2));
        step(c.frames);
        EXPECT_EQ(stage->IsWaveRunning(), c.running) << c.what;
        const size_t monsters = stage->GetMonsters().size();
        const int spawned = stage->GetSpawnedInWave();
        const float countdown = stage->GetBreakCountdown();
        data->SetCurrentStage(stage, stage);
        data->SaveRunSnapshot();
        const PassStage_s run = data->GetRunState();

        resumeStage(kId);
        ASSERT_TRUE(resumed) << c.what;
        EXPECT_EQ(std::memcmp(&data->GetRunState(), &run, sizeof run), 0) << c.what;
        EXPECT_EQ(stage->IsWaveRunning(), c.running) << c.what;
        EXPECT_EQ(stage->GetArrow()->isVisible(), c.running) << c.what;
        EXPECT_EQ(stage->GetBreakLabel()->isVisible(), !c.running) << c.what;
        EXPECT_EQ(stage->GetMonsters().size(), monsters) << c.what;
        EXPECT_EQ(stage->GetSpawnedInWave(), spawned) << c.what;
        EXPECT_EQ(stage->GetTowers().size(), 2u) << c.what;
        EXPECT_TRUE(stage->IsStarted()) << c.what;
        if (!c.running) {
            EXPECT_EQ(stage->GetBreakCountdown(), std::ceil(countdown)) << c.what;
            EXPECT_EQ(stage->GetBreakLabel()->getString(),
                      std::to_string(static_cast<int>(std::ceil(countdown))));
        }
        data->SetCurrentStage(nullptr, nullptr);
    }
}

TEST_F(StageFrame, AMonsterSavedOnTheEndCentreStillArrives) {
    data->GetRunState().waveIndex = 1;
    RunSnapshot s;
    s.countdown = 5;
    s.startCell = stage->GetStartCell();
    s.endCell = stage->GetEndCell();
    s.monsters.push_back({100, 0, 39, 39});
    stage->RestoreRun(s);
    stage->RepathMonsters();
    const int lives = data->GetRunState().lives;
    // A point short of the centre at 50 points a second: it walks in during the second frame.
    step(1);
    EXPECT_EQ(data->GetRunState().lives, lives) << "arrived at once";
    step(1);
    EXPECT_EQ(data->GetRunState().lives, lives - 1);
}

TEST_F(StageFrame, AMapWithoutWavesDoesNotStart) {
    files["wave105.csv"] = "wave,hp,speed,size,coins,count,interval_ms,type\n";
    files["map105.csv"] = mapCsv(kColumnMap);
    makeStage(105);
    EXPECT_FALSE(built);
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back(), "wave config not found: wave105.csv");
    EXPECT_FALSE(build(40, 3));
    // Driving a stage whose map did not build is the caller's error: each step asserts, and
    // past the assertion (a release build) the stage still does nothing.
    ge2d::test::AssertCatcher caught;
    step(60);
    stage->RefreshLabels();
    stage->RestoreRun(RunSnapshot{});
    stage->StartRun(GameStage::RunStart::Fresh);
    EXPECT_EQ(screen.gameOvers, 0);
    EXPECT_FALSE(stage->CanSaveRun());
    std::vector<std::string> expected(60, "UpdateStage on a stage without its map");
    expected.push_back("RefreshLabels on a stage without its map");
    expected.push_back("RestoreRun on a stage without its map");
    expected.push_back("StartRun on a stage without its map");
    if (!ge2d::test::kAssertionsCompiledIn) expected.clear();
    EXPECT_EQ(caught.messages(), expected);
}

TEST_F(StageFrame, ALevelEndsWhenEveryWaveIsSentAndTheBoardIsClear) {
    ASSERT_TRUE(build(40, 3));
    int frames = 0;
    while (screen.gameOvers == 0 && frames < 60 * 200) step(1), ++frames;
    EXPECT_EQ(screen.gameOvers, 1);
    EXPECT_EQ(data->GetRunState().waveIndex, 3);
    EXPECT_TRUE(stage->GetMonsters().empty());
    EXPECT_FALSE(stage->IsWaveRunning());
}

TEST_F(StageFrame, AHeldTowerOpensItsPanelAfter06Seconds) {
    ASSERT_TRUE(build(40, 3));
    int panels = 0;
    stage->SetTowerPanelMaker([&panels](Tower*, GameStage*, const std::function<void()>&) {
        ++panels;
        return ge2d::Node::create();
    });
    const ge2d::Vec2 p = worldOfCell(40);
    touch("down", p.x, p.y);
    step(35);
    EXPECT_EQ(panels, 0);
    step(2);
    EXPECT_EQ(panels, 1);
    EXPECT_NE(stage->GetTowerPanel(), nullptr);
    EXPECT_EQ(screen.calls.back(), "info");
    touch("up", p.x, p.y);
    // The next touch on the stage closes it and claims nothing.
    touch("down", p.x, p.y);
    EXPECT_EQ(stage->GetTowerPanel(), nullptr);
    EXPECT_EQ(screen.calls.back(), "hide info");
    touch("up", p.x, p.y);
    // A finger that slides off the tower cancels the press.
    touch("down", p.x, p.y);
    touch("move", p.x + 80, p.y);
    step(60);
    EXPECT_EQ(panels, 1);
    touch("up", p.x + 80, p.y);
}

}  // namespace
