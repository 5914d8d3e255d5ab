// The data set's promise, kept on the real stage: on every shipped level and daily map the
// generator's reference defence, built through BuildTower before the first wave and then
// left to play, wins, keeping exactly the lives the generator's model of the run keeps and
// those it kept when the data set was made; most maps play with upgrades bought, so the
// model's upgrades are held to the stage's too. And a replay is exact: two runs of one map
// with the same towers have the same state at every frame.

#include <gtest/gtest.h>

#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "StageFixture.h"
#include "game/data/GameTables.h"
#include "game/stage/Tower.h"
#include "tools/gamedata/DataSet.h"

using namespace stage_test;

namespace {

class ReferenceDefence : public StageTest {
protected:
    // The map and waves as the build wrote them.
    dataset::MapDesign designOf(int id) {
        dataset::MapDesign d;
        d.id = id;
        EXPECT_TRUE(parseMap(splitCsv(readText(resDir() + "map" + std::to_string(id) + ".csv"), ','), d.map))
            << id;
        parseWaves(splitCsv(readText(resDir() + "wave" + std::to_string(id) + ".csv"), ','), d.waves);
        EXPECT_FALSE(d.waves.empty()) << id;
        return d;
    }

    // The upgrade step every kind has bought on map `id`: none on every fourth map, then 5,
    // 10 or 15 steps, so the shipped maps play both ways.
    static int upgradeStepOf(int id) { return (id % 4) * 5; }

    // Builds the defence of map `id` on a fresh stage; false when the stage refuses a tower.
    bool buildDefence(int id) {
        const dataset::MapDesign design = designOf(id);
        const std::vector<dataset::ReferenceTower> plan =
            dataset::referenceTowers(design, dataset::towerTable());
        const int level = plan.empty() ? 1 : plan.front().level;
        for (int kind = 1; kind <= 3; ++kind) {
            data->SetTowerTier(kind, level - 1);
            data->SetUpgradeStep(kind, upgradeStepOf(id));
            upgrades[static_cast<size_t>(kind)] = data->GetUpgradeConfig(kind, upgradeStepOf(id));
        }
        makeStage(id);
        thresholdOne = design.map.thresholds[0];
        for (const dataset::ReferenceTower& t : plan) {
            bool noWay = false;
            if (!stage->BuildTower(t.cell % 9, t.cell / 9, t.kind, stage->GetBuildLevel(t.kind), noWay)) {
                ADD_FAILURE() << "map " << id << ": the stage refuses the defence's kind " << t.kind
                              << " on cell " << t.cell << (noWay ? " (no way)" : "");
                return false;
            }
            EXPECT_EQ(stage->GetTowerAt(t.cell)->GetLevel(), t.level) << id;
        }
        return !plan.empty();
    }

    // Plays to the end: a level until the stage ends the run, a daily map through the waves
    // the generator plays. The lives left.
    int playOut(int id) {
        const bool daily = id >= gamedefaults::kDailyMapBase;
        for (int frame = 0; frame < 60 * 60 * 60; ++frame) {
            if (screen.gameOvers > 0) break;
            if (daily && data->GetRunState().waveIndex >= dataset::kReferenceDailyWaves &&
                !stage->IsWaveRunning()) {
                if (stage->GetMonsters().empty()) break;
                // The generator plays no wave past these: the break is held while the last
                // wave's monsters walk out.
                stage->RestoreBreak(1000, stage->GetSpawnedInWave(), stage->GetStartCell(),
                                    stage->GetEndCell());
            }
            step(1);
        }
        return data->GetRunState().lives;
    }

