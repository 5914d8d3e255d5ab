// The shipped data set (made by the build into its resource staging folder, from which the
// pack is built): every level and daily map loads through GameData, passes the map design
// check, has waves, and every text the game looks up exists in the three languages.

#include <gtest/gtest.h>

#include "game/data/GameData.h"
#include "game/data/GameTables.h"
#include "support/TestEnv.h"

namespace {

// Each test gets a fresh GameData whose services read the staged files from disk and collect
// message boxes in a vector. SetUp gives up if cfg.csv cannot be read; otherwise it creates the
// instance, hands it the services and loads the tables, in that order. The tests take the level
// and daily map counts from the loaded configuration, so added maps are covered without a change
// here.
std::string resDir() {
    return std::string(GE_RES_STAGE_DIR) + "/";
}

// A name with a leading slash is a full path, so a file under the writable path is not looked for
// in the staging folder.
std::string readRes(const std::string& name) {
    return ge2d::test::readText(name.empty() || name[0] == '/' ? name : resDir() + name);
}

class GameDataSet : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(readRes("cfg.csv").empty())
            << "no data set in " << resDir() << ": build the target assets first";
        data = GameData::CreateInstance(runFiles);
        GameDataServices s;
        s.readFile = readRes;
        // The folder is not meant to exist, so no save of an earlier run gets into the checks.
        s.writablePath = [] { return std::string("/nonexistent/"); };
        s.languageCode = [this] { return language; };
        s.messageBox = [this](const std::string& m, const std::string&, const std::string&,
                              const std::string&, const std::function<void(int)>&) { boxes.push_back(m); };
        data->SetServices(s);
        data->LoadAll();
    }
    void TearDown() override { GameData::DestroyInstance(); }

    ge2d::files::OwnFiles runFiles;  // the test's run's
    GameData* data = nullptr;
    int language = 0;
    std::vector<std::string> boxes;
};

// An ASSERT leaves only this function, so the caller's loop still goes on to the next map.
void expectMapPlayable(GameData* data, int id) {
    std::vector<int> cells, presets, tags, rewards;
    std::vector<WaveConfig> waves;
    int breakSeconds = 0, start = 0, end = 0;
    data->ResetRun();
    ASSERT_TRUE(data->LoadMap(id, cells, presets, tags, rewards, breakSeconds, start, end)) << id;
    ASSERT_TRUE(data->LoadWaves(id, waves)) << id;
    // The file is parsed a second time because checkMapDesign needs a MapData, which LoadMap does
    // not hand out.
    MapData map;
    ASSERT_TRUE(parseMap(splitCsv(readRes("map" + std::to_string(id) + ".csv"), ','), map)) << id;
    std::vector<std::string> problems;
    EXPECT_TRUE(checkMapDesign(map, problems)) << id << ": " << (problems.empty() ? "" : problems[0]);
    for (const WaveConfig& w : waves) {
        EXPECT_GT(w.count, 0) << id;
        EXPECT_GT(w.maxHp, 0) << id;
        EXPECT_TRUE(w.monsterType >= 0 && w.monsterType <= 8) << id;
    }
    EXPECT_GT(data->GetRunState().lives, 0) << id;
}

TEST_F(GameDataSet, EveryMapLoadsAndHasAWay) {
    EXPECT_GE(data->levelCount, 30);
    EXPECT_GE(data->dailyMapCount, 7);
    EXPECT_TRUE(data->IsTowerTableComplete());
    for (int id = 1; id <= data->levelCount; ++id) expectMapPlayable(data, id);
    // Daily ids count from 10000: seven maps are 10000 to 10006.
    for (int i = 0; i < data->dailyMapCount; ++i) expectMapPlayable(data, 10000 + i);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(GameDataSet, UpgradesAndTowersCoverEveryStepAndLevel) {
    for (int kind = 1; kind <= 3; ++kind) {
        // Both marks start again for each kind and run on through its steps, so the first attack
        // and price must be above 0.
        int lastAttack = 0, lastPrice = 0;
        for (int level = 1; level <= 9; ++level) {
            const TowerConfig* t = data->GetTowerConfig(kind, level);
            ASSERT_NE(t, nullptr);
            EXPECT_GT(t->attack, lastAttack);  // a merge always pays off
            lastAttack = t->attack;
        }
        for (int step = 1; step <= 20; ++step) {
            const UpgradeConfig* u = data->GetUpgradeConfig(kind, step);
            ASSERT_NE(u, nullptr);
            EXPECT_GT(u->price, lastPrice);
            lastPrice = u->price;
        }
    }
}

TEST_F(GameDataSet, WavesGetHarderFromLevelToLevel) {
    long previous = 0;
    for (int id = 1; id <= data->levelCount; ++id) {
        std::vector<WaveConfig> waves;
        ASSERT_TRUE(data->LoadWaves(id, waves));
        long total = 0;
        // One wave weighs hit points times count, so 10 monsters of 100 add 1000. The cast comes
        // before the product, which is then worked out in long.
        for (const WaveConfig& w : waves) total += static_cast<long>(w.maxHp) * w.count;
        EXPECT_GT(total, previous) << "level " << id;
        previous = total;
    }
}

TEST_F(GameDataSet, EveryTextInEveryLanguage) {
    for (int code : {0, 1, 19}) {
        language = code;
        // The texts follow the language at load time, so a changed code needs a new LoadAll.
        data->LoadAll();
        for (const std::string& key : gameTextKeys(data->levelCount, data->dailyMapCount)) {
            EXPECT_FALSE(data->GetText(key).empty()) << "language " << code << " key " << key;
        }
        // The two number formats hold exactly one number.
        EXPECT_NE(data->GetTextWithNumber("n_wave", 12).find("12"), std::string::npos);
        // Finding 12 is not enough: formatTextInt, for one, appends the number to a format it
        // refuses and leaves the percent sign in.
        EXPECT_EQ(data->GetTextWithNumber("n_wave", 12).find('%'), std::string::npos);
        EXPECT_EQ(data->GetTextWithNumber("level_1", 3).find('%'), std::string::npos);
    }
}

}  // namespace
