// Start-up load, the data tables, the map and wave loaders and the text lookup.

#include <gtest/gtest.h>

#include <climits>

#include "game/data/GameTables.h"
#include "GameDataFixture.h"

namespace {

using gamedata_test::GameDataTest;
using gamedata_test::plainMap;

// Most tests fill the fixture's table of in-memory files, run LoadAll and read the outcome through
// GameData's getters, the output lists and the recorded message boxes. A refused map or wave file
// is checked from both sides: the caller's values stay as they were, and one box names the file.
// The GameTables tests call the parsers and rule functions directly, where limits and formulas can
// be tried without a load.
TEST_F(GameDataTest, LoadAllReadsTablesAndConfig) {
    day = 9;
    data->LoadAll();
    EXPECT_EQ(data->levelCount, 30);
    EXPECT_EQ(data->dailyMapId, 10001);  // (9 - 1) mod 7
    EXPECT_EQ(data->GetProfilePath(), folder + "kolva.data");
    EXPECT_EQ(data->GetSnapshotPath(), folder + "kolva4.data");
    EXPECT_EQ(data->GetBestShareImageName(), "best_share_image.png");
    const TowerConfig* t = data->GetTowerConfig(2, 4);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->attack, 24);
    EXPECT_FLOAT_EQ(t->shotInterval, 0.5f);
    EXPECT_EQ(data->GetTowerConfig(4, 1), nullptr);
    const UpgradeConfig* u = data->GetUpgradeConfig(3, 1);
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(u->price, 80);
    // The file's 20 percent becomes the fraction 0.2 plus a tiny amount. That amount is more than
    // the four float steps EXPECT_FLOAT_EQ lets pass, so a plain 0.2 would fail here.
    EXPECT_FLOAT_EQ(u->rangeBonus, 0.2f + 0.0000001f);
    // The fixture's table has a second step for kind 1 only, so this row is missing although its
    // step is in range.
    EXPECT_EQ(data->GetUpgradeConfig(3, 2), nullptr);
    EXPECT_TRUE(data->IsTowerTableComplete());
}

// Without a day of its own, the daily map follows the day of the game's one clock.
TEST_F(GameDataTest, TheDailyMapFollowsTheClocksDay) {
    GameDataServices clockOnly = services();
    clockOnly.dayOfMonth = nullptr;
    data->SetServices(clockOnly);
    std::vector<int> maps;
    for (int days = 0; days < 3; ++days) {
        // The middle of a month is used so that no month end falls between the three days.
        now = 1700049600 + days * 86400;
        data->LoadAll();
        maps.push_back(data->dailyMapId);
    }
    const int first = maps[0] - 10000;
    // The first id depends on the time zone, so the next two are worked out from it. The modulo
    // covers the wrap: after 10006 comes 10000.
    EXPECT_EQ(maps, (std::vector<int>{10000 + first, 10000 + (first + 1) % 7, 10000 + (first + 2) % 7}));
}

TEST_F(GameDataTest, BadConfigKeepsTheStartValues) {
    // In turn: no file content, no levels, too many levels, no daily maps, and a missing second
    // column.
    const char* configs[] = {"", "0,7\n", "201,7\n", "30,0\n", "30\n"};
    for (const char* cfg : configs) {
        files["cfg.csv"] = cfg;
        // With seven daily maps, day 20 would give 10005, so the 10000 below shows that the count
        // of a refused row is not used.
        day = 20;
        data->LoadAll();
        EXPECT_EQ(data->levelCount, 5) << cfg;
        EXPECT_EQ(data->dailyMapId, 10000) << cfg;
    }
}

TEST_F(GameDataTest, TextLookupByKeyAndLanguage) {
    // Code 7 has no texts of its own here and gets the English ones.
    const struct {
        int code;
        const char* wave;
    } cases[] = {{0, "Wave"}, {1, "波"}, {19, "波次"}, {7, "Wave"}};
    for (const auto& c : cases) {
        language = c.code;
        data->LoadAll();
        EXPECT_EQ(data->GetText("wave"), c.wave) << c.code;  // the first row of a key stays
    }
    language = 0;
    data->LoadAll();
    EXPECT_EQ(data->GetText("guide_2"), "one\ntwo");
    EXPECT_EQ(data->GetText("missing"), "");
    EXPECT_EQ(data->GetTextWithNumber("n_wave", 12), "12 waves");
    // A reload without the file empties the text table; the texts of the load before do not
    // linger.
    files.erase("english.csv");
    data->LoadAll();
    EXPECT_EQ(data->GetText("wave"), "");
}

