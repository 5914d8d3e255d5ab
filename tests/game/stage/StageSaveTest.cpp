// Every state a run passes through is one its reader takes back: scripted runs of a level and
// of a daily map (towers built, merged and removed, breaks skipped at once and later, waves
// sent, lives lost, relives) are saved as GameData saves them after every touch and every
// frame, and each save is read back through the snapshot's reader.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "StageFixture.h"
#include "game/data/RunSnapshot.h"
#include "game/stage/Tower.h"

using namespace stage_test;

namespace {

constexpr int kLevelId = 108;
constexpr int kDailyId = gamedefaults::kDailyMapBase;

// The way runs down column 0, from the top left to the bottom left; towers stand beside it in
// column 1 and behind. Kind 3 is limited to three.
MapPlan wayDownColumnZero(int lives) {
    return {{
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
            3,
            lives,
            "3,-1,-1",
            {},
            {},
            {}};
}

class StageSave : public StageTest {
protected:
    // A touch or call of the script at a frame, and what it is.
    struct Act {
        int frame;
        const char* what;
        std::function<void()> run;
    };

    // Collects the run as a save does and reads it back; the first refusal is kept with its
    // moment and reason.
    void saveAndRead(int frame, const char* when) {
        RunSnapshot s;
        if (!data->CollectRunSnapshot(s)) return;
        const std::vector<uint8_t> bytes = encodeRunSnapshot(s);
        RunSnapshot back;
        std::string why;
        if (!decodeRunSnapshot(bytes.data(), bytes.size(), data->dailyMapCount, back, &why) &&
            refusal.empty()) {
            refusal = "frame " + std::to_string(frame) + " (" + when + "): " + why + "; countdown " +
                      std::to_string(s.countdown) + ", wave " + std::to_string(s.run.waveIndex) + ", sent " +
                      std::to_string(s.spawned) + ", lives " + std::to_string(s.run.lives);
        }
        note(s);
    }

    // The kinds of state the saves met, so a script that no longer reaches one says so.
    void note(const RunSnapshot& s) {
        const bool running = stage->IsWaveRunning();
        if (s.run.waveIndex == 0 && s.countdown == 0) reached.insert("the first break skipped");
        if (running) reached.insert("a wave sending");
        if (!running && s.run.waveIndex >= 1)
            reached.insert(s.countdown > 0 ? "a later break" : "a later break skipped");
        if (!s.monsters.empty()) reached.insert("monsters on the way");
        if (s.run.lives < startLives) reached.insert("lives lost");
        if (s.run.lives == 0) reached.insert("no life left");
        if (s.run.relives > 0) reached.insert("relived");
        if (s.run.stockKind3 == 0) reached.insert("a kind's stock spent");
    }

    // Plays `frames` frames of the run on the stage made, the acts at their frames: on a daily
    // map a lost run is relived while it may be, as the in-play screen does after its advert.
    // From the second break on, a tap on the start cell skips each break with two seconds left.
    void play(int frames, const std::vector<Act>& acts) {
        startLives = data->GetRunState().lives;
        for (int frame = 0; frame < frames && refusal.empty(); ++frame) {
            for (const Act& a : acts) {
                if (a.frame != frame) continue;
                a.run();
                saveAndRead(frame, a.what);
            }
            if (data->IsDailyMap() && screen.gameOvers > 0 && data->CanRelive()) {
                screen.gameOvers = 0;
                data->Relive();
                stage->Relive();
                saveAndRead(frame, "relived");
            }
            if (!stage->IsWaveRunning() && data->GetRunState().waveIndex >= 1 &&
                stage->GetBreakCountdown() <= 2.0f && stage->GetBreakCountdown() > 0) {
                tapStart();
                saveAndRead(frame, "a later break skipped");
            }
            step(1);
            saveAndRead(frame, "the frame");
            if (screen.gameOvers > 0 && !(data->IsDailyMap() && data->CanRelive())) break;
        }
    }

    void tapStart() { tapCell(stage->GetStartCell()); }
    Act buildAt(int frame, int cell, int kind) {
        return {frame, "a tower built", [this, cell, kind] {
                    EXPECT_TRUE(build(cell, kind)) << "cell " << cell;
                    reached.insert("a tower built");
                }};
    }

    int startLives = 0;
    std::string refusal;
    std::set<std::string> reached;
};

TEST_F(StageSave, EveryMomentOfAPlayedRunIsSavedAsItsReaderTakesIt) {
    struct Run {
        const char* what;
        int mapId;
        int lives;
        WavePlan wave;
        int waves;
        int frames;
        std::set<std::string> reaches;
    };
    WavePlan weak;
    weak.hp = 60, weak.speed = 150, weak.count = 4, weak.intervalMs = 500;
    WavePlan strong = weak;
    strong.hp = 100000, strong.count = 3;
    const std::set<std::string> common = {
        "the first break skipped", "a tower built",       "a wave sending", "a later break",
        "a later break skipped",   "monsters on the way", "lives lost"};
    std::set<std::string> level = common, daily = common;
    level.insert({"towers merged", "a tower removed", "a kind's stock spent"});
    daily.insert({"no life left", "relived"});
    const Run runs[] = {
        {"a level", kLevelId, 12, weak, 5, 60 * 90, level},
        {"a daily map", kDailyId, 3, strong, 2, 60 * 90, daily},
    };
    for (const Run& r : runs) {
        SCOPED_TRACE(r.what);
        defineMap(r.mapId, wayDownColumnZero(r.lives), std::vector<WavePlan>(size_t(r.waves), r.wave));
        makeStage(r.mapId);
        ASSERT_TRUE(built);
        data->SetCurrentStage(stage, stage);  // as the in-play screen hands it on
        screen.gameOvers = 0;
        refusal.clear();
        reached.clear();
        const int column1Row4 = 1 + 4 * 9, column1Row5 = 1 + 5 * 9;
        std::vector<Act> acts = {
            buildAt(10, column1Row4, 3),
            {20, "the first break skipped", [this] { tapStart(); }},
        };
        if (r.mapId == kLevelId) {
            const int a = 1 + 2 * 9, b = 1 + 3 * 9, c = 2 + 3 * 9;
            acts.push_back(buildAt(150, a, 2));
            acts.push_back(buildAt(150, b, 2));
            acts.push_back(buildAt(150, c, 2));
            acts.push_back({160, "a group selected", [this, b] { tapCell(b); }});
            acts.push_back({161, "towers merged", [this, b] {
                                tapCell(b);
                                if (stage->GetTowerAt(b) && stage->GetTowerAt(b)->GetLevel() == 2)
                                    reached.insert("towers merged");
                            }});
            acts.push_back(buildAt(200, column1Row5, 3));
            acts.push_back(buildAt(200, column1Row5 + 9, 3));
            acts.push_back({400, "a tower removed", [this, column1Row4] {
                                stage->GetTowerAt(column1Row4)->BeDestory();
                                reached.insert("a tower removed");
                            }});
        }
        play(r.frames, acts);
        EXPECT_EQ(refusal, "") << "the reader refuses a run the game saved";
        for (const std::string& state : r.reaches)
            EXPECT_EQ(reached.count(state), 1u) << "never saved: " << state;
        EXPECT_GT(screen.gameOvers, 0) << "the run did not end";
        EXPECT_GE(data->GetRunState().waveIndex, r.waves) << "the run did not play its waves";
        data->SetCurrentStage(nullptr, nullptr);
    }
}

// Resumed from the frame its first break was skipped, a run plays on as it would have: the
// first wave begins in the next frame and sends its monsters at the same frames.
TEST_F(StageSave, ARunSavedAsItsFirstBreakIsSkippedPlaysOnAsItWould) {
    WavePlan wave;
    wave.count = 4, wave.intervalMs = 500;
    defineMap(kLevelId, wayDownColumnZero(12), {wave, wave});
    makeStage(kLevelId);
    ASSERT_TRUE(build(1 + 4 * 9, 3));
    step(20);
    tapStart();
    ASSERT_EQ(stage->GetBreakCountdown(), 0.0f);
    ASSERT_EQ(data->GetRunState().waveIndex, 0);
    data->SetCurrentStage(stage, stage);
    data->SaveRunSnapshot();
    // The spawner frame by frame over the next three seconds.
    const auto spawner = [this] {
        std::vector<std::string> frames;
        for (int frame = 0; frame < 180; ++frame) {
            step(1);
            frames.push_back("wave " + std::to_string(data->GetRunState().waveIndex) +
                             (stage->IsWaveRunning() ? " sending, " : " break, ") +
                             std::to_string(stage->GetSpawnedInWave()) + " sent, countdown " +
                             std::to_string(stage->GetBreakCountdown()));
        }
        return frames;
    };
    const std::vector<std::string> played = spawner();
    ASSERT_EQ(played.front(), "wave 1 sending, 0 sent, countdown -0.016667");

    resumeStage(kLevelId);
    ASSERT_TRUE(resumed) << "the saved run was not resumed";
    EXPECT_EQ(spawner(), played);
    data->SetCurrentStage(nullptr, nullptr);
}

}  // namespace