    // Plays the defence on each map of `ids` and expects a win with a star.
    void expectWins(const std::vector<int>& ids) {
        for (int id : ids) {
            if (!buildDefence(id)) continue;
            const int lives = playOut(id);
            const dataset::BalanceResult model = dataset::playReference(
                designOf(id), dataset::towerTable(), dataset::kReferenceDailyWaves, upgrades);
            std::printf(
                "map %5d, upgrade step %2d: the stage keeps %2d lives, the generator's model %2d (one star "
                "from %d)\n",
                id, upgradeStepOf(id), lives, model.lives, thresholdOne);
            EXPECT_TRUE(lives > 0 && lives >= thresholdOne) << "map " << id << " lost: " << lives << " lives";
            // The generator decides with the same rules the stage plays by.
            EXPECT_EQ(model.lives, lives) << "map " << id;
            EXPECT_EQ(model.wavesPlayed, data->GetRunState().waveIndex) << "map " << id;
            if (id < gamedefaults::kDailyMapBase) {
                EXPECT_EQ(screen.gameOvers, 1) << id;
                EXPECT_EQ(data->GetRunState().waveIndex, data->GetWaveCount()) << id;
            }
            screen.gameOvers = 0;
        }
    }
    int thresholdOne = 0;
    dataset::KindUpgrades upgrades{};
};

// The shipped data set's maps, each a case of its own so that ctest runs them side by side
// (tests/CMakeLists.txt gives every case of these suites an entry).
constexpr int kShippedLevels = 30;
constexpr int kShippedDailyMaps = 7;
// The lives the defence keeps on each of them, with each map's upgrade step bought, as the
// data set was made. The stage and the generator's model play by the same rules, so a fault in
// one of those moves both alike and their comparison still holds; these numbers do not move
// with it.
constexpr int kShippedLevelLives[kShippedLevels] = {20, 20, 20, 20, 20, 20, 20, 19, 18, 18,
                                                    20, 19, 20, 20, 20, 14, 20, 18, 20, 18,
                                                    20, 20, 20, 20, 20, 18, 20, 10, 14, 17};
constexpr int kShippedDailyLives[kShippedDailyMaps] = {20, 20, 20, 20, 7, 20, 20};

TEST_F(ReferenceDefence, CoversEveryMapOfTheShippedDataSet) {
    EXPECT_EQ(data->levelCount, kShippedLevels)
        << "the data set in " << resDir() << " is not the one the suite plays: update kShippedLevels";
    EXPECT_EQ(data->dailyMapCount, kShippedDailyMaps)
        << "the data set in " << resDir() << " is not the one the suite plays: update kShippedDailyMaps";
}

class ReferenceDefenceWins : public ReferenceDefence, public ::testing::WithParamInterface<int> {};

TEST_P(ReferenceDefenceWins, TheMap) {
    const int id = GetParam();
    if (id < gamedefaults::kDailyMapBase)
        ASSERT_GE(data->levelCount, id) << "the data set in " << resDir() << " is not the shipped one";
    else
        ASSERT_GT(data->dailyMapCount, id - gamedefaults::kDailyMapBase)
            << "the data set in " << resDir() << " is not the shipped one";
    expectWins({id});
    // The run's lives as it ended.
    const int shipped = id < gamedefaults::kDailyMapBase
                            ? kShippedLevelLives[id - 1]
                            : kShippedDailyLives[id - gamedefaults::kDailyMapBase];
    EXPECT_EQ(data->GetRunState().lives, shipped)
        << "map " << id << ": the defence's outcome moved (a data set made on purpose from new rules "
        << "or tables updates the shipped lives above)";
}

INSTANTIATE_TEST_SUITE_P(Levels, ReferenceDefenceWins, ::testing::Range(1, kShippedLevels + 1),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return "Level" + std::to_string(info.param);
                         });
INSTANTIATE_TEST_SUITE_P(DailyMaps, ReferenceDefenceWins,
                         ::testing::Range(gamedefaults::kDailyMapBase,
                                          gamedefaults::kDailyMapBase + kShippedDailyMaps),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return "Daily" + std::to_string(info.param - gamedefaults::kDailyMapBase);
                         });

TEST_F(ReferenceDefence, TwoRunsOfOneMapAgreeAtEveryFrame) {
    const int id = 12;
    std::vector<uint64_t> first;
    for (int run = 0; run < 2; ++run) {
        std::srand(7);
        ASSERT_TRUE(buildDefence(id));
        for (int frame = 0; frame < 60 * 90; ++frame) {
            step(1);
            if (run == 0) {
                first.push_back(stage->StateHash());
            } else if (stage->StateHash() != first[frame]) {
                FAIL() << "the runs part at frame " << frame;
            }
        }
    }
    EXPECT_GT(data->GetRunState().waveIndex, 1);  // it played
}

}  // namespace