TEST_F(GameDataTest, WavesLoadInFileOrder) {
    // The first line is a header and is skipped. The seventh column is in milliseconds, so 1500
    // becomes an interval of 1.5 seconds.
    files["wave12.csv"] =
        "x,hp,speed,size,coins,count,ms,type\n0,100,60,80,5,10,1500,2\n0,200,70,100,6,3,500\n"
        "0,300,80,120,7,4,250,8\n";
    data->LoadAll();
    std::vector<WaveConfig> waves;
    ASSERT_TRUE(data->LoadWaves(12, waves));
    ASSERT_EQ(waves.size(), 2u);  // the seven-field row is skipped
    EXPECT_EQ(waves[0].maxHp, 100);
    EXPECT_FLOAT_EQ(waves[0].spawnInterval, 1.5f);
    EXPECT_EQ(waves[0].monsterType, 2);
    EXPECT_EQ(waves[1].count, 4);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(GameDataTest, MissingOrEmptyWaveFileKeepsTheListAndSaysSo) {
    // A file with just a header holds no wave and is treated like the missing wave4.csv.
    files["wave3.csv"] = "header only\n";
    data->LoadAll();
    for (int map : {3, 4}) {
        // The list starts with a marked wave, to show that a failed load does not clear it.
        std::vector<WaveConfig> waves(1);
        waves[0].maxHp = 77;
        EXPECT_FALSE(data->LoadWaves(map, waves));
        ASSERT_EQ(waves.size(), 1u);
        EXPECT_EQ(waves[0].maxHp, 77);
    }
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0], std::make_pair(std::string("wave3.csv"), std::string("wave config not found")));
    EXPECT_EQ(boxes[1].first, "wave4.csv");
}

// The start values are ones the tests' maps do not give, such as a break of -1, so a refused load
// can be seen to have written nothing.
struct MapOut {
    std::vector<int> cells, presets, tags, rewards;
    int breakSeconds = -1, start = 0, end = 1;
};

bool loadMap(GameData* d, int id, MapOut& m) {
    return d->LoadMap(id, m.cells, m.presets, m.tags, m.rewards, m.breakSeconds, m.start, m.end);
}

TEST_F(GameDataTest, MapFillsLayersAndRunState) {
    std::string second, third, fourth;
    for (int i = 0; i < 81; ++i) {
        // Cell 40 is the middle of the 9 by 9 grid, row 4 and column 4. The tag goes to cell 41,
        // so that mixed-up layers would show.
        second += (i ? "|" : "") + std::to_string(i == 40 ? 38 : 0);
        third += (i ? "|" : "") + std::to_string(i == 41 ? 60 : 0);
    }
    // The first line holds the cells and the numbers; the lines after it are the pre-placed
    // towers, the bonus tags and the rewards, in that order.
    files["map12.csv"] = plainMap(",4") + second + "\n" + third + "\n" + "70\n";
    data->LoadAll();
    data->ResetRun();
    MapOut m;
    ASSERT_TRUE(loadMap(data, 12, m));
    EXPECT_EQ(m.cells.size(), 81u);
    EXPECT_EQ(m.breakSeconds, 10);
    EXPECT_EQ(m.start, 0);
    EXPECT_EQ(m.end, 80);
    EXPECT_EQ(m.presets[40], 38);
    EXPECT_EQ(m.tags[41], 60);
    ASSERT_EQ(m.rewards.size(), 81u);  // a short layer is padded to the grid
    // The reward layer keeps the file's raw value; bonusRewardFor is what turns 70 into 5.
    EXPECT_EQ(m.rewards[0], 70);
    EXPECT_EQ(m.rewards[80], 0);
    const PassStage_s& run = data->GetRunState();
    EXPECT_EQ(run.lives, 20);
    EXPECT_EQ(run.thresholds[0], 5);
    EXPECT_EQ(run.thresholds[2], 18);
    // Nine fields set the stock of kind 3 only.
    EXPECT_EQ(run.stockKind3, 4);
    // A stock the row leaves out is -1, which the design check counts as unlimited.
    EXPECT_EQ(run.stockKind2, -1);
    EXPECT_EQ(run.stockKind1, -1);
}

TEST_F(GameDataTest, UnplayableMapsAreRefusedWithTheMessageBox) {
    // Start and end lie inside these three cells, so the short list itself must be the reason for
    // the refusal.
    std::string shortCells = "7|7|7,10,20,5,12,18,0,2\n";
    // The cells are joined by bars, so the first ",10," comes right after them. Cutting there
    // keeps the 81 good cells and lets each case replace the numbers behind them.
    std::string full = plainMap();
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"missing", ""},
        {"short cell list", shortCells},
        {"row 0 too short", "7,10,20\n"},
        {"start equals end", full.substr(0, full.find(",10,")) + ",10,20,5,12,18,4,4\n"},
        {"end outside", full.substr(0, full.find(",10,")) + ",10,20,5,12,18,0,81\n"},
        {"start negative", full.substr(0, full.find(",10,")) + ",10,20,5,12,18,-1,80\n"},
        {"lives beyond the int range", full.substr(0, full.find(",10,")) + ",10,9999999999,5,12,18,0,80\n"},
        {"no lives", full.substr(0, full.find(",10,")) + ",10,0,0,0,0,0,80\n"},
        {"threshold above the bound", full.substr(0, full.find(",10,")) + ",10,20,5,12,5000,0,80\n"},
        {"negative break", full.substr(0, full.find(",10,")) + ",-5,20,5,12,18,0,80\n"},
        {"stock at the int limit", plainMap(",2147483647")},
        {"stock below -1", plainMap(",5,-2")},
    };
    data->LoadAll();
    for (const auto& c : cases) {
        // The boxes are emptied for each case, so the count of one below belongs to this map
        // alone.
        boxes.clear();
        if (c.text.empty())
            files.erase("map5.csv");
        else
            files["map5.csv"] = c.text;
        MapOut m;
        m.cells = {9};
        // The run state gets a mark as well: a refused map must not change the lives of the run
        // under way.
        data->GetRunState().lives = 3;
        EXPECT_FALSE(loadMap(data, 5, m)) << c.name;
        EXPECT_EQ(m.cells, std::vector<int>{9}) << c.name;
        EXPECT_EQ(m.breakSeconds, -1) << c.name;
        EXPECT_EQ(data->GetRunState().lives, 3) << c.name;
        ASSERT_EQ(boxes.size(), 1u) << c.name;
        EXPECT_EQ(boxes[0], std::make_pair(std::string("map5.csv"), std::string("map config not found")));
    }
}

TEST_F(GameDataTest, MapIsRefusedWhileTheTowerTableIsIncomplete) {
    files["map1.csv"] = plainMap();
    files["tower.csv"] = gamedata_test::towerTable();
    // The last row of the table, kind 3 at level 9, is cut off, which leaves 26 of 27 towers. The
    // map itself is good, so only the table can cause the refusal.
    files["tower.csv"].resize(files["tower.csv"].rfind("3,0,9"));
    data->LoadAll();
    EXPECT_FALSE(data->IsTowerTableComplete());
    MapOut m;
    EXPECT_FALSE(loadMap(data, 1, m));
    EXPECT_EQ(boxes.size(), 1u);
}

TEST(GameTables, TowerRowsKeepTheFirstOfAKeyAndSkipShortRows) {
    TowerTable t;
    // The second row has the same type and level as the first and loses to it; the third has only
    // four fields.
    parseTowerTable(splitCsv("h\n1,9,2,30,0.75,140,0.25,500,0\n1,0,2,99,1,1,1,1,1\n2,0,1,5\n", ','), t);
    ASSERT_EQ(t.size(), 1u);
    const TowerConfig& c = t.at(towerKey(1, 2));
    EXPECT_EQ(c.spare, 9);
    EXPECT_EQ(c.attack, 30);
    EXPECT_FLOAT_EQ(c.shotInterval, 0.75f);
    EXPECT_EQ(c.range, 140);
    EXPECT_FLOAT_EQ(c.effectFactor, 0.25f);
    EXPECT_EQ(c.bulletSpeed, 500);
    EXPECT_FALSE(isTowerTableComplete(t));
}

TEST_F(GameDataTest, TableRowsWithKeysOutOfRangeAreLeftOutAndLogged) {
    // Keys are type * 100 + level and kind * 1000 + step: huge columns used to overflow them.
    files["tower.csv"] = gamedata_test::towerTable() + "9999999999,0,1,5,1,1,1,1,1\n4,0,1,5,1,1,1,1,1\n" +
                         "1,0,10,5,1,1,1,1,1\n-2147483648,0,-2147483648,5,1,1,1,1,1\n";
    files["upgrade.csv"] =
        "h\n1,1,5,2,100\n9999999999,1,5,2,100\n1,21,5,2,100\n0,5,5,2,100\n3,-9999999999,1,1,1\n";
    // The capture has to stand before LoadAll, which is when the rows are judged and logged.
    gamedata_test::LogCapture log;
    data->LoadAll();
    EXPECT_TRUE(data->IsTowerTableComplete());
    EXPECT_NE(data->GetUpgradeConfig(1, 1), nullptr);
    // For the upgrades the pair 1 and 10 is within range but has no row, which gives null just the
    // same. The int limits would overflow if a key were worked out before the range check.
    const struct {
        int a, b;
    } outside[] = {{9999, 1}, {4, 1}, {1, 10}, {0, 0}, {INT_MAX, INT_MAX}, {INT_MIN, INT_MIN}};
    for (const auto& o : outside) {
        EXPECT_EQ(data->GetTowerConfig(o.a, o.b), nullptr) << o.a << " " << o.b;
        EXPECT_EQ(data->GetUpgradeConfig(o.a, o.b), nullptr) << o.a << " " << o.b;
    }
    // Each table logs one line with the number of rows left out, not one line for each row.
    EXPECT_EQ(log.count("\"tower.csv\": 4 rows with a type or level out of range"), 1);
    EXPECT_EQ(log.count("\"upgrade.csv\": 4 rows with a kind or step out of range"), 1);
}

TEST(GameTables, ConfigDailyMapCountIsBounded) {
    // A count of 1000 daily maps is the highest accepted. The huge number must be refused too, not
    // cut down to a count that fits.
    const struct {
        const char* text;
        bool ok;
    } cases[] = {{"30,7\n", true},  {"30,1000\n", true}, {"30,1001\n", false}, {"30,9999999999\n", false},
                 {"30,0\n", false}, {"0,7\n", false},    {"201,7\n", false}};
    for (const auto& c : cases) {
        int levels = -1, daily = -1;
        EXPECT_EQ(parseCfg(splitCsv(c.text, ','), levels, daily), c.ok) << c.text;
    }
}

TEST(GameTables, DailyMapFollowsTheDayOfMonth) {
    // The id is 10000 plus the day less one, modulo the count: day 31 with seven maps gives 30 mod
    // 7, so 10002. A count of 0 gives 10000 and must not be divided by.
    const struct {
        int count, day, id;
    } cases[] = {{7, 1, 10000},  {7, 9, 10001},  {7, 31, 10002},
                 {1, 15, 10000}, {0, 15, 10000}, {31, 31, 10030}};
    for (const auto& c : cases) EXPECT_EQ(dailyMapIdFor(c.count, c.day), c.id) << c.count << " " << c.day;
}

TEST(GameTables, CellRulesAndBonusRewards) {
    EXPECT_TRUE(IsWalkableCode(3));
    EXPECT_TRUE(IsWalkableCode(7));
    EXPECT_TRUE(IsWalkableCode(14));
    for (int blocked : {0, 1, 2, 4, 5, 6, 15, -1}) EXPECT_FALSE(IsWalkableCode(blocked)) << blocked;
    EXPECT_TRUE(IsBuildableCode(10));
    EXPECT_FALSE(IsBuildableCode(13));
    // Each kind has a band of nine values, and the level is the place within it: 36 is kind 2 at
    // level 1 and 44 is level 9. The kinds fall as the values rise, and the values between the
    // bands, such as 35, mean no tower.
    const struct {
        int value, kind, level;
    } towers[] = {{26, 3, 1}, {34, 3, 9}, {36, 2, 1}, {44, 2, 9}, {46, 1, 1}, {54, 1, 9}};
    for (const auto& c : towers) {
        int kind = 0, level = 0;
        ASSERT_TRUE(presetTowerAt(c.value, kind, level)) << c.value;
        EXPECT_EQ(kind, c.kind);
        EXPECT_EQ(level, c.level);
    }
    int kind, level;
    for (int none : {0, 25, 35, 45, 55}) EXPECT_FALSE(presetTowerAt(none, kind, level)) << none;
    // Up to 165 the reward is the value less 65, so 70 pays 5. Beyond that each step adds ten: 166
    // pays 110 and 170 pays 150.
    const int rewards[][2] = {{65, 0}, {66, 1}, {70, 5}, {165, 100}, {166, 110}, {170, 150}, {0, 0}};
    for (const auto& r : rewards) EXPECT_EQ(bonusRewardFor(r[0]), r[1]) << r[0];
}

TEST(GameTables, MapDesignCheckNamesEachProblem) {
    MapData good;
    // The ninth field gives kind 3 a stock of 2. Without a limited stock the bonus cases below
    // would also meet the problem of bonuses that never pay.
    ASSERT_TRUE(parseMap(splitCsv(plainMap(",2"), ','), good));
    std::vector<std::string> problems;
    EXPECT_TRUE(checkMapDesign(good, problems));

    const struct {
        const char* name;
        void (*spoil)(MapData&);
        const char* problem;
    } cases[] = {
        {"blocked start", [](MapData& m) { m.cellCodes[0] = 0; }, "start is not a walk cell"},
        {"end behind a wall",
         [](MapData& m) {
             // Row 4 is blocked from edge to edge, cells 36 to 44. The start at 0 and the end at
             // 80 lie on either side, so a single gap would leave a way.
             for (int c = 0; c < 9; ++c) m.cellCodes[4 * 9 + c] = 5;
         },
         "no way from start to end"},
        {"towers close the way",
         [](MapData& m) {
             // The layer is filled with 81 zeros before single cells are set, as plainMap has no
             // such line.
             m.presetTowers.assign(81, 0);
             // The cells stay walkable here; the towers alone close the row.
             for (int c = 0; c < 9; ++c) m.presetTowers[4 * 9 + c] = 36;
         },
         "no way from start to end"},
        {"tower of the wrong kind",
         [](MapData& m) {
             m.presetTowers.assign(81, 0);
             // A tower with value 36 is of kind 2, which code 8 does not take. With the map's
             // usual code 7 this problem would not come up.
             m.cellCodes[40] = 8;
             m.presetTowers[40] = 36;
         },
         "cell 40: pre-placed tower of kind 2 on a cell that does not take it"},
        {"tower on the end",
         [](MapData& m) {
             m.presetTowers.assign(81, 0);
             m.presetTowers[80] = 46;
         },
         "cell 80: pre-placed tower on the start or end"},
        {"bonus without reward",
         [](MapData& m) {
             m.bonusTags.assign(81, 0);
             m.bonusTags[10] = 58;
         },
         "cell 10: bonus cell without a reward"},
        {"bonus on a path cell",
         [](MapData& m) {
             m.bonusTags.assign(81, 0);
             m.bonusRewards.assign(81, 0);
             m.bonusTags[10] = 58;
             // The reward is given so that the cell's code is the only thing wrong with this
             // bonus.
             m.bonusRewards[10] = 70;
             m.cellCodes[10] = 3;
         },
         "cell 10: bonus cell where no tower can stand"},
        {"bonus with every stock unlimited",
         [](MapData& m) {
             // Kind 3 has the only limited stock of the good map, so this leaves none for a bonus
             // to add to.
             m.stockKind3 = -1;
             m.bonusTags.assign(81, 0);
             m.bonusRewards.assign(81, 0);
             m.bonusTags[10] = 58;
             m.bonusRewards[10] = 70;
         },
         "bonus cells on a map without a limited stock never pay"},
        {"thresholds above the lives", [](MapData& m) { m.thresholds[2] = 25; },
         "star thresholds must rise from 1 up to the lives"},
        {"stock below -1", [](MapData& m) { m.stockKind1 = -3; }, "stock below -1"},
    };
    for (const auto& c : cases) {
        // Each case spoils its own copy, so one problem cannot carry over into the next.
        MapData m = good;
        c.spoil(m);
        problems.clear();
        EXPECT_FALSE(checkMapDesign(m, problems)) << c.name;
        // The expected text only has to be among the problems, so a case may raise others beside
        // it.
        EXPECT_NE(std::find(problems.begin(), problems.end(), c.problem), problems.end()) << c.name;
    }
}

}  // namespace
