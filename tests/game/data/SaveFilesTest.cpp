// The 259-byte profile and the run snapshot: byte layout, load rules, round trip, and
// damaged files treated as absent.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/base/Log.h"
#include "core/files/FileRead.h"
#include "core/files/FileWrite.h"
#include "core/files/OwnFiles.h"
#include "core/files/FilesConfig.h"
#include "game/data/GameData.h"
#include "game/data/ProfileCheck.h"
#include "game/data/ProfileLayout.h"
#include "game/data/RunSnapshot.h"
#include "game/rules/GameDefaults.h"
#include "GameDataFixture.h"
#include "support/LogCapture.h"
#include "support/SystemCallTrace.h"
#include "support/TestEnv.h"

namespace {

using gamedata_test::GameDataTest;
using ge2d::test::entryAt;
using ge2d::test::headOf;

// A stage that hands out a fixed run and records what it is given back.
class FakeStage : public RunSnapshotStage {
public:
    bool CanSaveRun() const override { return canSave; }
    void CollectRun(RunSnapshot& out) const override {
        out.countdown = 4;
        out.spawned = 2;
        out.startCell = 9;
        out.endCell = 71;
        out.monsters = monsters;
        out.towers = towers;
    }
    void RestoreRun(const RunSnapshot& in) override {
        restored = in;
        ++restores;
    }
    bool canSave = true;
    std::vector<SnapshotMonster> monsters;
    std::vector<SnapshotTower> towers;
    RunSnapshot restored;
    int restores = 0;
};

// A load that finds one save unusable, then every save and removal a run asks for: the
// profile's (which fails when the profile was the one), the run's, and the run's removal once
// it cannot be kept and once it is over. What the player was told meanwhile.
std::string loadAndTryEverySave(GameData* data, FakeStage& stage, bool profileUnusable) {
    ::testing::internal::CaptureStderr();
    data->LoadAll();
    EXPECT_FALSE(data->HasRunSnapshot());
    EXPECT_FALSE(data->LoadRunSnapshot());
    EXPECT_NE(data->SaveProfile(), profileUnusable);
    data->UseTicket();
    data->SaveRunSnapshot();
    stage.canSave = false;
    data->SaveRunSnapshot();  // removes the run when there is none to keep
    data->RemoveRunSnapshot();
    return ::testing::internal::GetCapturedStderr();
}

bool fileExists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// What the player is told of a profile of `size` bytes at `path`, kept as "<path>.bad".
std::string toldLonger(const std::string& path, size_t size) {
    return std::string(program_invocation_short_name) + ": \"" + path + "\" holds " + std::to_string(size) +
           " bytes, more than the 259 of this version's profile (a newer version's?); its first 259 are "
           "played; kept as \"" +
           path + ".bad\"\n";
}

TEST_F(GameDataTest, ProfileStartValuesWithoutAFile) {
    data->LoadAll();
    EXPECT_EQ(data->GetLevelState(0), 1);
    EXPECT_EQ(data->GetLevelState(1), 0);
    EXPECT_EQ(data->GetTickets(), 5);
    EXPECT_EQ(data->GetTicketCap(), 5);
    EXPECT_EQ(data->GetCoins(), 0);
    EXPECT_FALSE(fileExists(data->GetProfilePath()));  // loading writes nothing
}

TEST_F(GameDataTest, ProfileGoldenBytes) {
    data->LoadAll();
    data->SetBestScore(0x01020304);
    data->SetSoundOn(false);
    data->SetRated();
    data->GetRunState().lives = 20;
    data->GetRunState().thresholds[2] = 18;
    data->SaveLevelResult();  // level 1: three stars, level 2 opens
    data->AddCoins(0x00112233);
    now = 0x0A0B0C0D;
    data->UseTicket();  // map 1 is free: nothing changes
    data->SetCurrentMapId(4);
    data->UseTicket();  // 5 of 5 -> 4, period starts now
    data->SetTowerTier(2, 1);
    data->SetUpgradeStep(3, 12);
    data->TakeUpgradeTip1();
    data->TakeUpgradeTip2();
    data->TakeUpgradeTip2();
    data->CountUnratedDailyRun();
    ASSERT_TRUE(data->SaveProfile());
    const std::string file = readDisk(data->GetProfilePath());
    ASSERT_EQ(file.size(), 259u);
    const auto at = [&file](int offset) { return static_cast<unsigned char>(file[offset]); };
    const struct {
        int offset;
        unsigned char value;
    } bytes[] = {
        {0, 0x04},   {1, 0x03},   {2, 0x02},   {3, 0x01},    // best score, little-endian
        {5, 1},                                              // sound off
        {6, 'o'},                                            // rated
        {9, 1},      {10, 0},                                // unrated daily runs
        {13, 4},     {14, 1},     {15, 0},                   // levels 1..3
        {213, 4},    {214, 5},                               // tickets, cap
        {215, 0x0D}, {216, 0x0C}, {217, 0x0B}, {218, 0x0A},  // grant time at an odd offset
        {223, 0x33}, {224, 0x22}, {225, 0x11}, {226, 0x00},  // coins
        {229, 1},                                            // tier of kind 2
        {240, 12},                                           // step of kind 3
        {247, 2},    {248, 1},                               // tip counters
    };
    for (const auto& b : bytes) EXPECT_EQ(at(b.offset), b.value) << "offset " << b.offset;
    for (int reserved : {4, 7, 219, 220, 221, 222, 227, 231, 237, 241, 249, 258}) {
        EXPECT_EQ(at(reserved), 0) << "offset " << reserved;
    }
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(data->GetProfileBlock()), 259), file);
}

// A profile file of any length but none is read over the start values from offset 0: an
// older, shorter file replaces only its own length and stays where it is (it is not
// damaged), a longer one gives the whole block from its first 259 bytes and stays where it
// is too, but is a newer version's: a copy is kept and said (LongerProfiles). Only the bytes
// read are judged: a short file's last level won with the next one beyond its end is believed.
// (An empty one is damaged: DamagedSaves.)
TEST_F(GameDataTest, AProfileOfAnyLengthOverlaysTheStartValues) {
    struct Case {
        const char* what;
        size_t size;
        std::vector<std::pair<int, int>> bytes;  // (offset, value) written into the file
        int level1, level2, tickets, cap, coins, tier1, tier2;
    };
    const Case cases[] = {
        {"100 bytes set offsets 0 to 99", 100, {{13, 3}, {14, 1}}, 3, 1, 5, 5, 0, 0, 0},
        {"14 bytes end with a won level", 14, {{13, 2}}, 2, 0, 5, 5, 0, 0, 0},
        {"230 bytes reach the tiers",
         230,
         {{13, 2}, {14, 1}, {213, 3}, {214, 5}, {223, 7}, {228, 1}, {229, 2}},
         2,
         1,
         3,
         5,
         7,
         1,
         2},
        // One byte past the layout is a newer version's as much as any longer file.
        {"260 bytes give the whole block",
         260,
         {{13, 1}, {213, 2}, {214, 5}, {223, 9}, {258, 1}, {259, 1}},
         1,
         0,
         2,
         5,
         9,
         0,
         0},
        {"300 bytes give the whole block",
         300,
         {{13, 1}, {213, 2}, {214, 5}, {223, 9}, {258, 1}, {299, 1}},
         1,
         0,
         2,
         5,
         9,
         0,
         0},
    };
    const std::string path = folder + "kolva.data";
    for (const Case& c : cases) {
        std::string file(c.size, '\0');
        for (const auto& b : c.bytes) file[static_cast<size_t>(b.first)] = static_cast<char>(b.second);
        writeDisk(path, file);
        ::testing::internal::CaptureStderr();
        data->LoadAll();
        const std::string told = ::testing::internal::GetCapturedStderr();
        if (c.size > 259) {
            EXPECT_EQ(told, toldLonger(path, c.size)) << c.what;
            EXPECT_EQ(readDisk(path + ".bad"), file) << c.what << ": not kept";
            std::remove((path + ".bad").c_str());
        } else {
            EXPECT_EQ(told, "") << c.what;
            EXPECT_FALSE(fileExists(path + ".bad")) << c.what;
        }
        EXPECT_EQ(data->GetLevelState(0), c.level1) << c.what;
        EXPECT_EQ(data->GetLevelState(1), c.level2) << c.what;
        EXPECT_EQ(data->GetTickets(), c.tickets) << c.what;
        EXPECT_EQ(data->GetTicketCap(), c.cap) << c.what;
        EXPECT_EQ(data->GetCoins(), c.coins) << c.what;
        EXPECT_EQ(data->GetTowerTier(1), c.tier1) << c.what;
        EXPECT_EQ(data->GetTowerTier(2), c.tier2) << c.what;
        EXPECT_EQ(data->GetProfileBlock()[258], c.size > 258 ? 1 : 0) << c.what;
        EXPECT_EQ(readDisk(path), file) << c.what << ": the file was moved or changed";
    }
}

TEST_F(GameDataTest, UnfinishedSaveTemporariesGoAtStartUp) {
    writeDisk(folder + "kolva.data.temp", "half a profile");
    writeDisk(folder + "kolva4.data.temp", "half a snapshot");
    writeDisk(folder + "other.temp", "not ours");
    writeDisk(folder + ".tmp-Ab12Cd", "half of another file written atomically");
    // A link at an old temporary's name is nobody's leftover: it stays.
    ASSERT_EQ(::symlink("/dev/null", (folder + "gamecenter.txt.temp").c_str()), 0);
    RemoveUnfinishedSaves(folder, runFiles());
    EXPECT_FALSE(fileExists(folder + "kolva.data.temp"));
    EXPECT_FALSE(fileExists(folder + "kolva4.data.temp"));
    EXPECT_FALSE(fileExists(folder + ".tmp-Ab12Cd"));
    EXPECT_TRUE(fileExists(folder + "other.temp"));
    struct stat link {};
    EXPECT_TRUE(::lstat((folder + "gamecenter.txt.temp").c_str(), &link) == 0 && S_ISLNK(link.st_mode));
}

TEST_F(GameDataTest, AFailedSaveIsLoggedEachTimeAndToldToThePlayerOnce) {
    files["english.csv"] += "save_failed|Not saved\n";
    const std::string base = folder;
    writeDisk(base + "blocked", "a file where the saves' folder should be");
    folder = base + "blocked/";  // nothing can be written below a file
    data->LoadAll();
    FakeStage stage;
    data->SetCurrentStage(nullptr, &stage);
    ge2d::test::LogCapture log;
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(data->SaveProfile());
    data->SaveRunSnapshot();
    EXPECT_FALSE(data->SaveProfile());
    // Where the player looks too, once, with what the system said.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              std::string(program_invocation_short_name) + ": cannot write \"" + folder +
                  "kolva.data\" (Not a directory): saves will not be kept\n");
    EXPECT_EQ(log.count("GAMEDATA: the profile was not saved"), 2u);
    EXPECT_EQ(log.count("GAMEDATA: the run snapshot was not saved"), 1u);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].first, "Not saved");
    // The run's save alone failing is told as well.
    ge2d::resetTold();
    ::testing::internal::CaptureStderr();
    data->SaveRunSnapshot();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              std::string(program_invocation_short_name) + ": cannot write \"" + folder +
                  "kolva4.data\" (Not a directory): saves will not be kept\n");
    // A save that works again tells nothing more.
    folder = base;
    data->LoadAll();
    EXPECT_TRUE(data->SaveProfile());
    EXPECT_EQ(boxes.size(), 1u);
}

// A profile some way into the game, every field at a value play reaches: levels 1 to 9
// won, 10 open, 3 tickets of 5 on a running period, coins, scores, flags, tiers and steps.
std::string playedProfile() {
    std::string bytes(259, '\0');
    for (int level = 1; level <= 9; ++level) bytes[size_t(profile::kLevelStateBase + level)] = 4;
    bytes[profile::kLevelStateBase + 10] = 1;
    const auto putInt = [&bytes](int offset, int32_t v) {
        writeLE32(reinterpret_cast<uint8_t*>(&bytes[size_t(offset)]), v);
    };
    putInt(profile::kBestScore, 120);
    putInt(profile::kUnratedDailyRuns, 1);
    putInt(profile::kTicketTime, 1700000000 - 125);
    putInt(profile::kCoins, 5000);
    bytes[profile::kSoundOff] = 1;
    bytes[profile::kRated] = 'o';
    bytes[profile::kUnlockTip] = 2;
    bytes[profile::kTickets] = 3;
    bytes[profile::kTicketCap] = 5;
    bytes[profile::kTowerTierBase + 1] = 1;
    bytes[profile::kUpgradeStepBase + 1] = 12;
    bytes[profile::kUpgradeStepBase + 2] = 3;
    bytes[profile::kTowerTierBase + 3] = 2;
    bytes[profile::kUpgradeStepBase + 3] = 20;
    bytes[profile::kTip1Count] = 5;
    bytes[profile::kTip2Count] = 2;
    return bytes;
}

// Each field of the profile held to what play reaches: a value out of reach is set back to
// its start value (the level after a won one: open; a tower tier: the one its steps give) and
// the file, kept aside whole, is told once and replaced by the mended profile; every other
// byte is kept. The in-range values beside each bound are believed without a word, and so is
// every state the game itself saves: a map asked for at start-up may be won behind locked
// levels.
TEST_F(GameDataTest, ProfileFieldsOutOfReachAreSetBackAndTheRestKept) {
    struct Edit {
        int offset, width;  // width 1: a byte, 4: a little-endian integer
        int32_t value;
    };
    struct Case {
        const char* what;
        std::vector<Edit> edits;   // over the played profile
        std::vector<Edit> expect;  // the fields read back after the load
        const char* told;          // the (first) field named on standard error; null: nothing said
        int fields = 1;            // the fields set back
    };
    const int level = profile::kLevelStateBase;
    const int tier = profile::kTowerTierBase, step = profile::kUpgradeStepBase;
    std::vector<Edit> allWon;
    for (int k = 1; k <= 200; ++k) allWon.push_back({level + k, 1, 4});
    // Levels 1 to `open` open (the last one without a star), the unlock tip in `tip`.
    const auto openWithTip = [level](int open, int tip) {
        std::vector<Edit> edits = {{profile::kUnlockTip, 1, tip}};
        for (int k = 1; k <= 10; ++k) edits.push_back({level + k, 1, k < open ? 4 : k == open ? 1 : 0});
        return edits;
    };
    const Case cases[] = {
        // Levels: 0 locked, 1 open, 2 to 4 won; level 1 always open; a won level opens the next.
        {"level 1 locked", {{level + 1, 1, 0}}, {{level + 1, 1, 1}}, "level 1 locked"},
        {"level 1 in state 5", {{level + 1, 1, 5}}, {{level + 1, 1, 1}}, "level 1 state 5"},
        {"level 3 in state -1", {{level + 3, 1, -1}}, {{level + 3, 1, 1}}, "level 3 state -1"},
        {"level 30 in state 7 after a locked one",
         {{level + 30, 1, 7}},
         {{level + 30, 1, 0}},
         "level 30 state 7"},
        {"level 3 open, no star", {{level + 3, 1, 1}}, {{level + 3, 1, 1}}, nullptr},
        {"the last open level won",
         {{level + 10, 1, 4}},
         {{level + 11, 1, 1}},
         "level 11 locked after a won level"},
        {"a won level's next locked",
         {{level + 10, 1, 0}},
         {{level + 10, 1, 1}},
         "level 10 locked after a won level"},
        {"a level won behind locked ones, its next locked",
         {{level + 40, 1, 3}},
         {{level + 40, 1, 3}, {level + 41, 1, 1}},
         "level 41 locked after a won level"},
        // What a run of a locked map asked for at start-up leaves.
        {"a level won behind locked ones",
         {{level + 40, 1, 3}, {level + 41, 1, 1}},
         {{level + 40, 1, 3}},
         nullptr},
        {"a level open behind locked ones", {{level + 12, 1, 1}}, {{level + 12, 1, 1}}, nullptr},
        {"a level open after one open without a star", {{level + 11, 1, 1}}, {{level + 11, 1, 1}}, nullptr},
        {"every level won", allWon, {{level + 200, 1, 4}}, nullptr},
        // Tickets: 0 to the cap, which nothing raises from 5.
        {"ticket cap 61", {{profile::kTicketCap, 1, 61}}, {{profile::kTicketCap, 1, 5}}, "ticket cap 61"},
        {"ticket cap 4", {{profile::kTicketCap, 1, 4}}, {{profile::kTicketCap, 1, 5}}, "ticket cap 4"},
        {"53 tickets", {{profile::kTickets, 1, 53}}, {{profile::kTickets, 1, 5}}, "tickets 53"},
        // The tickets are held to the cap as mended, not as read.
        {"53 tickets under a cap of 61",
         {{profile::kTicketCap, 1, 61}, {profile::kTickets, 1, 53}},
         {{profile::kTicketCap, 1, 5}, {profile::kTickets, 1, 5}},
         "ticket cap 61",
         2},
        {"6 tickets", {{profile::kTickets, 1, 6}}, {{profile::kTickets, 1, 5}}, "tickets 6"},
        {"-1 tickets", {{profile::kTickets, 1, -1}}, {{profile::kTickets, 1, 5}}, "tickets -1"},
        {"0 tickets", {{profile::kTickets, 1, 0}}, {{profile::kTickets, 1, 0}}, nullptr},
        {"5 tickets", {{profile::kTickets, 1, 5}}, {{profile::kTickets, 1, 5}}, nullptr},
        {"a ticket time before 1970",
         {{profile::kTicketTime, 4, -1}},
         {{profile::kTicketTime, 4, 0}},
         "ticket time -1"},
        {"ticket time 0", {{profile::kTicketTime, 4, 0}}, {{profile::kTicketTime, 4, 0}}, nullptr},
        // Counters that only grow from 0.
        {"coins -1", {{profile::kCoins, 4, -1}}, {{profile::kCoins, 4, 0}}, "coins -1"},
        {"coins 0", {{profile::kCoins, 4, 0}}, {{profile::kCoins, 4, 0}}, nullptr},
        {"coins INT_MAX", {{profile::kCoins, 4, INT32_MAX}}, {{profile::kCoins, 4, INT32_MAX}}, nullptr},
        {"best daily score -5",
         {{profile::kBestScore, 4, -5}},
         {{profile::kBestScore, 4, 0}},
         "best daily score -5"},
        {"unrated daily runs INT_MIN",
         {{profile::kUnratedDailyRuns, 4, INT32_MIN}},
         {{profile::kUnratedDailyRuns, 4, 0}},
         "unrated daily runs -2147483648"},
        {"unrated daily runs INT_MAX",
         {{profile::kUnratedDailyRuns, 4, INT32_MAX}},
         {{profile::kUnratedDailyRuns, 4, INT32_MAX}},
         nullptr},
        // The daily map's unlock tip: due, then shown, once 8 levels are open.
        {"unlock tip 3", {{profile::kUnlockTip, 1, 3}}, {{profile::kUnlockTip, 1, 0}}, "unlock tip 3"},
        {"unlock tip -1", {{profile::kUnlockTip, 1, -1}}, {{profile::kUnlockTip, 1, 0}}, "unlock tip -1"},
        {"unlock tip due with 7 levels open",
         openWithTip(7, 1),
         {{profile::kUnlockTip, 1, 0}},
         "unlock tip 1"},
        {"unlock tip shown with 7 levels open",
         openWithTip(7, 2),
         {{profile::kUnlockTip, 1, 0}},
         "unlock tip 2"},
        {"unlock tip not due with 7 levels open", openWithTip(7, 0), {{profile::kUnlockTip, 1, 0}}, nullptr},
        {"unlock tip due with 8 levels open", openWithTip(8, 1), {{profile::kUnlockTip, 1, 1}}, nullptr},
        // Flags.
        {"sound switch 2", {{profile::kSoundOff, 1, 2}}, {{profile::kSoundOff, 1, 0}}, "sound switch 2"},
        {"sound on", {{profile::kSoundOff, 1, 0}}, {{profile::kSoundOff, 1, 0}}, nullptr},
        {"rating mark 'x'", {{profile::kRated, 1, 'x'}}, {{profile::kRated, 1, 0}}, "rating mark 120"},
        {"not rated", {{profile::kRated, 1, 0}}, {{profile::kRated, 1, 0}}, nullptr},
        // Steps 0 to 20; a tier is the one its steps give (kind 1: 12 steps, kind 2: 3, kind 3: 20).
        {"tier 100",
         {{tier + 1, 1, 100}},
         {{tier + 1, 1, 1}},
         "tower tier of kind 1: 100 with 12 upgrade steps"},
        {"tier 3", {{tier + 2, 1, 3}}, {{tier + 2, 1, 0}}, "tower tier of kind 2: 3 with 3 upgrade steps"},
        {"tier -3", {{tier + 2, 1, -3}}, {{tier + 2, 1, 0}}, "tower tier of kind 2: -3 with 3 upgrade steps"},
        {"the top tier for nothing",
         {{step + 2, 1, 0}, {tier + 2, 1, 2}},
         {{tier + 2, 1, 0}},
         "tower tier of kind 2: 2 with 0 upgrade steps"},
        {"tier 1 with 9 steps",
         {{step + 2, 1, 9}, {tier + 2, 1, 1}},
         {{tier + 2, 1, 0}},
         "tower tier of kind 2: 1 with 9 upgrade steps"},
        {"tier 0 with 10 steps",
         {{step + 2, 1, 10}},
         {{tier + 2, 1, 1}},
         "tower tier of kind 2: 0 with 10 upgrade steps"},
        {"tier 1 with 10 steps", {{step + 2, 1, 10}, {tier + 2, 1, 1}}, {{tier + 2, 1, 1}}, nullptr},
        {"tier 2 with 20 steps", {{step + 2, 1, 20}, {tier + 2, 1, 2}}, {{tier + 2, 1, 2}}, nullptr},
        {"step 50 under tier 1",
         {{step + 1, 1, 50}},
         {{step + 1, 1, 0}, {tier + 1, 1, 0}},
         "upgrade step of kind 1: 50",
         2},
        {"step 21", {{step + 2, 1, 21}}, {{step + 2, 1, 0}}, "upgrade step of kind 2: 21"},
        {"step -1", {{step + 2, 1, -1}}, {{step + 2, 1, 0}}, "upgrade step of kind 2: -1"},
        {"tip counter 6",
         {{profile::kTip2Count, 1, 6}},
         {{profile::kTip2Count, 1, 0}},
         "upgrade tip count 6"},
        {"tip counter 255",
         {{profile::kTip1Count, 1, 255}},
         {{profile::kTip1Count, 1, 0}},
         "upgrade tip count 255"},
        // Reserved bytes are no field.
        {"a reserved byte set", {{249, 1, 7}}, {{249, 1, 7}}, nullptr},
    };
    const std::string path = folder + "kolva.data";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string file = playedProfile();
        for (const Edit& e : c.edits) {
            if (e.width == 4)
                writeLE32(reinterpret_cast<uint8_t*>(&file[size_t(e.offset)]), e.value);
            else
                file[size_t(e.offset)] = static_cast<char>(e.value);
        }
        std::remove((path + ".bad").c_str());
        writeDisk(path, file);
        ge2d::test::LogCapture log;
        ::testing::internal::CaptureStderr();
        data->LoadAll();
        const std::string told = ::testing::internal::GetCapturedStderr();
        const uint8_t* block = data->GetProfileBlock();
        // Every other byte is the file's.
        std::string mended = file;
        for (const Edit& e : c.expect) {
            SCOPED_TRACE(e.offset);
            const int32_t read =
                e.width == 4 ? readLE32(block + e.offset) : static_cast<int8_t>(block[e.offset]);
            EXPECT_EQ(read, e.width == 4 ? e.value : static_cast<int8_t>(e.value));
            for (int i = 0; i < e.width; ++i)
                mended[size_t(e.offset + i)] = static_cast<char>(block[e.offset + i]);
        }
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(block), 259), mended);
        if (!c.told) {
            EXPECT_EQ(told, "");
            EXPECT_EQ(readDisk(path), file) << "a sound profile was changed";
            EXPECT_FALSE(fileExists(path + ".bad"));
            continue;
        }
        EXPECT_EQ(std::count(told.begin(), told.end(), '\n'), 1) << told;
        const std::string what =
            c.fields == 1 ? std::string("out of reach: ") + c.told + "; it is set back, the rest kept"
                          : std::to_string(c.fields) + " values out of reach, the first: " + c.told +
                                "; they are set back, the rest kept";
        EXPECT_NE(told.find("\"" + path + "\" is damaged (" + what + "); kept as \"" + path + ".bad\""),
                  std::string::npos)
            << told;
        EXPECT_EQ(log.count("GAMEDATA: \"" + path + "\" is damaged"), 1u);
        EXPECT_EQ(readDisk(path + ".bad"), file) << "the damaged file kept whole";
        EXPECT_EQ(readDisk(path), mended) << "the mended profile not saved";
        EXPECT_EQ(entryAt(path).st_mode & 07777, 0600u) << "the mend is the player's alone, as a save is";
        ::testing::internal::CaptureStderr();
        data->LoadAll();
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << "told again";
    }
}

// Random bytes in a profile's place: most of their fields out of reach, they are no profile
// at all. Told once with the count, kept aside whole, and play starts from the start values,
// every byte of them, on the disk too (a mend of each field would keep the in-range ones:
// this seed's level 1, coins, tickets and tip among them).
TEST_F(GameDataTest, RandomBytesForAProfileAreToldOnceAndPlayStartsNew) {
    std::string file(259, '\0');
    uint32_t seed = 12345;
    for (char& b : file) {
        seed = seed * 1103515245u + 12345u;
        b = static_cast<char>(seed >> 16);
    }
    const std::string path = folder + "kolva.data";
    writeDisk(path, file);
    ::testing::internal::CaptureStderr();
    data->LoadAll();
    const std::string told = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(told.begin(), told.end(), '\n'), 1) << told;
    EXPECT_NE(told.find("\"" + path + "\" is damaged (208 of its 217 values out of reach: no profile; play " +
                        "starts from a new one); kept as \"" + path + ".bad\""),
              std::string::npos)
        << told;
    EXPECT_EQ(readDisk(path + ".bad"), file);
    std::string start(259, '\0');
    start[size_t(profile::kLevelStateBase + 1)] = 1;
    start[profile::kTickets] = 5;
    start[profile::kTicketCap] = 5;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(data->GetProfileBlock()), 259), start);
    EXPECT_EQ(readDisk(path), start);
}

// Where a mend ends and noise begins: a profile is noise only when more than half of the
// fields judged are out of reach. A played profile (levels 1 to 9 won, 5,000 coins) with 80,
// or with as many as 108, of its 217 fields out of reach is mended field by field, keeping its
// levels and coins; with 109 it is no profile, and play starts from a new one. Its first 100
// bytes, an older profile's, hold 92 fields: 46 out of reach, exactly half, is still a mend.
TEST_F(GameDataTest, AProfileIsNoiseOnlyWhenMoreThanHalfItsFieldsAreOutOfReach) {
    const struct {
        size_t size;
        int judged, outOfReach;
        bool noise;
    } cases[] = {{259, 217, 80, false},
                 {259, 217, 108, false},
                 {259, 217, 109, true},
                 {100, 92, 46, false},
                 {100, 92, 47, true}};
    const std::string path = folder + "kolva.data";
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.outOfReach) + " of " + std::to_string(c.judged));
        // Locked levels from 12 on set to a state no level has: each mends back to locked
        // alone, opening none after it.
        std::string file = playedProfile().substr(0, c.size);
        for (int i = 0; i < c.outOfReach; ++i) file[size_t(profile::kLevelStateBase + 12 + i)] = 7;
        uint8_t block[259] = {};
        std::copy(file.begin(), file.end(), block);
        const ProfileMend mend = MendProfile(block, file.size());
        ASSERT_EQ(mend.judged, c.judged);
        ASSERT_EQ(mend.fields, c.outOfReach);
        EXPECT_EQ(mend.noise, c.noise);

        std::remove((path + ".bad").c_str());
        writeDisk(path, file);
        ::testing::internal::CaptureStderr();
        data->LoadAll();
        const std::string told = ::testing::internal::GetCapturedStderr();
        const std::string what =
            c.noise
                ? std::to_string(c.outOfReach) + " of its " + std::to_string(c.judged) +
                      " values out of reach: no profile; play starts "
                      "from a new one"
                : std::to_string(c.outOfReach) +
                      " values out of reach, the first: level 12 state 7; they are set back, the rest kept";
        EXPECT_NE(told.find("\"" + path + "\" is damaged (" + what + "); kept as"), std::string::npos)
            << told;
        EXPECT_EQ(data->GetCoins(), c.noise || c.size <= size_t(profile::kCoins) ? 0 : 5000);
        EXPECT_EQ(data->GetLevelState(8), c.noise ? 0 : 4);
        EXPECT_EQ(data->GetLevelState(12), 0);
        EXPECT_EQ(readDisk(path + ".bad"), file);
    }
}

// A profile longer than the layout is a newer version's: its first 259 bytes are played, and
// the whole file is kept under its copy name as it loads, before any save writes this
// version's 259 bytes over it, and said once. A first part out of reach is mended as any
// profile's, the copy kept by the mend, and said in the one line that says both. No more of it
// is read than the layout and one byte, so a sparse gigabyte is no more than 439 bytes.
TEST_F(GameDataTest, LongerProfilesAreKeptWholeBeforeASaveAndTheirFirstBytesPlayed) {
    std::string tail;
    for (int i = 0; i < 180; ++i) tail += static_cast<char>(i * 7 + 1);
    std::string cap61 = playedProfile();
    cap61[profile::kTicketCap] = 61;
    const struct {
        const char* what;
        std::string head;  // the first 259 bytes, then the tail, then a hole up to `size`
        size_t size;
        const char* mend;  // what the damaged line says, or null
    } cases[] = {
        {"a newer version's 439 bytes", playedProfile(), 439, nullptr},
        {"a sparse gigabyte", playedProfile(), size_t(1) << 30, nullptr},
        {"439 bytes with a ticket cap out of reach", cap61, 439,
         "out of reach: ticket cap 61; it is set back, the rest kept"},
    };
    const std::string path = folder + "kolva.data";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeDisk(path, c.head + tail);
        ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(c.size)), 0);
        const struct stat file = entryAt(path);
        ::testing::internal::CaptureStderr();
        data->LoadAll();
        std::string expected = toldLonger(path, c.size);
        if (c.mend) {
            const std::string longer = "holds " + std::to_string(c.size) +
                                       " bytes, more than the 259 of this version's profile (a newer "
                                       "version's?); its first 259 are played";
            expected = std::string(program_invocation_short_name) + ": \"" + path + "\" is damaged (" +
                       longer + "; " + c.mend + "); kept as \"" + path + ".bad\"\n";
        }
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), expected);
        const std::string block(reinterpret_cast<const char*>(data->GetProfileBlock()), 259);
        EXPECT_EQ(block, playedProfile()) << "not its first bytes, mended";
        // Kept as it loads: the very file under its copy name, and one copy only.
        const struct stat kept = entryAt(path + ".bad");
        EXPECT_EQ(kept.st_ino, file.st_ino) << "no copy kept at load";
        EXPECT_EQ(static_cast<size_t>(kept.st_size), c.size);
        EXPECT_FALSE(fileExists(path + ".bad.2"));
        if (c.mend)
            EXPECT_EQ(readDisk(path), block) << "the mend not saved";
        else
            EXPECT_EQ(entryAt(path).st_ino, file.st_ino) << "a sound longer file changed by a load";

        ASSERT_TRUE(data->SaveProfile());
        EXPECT_EQ(readDisk(path), block);
        EXPECT_EQ(headOf(path + ".bad", 439), c.head + tail) << "the kept copy changed";
        EXPECT_EQ(static_cast<size_t>(entryAt(path + ".bad").st_size), c.size);
        // What this version saved is read again without a word.
        ::testing::internal::CaptureStderr();
        data->LoadAll();
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
        EXPECT_FALSE(fileExists(path + ".bad.2"));
        std::remove((path + ".bad").c_str());
    }
}

// Every profile the game saves passes the check untouched: a long walk through the rules that
// change it, as the screens and the program call them (runs of any map, locked ones too, as a
// map asked for at start-up plays; tickets across the clock; coins; scores; tips and flags),
// each followed by the save that persists it.
TEST_F(GameDataTest, EveryProfileTheRulesSavePassesTheCheckUntouched) {
    data->LoadAll();
    uint32_t seed = 7;
    const auto next = [&seed](int n) {
        seed = seed * 1103515245u + 12345u;
        return static_cast<int>((seed >> 8) % static_cast<uint32_t>(n));
    };
    std::string done;  // the rules walked, for the message
    for (int i = 0; i < 3000; ++i) {
        const int rule = next(9);
        done += std::to_string(rule) + " ";
        switch (rule) {
            case 0: {  // a run of any level ends: lives left or none, any stars
                data->SetCurrentMapId(1 + next(30));
                data->ResetRun();
                PassStage_s& run = data->GetRunState();
                run.lives = next(21);
                run.thresholds[0] = next(20);
                run.thresholds[1] = run.thresholds[0] + next(5);
                run.thresholds[2] = run.thresholds[1] + next(5);
                run.runCoins = next(5000);
                data->SaveLevelResult();
                break;
            }
            case 1:
                data->SetCurrentMapId(next(2) ? 1 + next(30) : 10000 + next(7));
                data->UseTicket();
                break;
            case 2:
                now += next(4) ? next(2000) : -next(5000);
                data->UpdateTicketTimer();
                break;
            case 3:
                data->AddTickets(next(13));
                break;
            case 4:
                data->AddCoins(next(100000));
                break;
            case 5:
                if (data->GetCoins() >= 300) data->SpendCoins(300);
                break;
            case 6:
                data->SetBestScore(next(100000));
                data->CountUnratedDailyRun();
                break;
            case 7:
                data->TakeUpgradeTip1();
                data->TakeUpgradeTip2();
                data->ClearUnlockTip();
                break;
            default:
                data->SetSoundOn(next(2) == 0);
                if (next(10) == 0) data->SetRated();
                data->SetTicketTime(now);
                break;
        }
        ASSERT_TRUE(data->SaveProfile());
        uint8_t block[259];
        std::copy(data->GetProfileBlock(), data->GetProfileBlock() + 259, block);
        const ProfileMend mend = MendProfile(block, 259);
        ASSERT_EQ(mend.fields, 0) << mend.first << " after the rules " << done;
    }
    EXPECT_GE(data->GetOpenLevelCount(), 8) << "the walk never opened the daily map: " << done;
    ::testing::internal::CaptureStderr();
    data->LoadAll();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

RunSnapshot sampleSnapshot(int mapId, int monsters, int towers) {
    RunSnapshot s;
    s.mapId = mapId;
    s.countdown = 3;
    s.spawned = 1;
    s.startCell = 9;
    s.endCell = 71;
    s.run.waveIndex = 2;
    for (int i = 0; i < monsters; ++i) s.monsters.push_back({100 + i, i % 9, 39 + i, 117});
    for (int i = 0; i < towers; ++i) s.towers.push_back({1 + i % 3, 1 + i, 20 + i});
    return s;
}

TEST(SaveFiles, SnapshotLayoutAndOffsets) {
    RunSnapshot s = sampleSnapshot(12, 3, 4);
    s.run.lives = 17;
    s.run.bonusTaken[99] = 2;
    s.run.stockKind1 = 5;
    s.run.stockKind2 = 6;
    s.run.stockKind3 = -1;
    const std::vector<uint8_t> bytes = encodeRunSnapshot(s);
    ASSERT_EQ(bytes.size(), 264u);  // 168 + 3 * 16 + 4 * 12
    EXPECT_EQ(readLE32(&bytes[0]), 12);
    EXPECT_EQ(readLE32(&bytes[4]), 3);
    EXPECT_EQ(readLE32(&bytes[20 + 4]), 17);  // run state from offset 20
    // The tower stocks, kind 3 first.
    EXPECT_EQ(readLE32(&bytes[20 + 28]), -1);
    EXPECT_EQ(readLE32(&bytes[20 + 32]), 6);
    EXPECT_EQ(readLE32(&bytes[20 + 36]), 5);
    EXPECT_EQ(bytes[20 + 40 + 99], 2);
    EXPECT_EQ(readLE32(&bytes[160]), 3);
    EXPECT_EQ(readLE32(&bytes[164]), 100);  // first monster record
    EXPECT_EQ(readLE32(&bytes[164 + 16 + 8]), 40);
    EXPECT_EQ(readLE32(&bytes[212]), 4);  // tower count
    EXPECT_EQ(readLE32(&bytes[216]), 1);  // first tower: kind, level, cell
    EXPECT_EQ(readLE32(&bytes[220]), 1);
    EXPECT_EQ(readLE32(&bytes[224]), 20);
    EXPECT_EQ(runSnapshotSize(0, 0), 168u);

    RunSnapshot back;
    ASSERT_TRUE(decodeRunSnapshot(bytes.data(), bytes.size(), 7, back));
    EXPECT_EQ(back.run.lives, 17);
    EXPECT_EQ(back.run.stockKind2, 6);
    EXPECT_EQ(back.run.stockKind1, 5);
    EXPECT_EQ(encodeRunSnapshot(back), bytes);
}

TEST(SaveFiles, DamagedSnapshotsAreRefused) {
    const std::vector<uint8_t> good = encodeRunSnapshot(sampleSnapshot(12, 2, 2));
    const struct {
        const char* name;
        size_t offset;  // where a 32-bit value is written; SIZE_MAX: truncate to `value` bytes
        int32_t value;
    } cases[] = {
        {"truncated", SIZE_MAX, 200},
        {"too long", SIZE_MAX, 300},
        {"fixed part cut", SIZE_MAX, 100},
        {"monster count beyond the data", 160, 3},
        {"negative monster count", 160, -1},
        {"huge monster count", 160, 0x7fffffff},
        {"tower count beyond the data", 164 + 32, 5},
        {"map id 0", 0, 0},
        {"map id 201", 0, 201},
        {"daily map beyond the count", 0, 10007},
        {"start cell 81", 12, 81},
        {"end cell -1", 16, -1},
        {"start equals end", 16, 9},
        {"wave running before any wave", 4, 0},
        {"monster type 9", 164 + 4, 9},
        {"monster type -1", 164 + 16 + 4, -1},
        {"tower kind 4", 200, 4},
        {"tower kind 0", 200, 0},
        {"tower level 10", 204, 10},
        {"tower cell 81", 208, 81},
        {"two towers on a cell", 208 + 12, 20},
        {"tower on the start", 208, 9},
        // Values the rules count on from: LoseLife, NextWave and AddRunCoins overflowed.
        {"lives INT_MIN", 24, INT32_MIN},
        {"lives beyond any map", 24, 1001},
        {"wave index INT_MAX", 20, INT32_MAX},
        {"run coins INT_MAX", 28, INT32_MAX},
        {"negative run coins", 28, -1},
        {"relives 3", 32, 3},
        {"threshold -1", 36, -1},
        {"stock -2", 48, -2},
        {"stock INT_MAX", 56, INT32_MAX},
        {"countdown INT_MAX", 4, INT32_MAX},
        {"spawned INT_MAX", 8, INT32_MAX},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> bytes = good;
        if (c.offset == SIZE_MAX) {
            bytes.resize(static_cast<size_t>(c.value), 0);
        } else {
            writeLE32(&bytes[c.offset], c.value);
        }
        if (c.offset == 4) writeLE32(&bytes[20], 0);  // wave index 0 with the countdown at 0
        RunSnapshot out;
        std::string why;
        EXPECT_FALSE(decodeRunSnapshot(bytes.data(), bytes.size(), 7, out, &why)) << c.name;
        EXPECT_FALSE(why.empty()) << c.name;
    }
    RunSnapshot out;
    EXPECT_TRUE(decodeRunSnapshot(good.data(), good.size(), 7, out));
    // Beside "wave running before any wave": the first break skipped in the frame the run was
    // saved, none sent yet, is a run the game writes.
    RunSnapshot skipped = sampleSnapshot(12, 0, 2);
    skipped.countdown = 0, skipped.spawned = 0, skipped.run.waveIndex = 0;
    const std::vector<uint8_t> skippedBytes = encodeRunSnapshot(skipped);
    std::string why;
    EXPECT_TRUE(decodeRunSnapshot(skippedBytes.data(), skippedBytes.size(), 7, out, &why)) << why;
    int32_t id = 0;
    EXPECT_FALSE(peekSnapshotMapId(good.data(), 3, id));
}

// The most of a run's file that is read is the largest run the reader takes: the most
// monsters, a tower on every cell but the start and the end. A run of that size is read whole
// and resumed; one byte more is no run of ours, kept aside as longer than that, and so is a run
// of one monster more.
TEST_F(GameDataTest, TheLargestRunIsReadWholeAndALongerFileIsKeptAside) {
    RunSnapshot largest = sampleSnapshot(12, gamedefaults::kMaxSnapshotMonsters, 0);
    for (int cell = 0; cell < gamedefaults::kCells; ++cell) {
        if (cell != largest.startCell && cell != largest.endCell)
            largest.towers.push_back({1 + cell % 3, 1 + cell % 9, cell});
    }
    const std::vector<uint8_t> bytes = encodeRunSnapshot(largest);
    ASSERT_EQ(bytes.size(), snapshot::kMostBytes) << "the bound is not the largest run";
    RunSnapshot more = largest;
    more.monsters.push_back({1, 0, 0, 0});
    const std::vector<uint8_t> oneMonsterMore = encodeRunSnapshot(more);
    RunSnapshot out;
    std::string why;
    EXPECT_FALSE(decodeRunSnapshot(oneMonsterMore.data(), oneMonsterMore.size(), 7, out, &why));
    EXPECT_EQ(why, "monster count out of range");

    data->LoadAll();
    FakeStage stage;
    data->SetCurrentStage(nullptr, &stage);
    const std::string path = data->GetSnapshotPath();
    writeDisk(path, std::string(bytes.begin(), bytes.end()));
    ASSERT_TRUE(data->HasRunSnapshot());
    ASSERT_TRUE(data->LoadRunSnapshot());
    EXPECT_EQ(stage.restored.monsters.size(), size_t(gamedefaults::kMaxSnapshotMonsters));
    EXPECT_EQ(stage.restored.towers.size(), size_t(gamedefaults::kCells - 2));

    const std::string longer = std::string(bytes.begin(), bytes.end()) + '\0';
    writeDisk(path, longer);
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(data->HasRunSnapshot());
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              std::string(program_invocation_short_name) + ": \"" + path + "\" is damaged (longer than the " +
                  std::to_string(snapshot::kMostBytes) +
                  " bytes of the largest run; the saved run is not resumed); kept as \"" + path + ".bad\"\n");
    EXPECT_EQ(readDisk(path + ".bad"), longer);
    EXPECT_FALSE(fileExists(path));
}

TEST_F(GameDataTest, SnapshotWriteAndRestoreRoundTrip) {
    data->LoadAll();
    data->SetCurrentMapId(12);
    data->ResetRun();
    data->GetRunState().lives = 13;
    data->GetRunState().waveIndex = 6;
    data->AddStock(3, 2, 44);
    FakeStage stage;
    stage.monsters = {{50, 3, 117, 39}, {80, 8, 39, 195}};
    stage.towers = {{1, 2, 10}, {3, 9, 11}, {2, 1, 12}};
    data->SetCurrentStage(nullptr, &stage);
    data->SaveRunSnapshot();
    const std::string file = readDisk(data->GetSnapshotPath());
    EXPECT_EQ(file.size(), 168u + 2 * 16 + 3 * 12);

    data->ResetRun();
    data->SetCurrentMapId(1);
    ASSERT_TRUE(data->HasRunSnapshot());
    EXPECT_EQ(data->GetCurrentMapId(), 12);
    ASSERT_TRUE(data->LoadRunSnapshot());
    EXPECT_EQ(stage.restores, 1);
    EXPECT_EQ(data->GetRunState().lives, 13);
    EXPECT_EQ(data->GetRunState().waveIndex, 6);
    EXPECT_TRUE(data->IsCellBonusTaken(44));
    EXPECT_EQ(stage.restored.countdown, 4);
    EXPECT_EQ(stage.restored.endCell, 71);
    ASSERT_EQ(stage.restored.monsters.size(), 2u);
    EXPECT_EQ(stage.restored.monsters[1].type, 8);
    ASSERT_EQ(stage.restored.towers.size(), 3u);
    EXPECT_EQ(stage.restored.towers[1].level, 9);
    EXPECT_TRUE(fileExists(data->GetSnapshotPath()));  // a resumed run keeps its file

    data->RemoveRunSnapshot();
    EXPECT_FALSE(data->HasRunSnapshot());
    EXPECT_FALSE(data->LoadRunSnapshot());
}

TEST_F(GameDataTest, NothingToSaveRemovesTheSnapshot) {
    data->LoadAll();
    data->SetCurrentMapId(12);
    FakeStage stage;
    data->SetCurrentStage(nullptr, &stage);
    data->SaveRunSnapshot();
    ASSERT_TRUE(fileExists(data->GetSnapshotPath()));
    stage.canSave = false;  // a guide runs the stage, or no tower was built yet
    data->SaveRunSnapshot();
    EXPECT_FALSE(fileExists(data->GetSnapshotPath()));
    data->SaveRunSnapshot();
    data->SetCurrentStage(nullptr, nullptr);
    data->SaveRunSnapshot();
    EXPECT_FALSE(fileExists(data->GetSnapshotPath()));
}

// A saved run is this run's to replace or remove only once it has read it: one the start's
// probe has not met yet (the program sent to the background while the logo fades, a bare
// stage's run) stays as it is, to be resumed; once probed, the run goes on as ever.
TEST_F(GameDataTest, ASavedRunThisRunHasNotReadIsNeitherReplacedNorRemoved) {
    const std::vector<uint8_t> bytes = encodeRunSnapshot(sampleSnapshot(7, 2, 2));
    const std::string saved(bytes.begin(), bytes.end());
    data->LoadAll();
    writeDisk(data->GetSnapshotPath(), saved);
    FakeStage stage;
    stage.canSave = false;
    data->SetCurrentStage(nullptr, &stage);
    data->SaveRunSnapshot();  // nothing to save: would remove it
    data->RemoveRunSnapshot();
    EXPECT_EQ(readDisk(data->GetSnapshotPath()), saved) << "removed unread";
    stage.canSave = true;
    data->SetCurrentMapId(12);
    {
        const ge2d::test::LogCapture capture;
        data->SaveRunSnapshot();
        EXPECT_EQ(ge2d::test::LogCapture::count("GAMEDATA: \"" + data->GetSnapshotPath() +
                                                "\" has not been read by this run; it stays as it is"),
                  1u);
    }
    EXPECT_EQ(readDisk(data->GetSnapshotPath()), saved) << "replaced unread";

    ASSERT_TRUE(data->HasRunSnapshot());
    EXPECT_EQ(data->GetCurrentMapId(), 7);
    data->SaveRunSnapshot();
    EXPECT_NE(readDisk(data->GetSnapshotPath()), saved) << "the run read is not saved over";
    // Loaded anew, it is a start that has read nothing yet.
    data->LoadAll();
    data->RemoveRunSnapshot();
    EXPECT_TRUE(fileExists(data->GetSnapshotPath())) << "removed before the start read it";
    ASSERT_TRUE(data->HasRunSnapshot());
    stage.canSave = false;
    data->SaveRunSnapshot();
    EXPECT_FALSE(fileExists(data->GetSnapshotPath()));
}

// A run is saved again only when it changed since this run read or last wrote it: an idle copy
// of the game that resumed a run leaves whatever another copy saved at the name since, or
// nothing where that copy ended the run, and still knows its own, so a change is saved. A run
// that read none saves each change.
TEST_F(GameDataTest, ARunIsSavedAgainOnlyWhenItChanged) {
    const std::vector<uint8_t> bytes = encodeRunSnapshot(sampleSnapshot(12, 1, 3));
    const std::string others(bytes.begin(), bytes.end());
    FakeStage stage;
    stage.towers = {{1, 2, 10}};
    data->SetCurrentStage(nullptr, &stage);
    data->LoadAll();
    const std::string name = data->GetSnapshotPath();
    data->SetCurrentMapId(12);
    data->ResetRun();
    for (const int lives : {3, 5}) {
        data->GetRunState().lives = lives;
        data->SaveRunSnapshot();
    }
    const auto livesSaved = [&] {
        restart();
        data->SetCurrentStage(nullptr, &stage);
        data->LoadAll();
        data->SetCurrentMapId(1);
        EXPECT_TRUE(data->HasRunSnapshot());
        EXPECT_TRUE(data->LoadRunSnapshot());
        return data->GetRunState().lives;
    };
    EXPECT_EQ(livesSaved(), 5) << "the later save was skipped";

    // Resumed, unchanged: another copy saves its run, then ends it.
    for (const bool ended : {false, true}) {
        SCOPED_TRACE(ended ? "the other copy ended it" : "the other copy saved its own");
        if (ended) {
            ASSERT_EQ(::unlink(name.c_str()), 0);
        } else {
            std::string why;
            ASSERT_TRUE(ge2d::files::writeFileAtomically(name, others, "TEST", 0600, &why)) << why;
        }
        data->SaveRunSnapshot();
        if (ended) {
            EXPECT_FALSE(fileExists(name)) << "saved where the other copy ended its run";
        } else {
            EXPECT_EQ(readDisk(name), others) << "saved over the other copy's newer run";
        }
    }
    // Changed, it is saved; then unchanged since that save, it is not saved again.
    data->GetRunState().lives = 6;
    data->SaveRunSnapshot();
    EXPECT_TRUE(fileExists(name)) << "a change was not saved";
    std::string why;
    ASSERT_TRUE(ge2d::files::writeFileAtomically(name, others, "TEST", 0600, &why)) << why;
    data->SaveRunSnapshot();
    EXPECT_EQ(readDisk(name), others) << "saved again unchanged since its last save";
}

// A run that has not read the saved run asks of the file where the player's name leads when it
// saves, not of the one its start found there: a saved run it never read stays, and where
// nothing is, its run is saved.
TEST_F(GameDataTest, ARunThatReadNoSavedRunAsksWhereItsNameLeadsWhenItSaves) {
    const std::vector<uint8_t> bytes = encodeRunSnapshot(sampleSnapshot(12, 1, 3));
    const std::vector<uint8_t> anotherBytes = encodeRunSnapshot(sampleSnapshot(7, 2, 2));
    const std::string found(bytes.begin(), bytes.end()), another(anotherBytes.begin(), anotherBytes.end());
    const struct {
        const char* what;
        bool movedToAnother;  // else the link removed, the file it led to kept
    } rows[] = {{"the link moved to another saved run, the one found removed", true},
                {"the link removed, the file found kept", false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        folder = ge2d::test::scratchDir() + (row.movedToAnother ? "moved/" : "removed/");
        ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
        ASSERT_EQ(::mkdir((folder + "synced").c_str(), 0700), 0);
        const std::string name = folder + "kolva4.data", first = folder + "synced/first",
                          second = folder + "synced/second";
        writeDisk(first, found);
        writeDisk(second, another);
        ASSERT_EQ(::symlink(first.c_str(), name.c_str()), 0);
        restart();
        FakeStage stage;
        data->SetCurrentStage(nullptr, &stage);
        data->LoadAll();
        ASSERT_EQ(::unlink(name.c_str()), 0);
        if (row.movedToAnother) {
            ASSERT_EQ(::unlink(first.c_str()), 0);
            ASSERT_EQ(::symlink(second.c_str(), name.c_str()), 0);
        }
        data->SetCurrentMapId(12);
        const ge2d::test::LogCapture log;
        data->SaveRunSnapshot();
        if (row.movedToAnother) {
            EXPECT_EQ(readDisk(second), another) << "saved over a run this run never read";
            EXPECT_EQ(
                log.count("GAMEDATA: \"" + second + "\" has not been read by this run; it stays as it is"),
                1u);
        } else {
            EXPECT_EQ(readDisk(first), found);
            struct stat st {};
            ASSERT_EQ(::lstat(name.c_str(), &st), 0) << "nothing saved at the name";
            EXPECT_TRUE(S_ISREG(st.st_mode));
        }
        data->SetCurrentStage(nullptr, nullptr);
    }
}

// Another copy of the game on the same home saves its run at the name while this one plays:
// this run removes the saved run only while the name holds the file it read or last wrote
// there, so the other's run stays, to be resumed, said once in the log however often this run
// comes back to its menu. A file of the same inode written anew is another's too: the inode of
// a removed file is soon given to a new one.
TEST_F(GameDataTest, ASavedRunIsRemovedOnlyWhileItsNameHoldsTheFileThisRunReadOrWrote) {
    const std::vector<uint8_t> ours = encodeRunSnapshot(sampleSnapshot(7, 2, 2));
    const std::vector<uint8_t> bytes = encodeRunSnapshot(sampleSnapshot(12, 1, 3));
    const std::string others(bytes.begin(), bytes.end());
    const std::string name = folder + "kolva4.data";
    const std::string target = folder + "synced/kolva4.data";
    ASSERT_EQ(::mkdir((folder + "synced").c_str(), 0700), 0);
    const auto saveOthers = [&](const std::string& at) {
        std::string why;
        ASSERT_TRUE(ge2d::files::writeFileAtomically(at, others, "TEST", 0600, &why)) << why;
    };
    const auto startFindingNone = [&](const std::string& at) {
        data->LoadAll();
        EXPECT_FALSE(data->HasRunSnapshot());
        saveOthers(at);
    };
    const auto startReadingOurs = [&](const std::string& at) {
        writeDisk(at, std::string(ours.begin(), ours.end()));
        data->LoadAll();
        ASSERT_TRUE(data->HasRunSnapshot());
        saveOthers(at);
    };
    const auto saveOursThenOthers = [&](const std::string& at) {
        data->LoadAll();
        EXPECT_FALSE(data->HasRunSnapshot());
        data->SetCurrentMapId(12);
        data->SaveRunSnapshot();
        saveOthers(at);
    };
    const auto readThenWrittenAnewInPlace = [&](const std::string& at) {
        writeDisk(at, std::string(ours.begin(), ours.end()));
        data->LoadAll();
        ASSERT_TRUE(data->HasRunSnapshot());
        const ge2d::files::FileId read = ge2d::files::fileIdAt(at);
        writeDisk(at, others);
        const struct timespec times[2] = {{1600000000, 0}, {1600000000, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, at.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
        ASSERT_EQ(ge2d::files::fileIdAt(at), read);
    };
    const auto writtenAnewInPlace = [&](const std::string& at) {
        data->LoadAll();
        data->SetCurrentMapId(12);
        data->SaveRunSnapshot();
        const ge2d::files::FileId saved = ge2d::files::fileIdAt(at);
        writeDisk(at, others);
        const struct timespec times[2] = {{1600000000, 0}, {1600000000, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, at.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
        ASSERT_EQ(ge2d::files::fileIdAt(at), saved);
    };
    const struct {
        const char* what;
        std::function<void(const std::string& at)> play;
        bool linked;
    } cases[] = {
        {"a start that found none", startFindingNone, false},
        {"a run read at the start", startReadingOurs, false},
        {"a run this run saved", saveOursThenOthers, false},
        {"a run this run saved, its inode written anew", writtenAnewInPlace, false},
        {"a run read behind the player's link", startReadingOurs, true},
        {"a run read behind the player's link, its inode written anew", readThenWrittenAnewInPlace, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        GameData::DestroyInstance();
        restart();
        FakeStage stage;
        stage.canSave = false;
        data->SetCurrentStage(nullptr, &stage);
        if (c.linked) {
            ASSERT_EQ(::symlink("synced/kolva4.data", name.c_str()), 0);
        }
        const std::string at = c.linked ? target : name;
        {
            const ge2d::test::LogCapture capture;
            stage.canSave = true;
            ASSERT_NO_FATAL_FAILURE(c.play(at));
            stage.canSave = false;
            data->SaveRunSnapshot();  // no run in play: the saved run would go
            data->RemoveRunSnapshot();
            data->RemoveRunSnapshot();
            EXPECT_EQ(readDisk(at), others) << "another's saved run removed";
            if (c.linked) {
                EXPECT_TRUE(S_ISLNK(entryAt(name).st_mode)) << "the player's link removed";
            }
            EXPECT_EQ(ge2d::test::LogCapture::count(
                          "GAMEDATA: \"" + at +
                          "\" is not the saved run this run read or wrote; it stays as it is"),
                      1u);
        }
        data->SetCurrentStage(nullptr, nullptr);
        // The next start resumes it, and removes it once it is over.
        GameData::DestroyInstance();
        restart();
        data->SetCurrentStage(nullptr, &stage);
        data->LoadAll();
        ASSERT_TRUE(data->HasRunSnapshot());
        EXPECT_EQ(data->GetCurrentMapId(), 12);
        data->RemoveRunSnapshot();
        EXPECT_FALSE(fileExists(at));
        EXPECT_NE(::access(name.c_str(), F_OK), 0);
        std::remove(name.c_str());
        data->SetCurrentStage(nullptr, nullptr);
    }
}

TEST_F(GameDataTest, DailySnapshotOfAnotherDayIsDiscarded) {
    day = 3;  // today: 10002
    data->LoadAll();
    for (int mapId : {10002, 10001, 7}) {
        const std::vector<uint8_t> bytes = encodeRunSnapshot(sampleSnapshot(mapId, 1, 1));
        writeDisk(data->GetSnapshotPath(), std::string(bytes.begin(), bytes.end()));
        data->SetCurrentMapId(1);
        const bool resumable = mapId != 10001;
        EXPECT_EQ(data->HasRunSnapshot(), resumable) << mapId;
        EXPECT_EQ(fileExists(data->GetSnapshotPath()), resumable) << mapId;
        EXPECT_EQ(data->GetCurrentMapId(), resumable ? mapId : 1) << mapId;
    }
}

// A damaged save no copy of which can be kept (every numbered name taken) stays the player's:
// told so, and nothing of the run writes over it or removes it; so does a newer version's
// longer profile. The profile's saves answer false and the player is told once, as of any
// save that fails, and no other line follows the one that told it: a saved run probed, then
// loaded, is told of once.
TEST_F(GameDataTest, ADamagedSaveThatCannotBeKeptAsideIsNeverWrittenOver) {
    files["english.csv"] += "save_failed|Not saved\n";
    const std::string cap61 = [] {
        std::string b = playedProfile();
        b[profile::kTicketCap] = 61;
        return b;
    }();
    const struct {
        const char* what;
        const char* name;
        std::string bytes;
        const char* state;
    } cases[] = {
        {"a profile to mend", "kolva.data", cap61,
         "is damaged (out of reach: ticket cap 61; it is set back, the rest kept)"},
        {"an empty profile", "kolva.data", "", "is damaged (empty; play starts from a new profile)"},
        {"a newer version's longer profile", "kolva.data", playedProfile() + std::string(180, 'n'),
         "holds 439 bytes, more than the 259 of this version's profile (a newer version's?); its first "
         "259 are played"},
        // One line for the one copy that would keep both.
        {"a longer profile to mend", "kolva.data", cap61 + std::string(180, 'n'),
         "is damaged (holds 439 bytes, more than the 259 of this version's profile (a newer version's?); its "
         "first 259 are played; out of reach: ticket cap 61; it is set back, the rest kept)"},
        {"a run cut short", "kolva4.data", "not a run",
         "is damaged (shorter than its fixed part; the saved run is not resumed)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = folder + c.name;
        writeDisk(path + ".bad", "an older copy");
        for (int n = 2; n <= ge2d::files::kMaxDamagedCopies; ++n)
            writeDisk(path + ".bad." + std::to_string(n), "");
        writeDisk(path, c.bytes);
        GameData::DestroyInstance();
        boxes.clear();
        data = GameData::CreateInstance(newRun());
        data->SetServices(services());
        FakeStage stage;
        data->SetCurrentStage(nullptr, &stage);
        EXPECT_EQ(loadAndTryEverySave(data, stage, std::string(c.name) == "kolva.data"),
                  std::string(program_invocation_short_name) + ": \"" + path + "\" " + c.state +
                      " and cannot be kept aside (File exists); it stays as it is: saves will not be kept\n");
        EXPECT_EQ(readDisk(path), c.bytes) << "written over";
        EXPECT_EQ(boxes.size(), 1u) << "a save that is not kept is told once";
        EXPECT_EQ(readDisk(path + ".bad"), "an older copy");
        for (int n = 2; n <= ge2d::files::kMaxDamagedCopies; ++n)
            std::remove((path + ".bad." + std::to_string(n)).c_str());
        std::remove((path + ".bad").c_str());
        std::remove(path.c_str());
    }
}

// A save the player's permissions (or a failing disk) keep from the program is no damaged
// file: it was kept aside and said to be "damaged (cannot be read (Permission denied))". It is
// left as it is and said once, as the game centre's journal says it; it is not read again,
// nothing of the run writes over it or removes it, and a save that would have is told once, as
// any save that fails.
TEST_F(GameDataTest, ASaveTheProgramCannotReadIsLeftAsItIsAndSaidSo) {
    files["english.csv"] += "save_failed|Not saved\n";
    const std::vector<uint8_t> run = encodeRunSnapshot(sampleSnapshot(12, 2, 1));
    const struct {
        const char* name;
        std::string bytes;
        const char* consequence;
    } cases[] = {
        {"kolva.data", playedProfile(), "play starts from a new profile, which is not saved"},
        {"kolva4.data", std::string(run.begin(), run.end()),
         "the saved run is not resumed, and no run is saved"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder + c.name;
        writeDisk(path, c.bytes);
        const struct stat before = entryAt(path);
        int reads = 0;
        GameDataServices unreadable = services();
        unreadable.readSave = [&path, &reads](const std::string& at, size_t most, std::string* bytes) {
            if (at == path) {
                ++reads;
                bytes->clear();
                return ge2d::files::FileRead{ge2d::files::ReadEnd::Failed, EACCES};
            }
            std::vector<unsigned char> read;
            const ge2d::files::FileRead end = ge2d::files::readFileBounded(at, most, &read);
            bytes->assign(read.begin(), read.end());
            return end;
        };
        GameData::DestroyInstance();
        ge2d::resetTold();
        boxes.clear();
        data = GameData::CreateInstance(newRun());
        data->SetServices(unreadable);
        FakeStage stage;
        data->SetCurrentStage(nullptr, &stage);
        data->SetCurrentMapId(12);
        const bool profile = std::string(c.name) == "kolva.data";
        EXPECT_EQ(loadAndTryEverySave(data, stage, profile),
                  std::string(program_invocation_short_name) + ": \"" + path +
                      "\" cannot be read (Permission denied); it is left as it is: " + c.consequence + "\n");
        EXPECT_EQ(reads, 1) << "read again after it was found unreadable";
        EXPECT_EQ(readDisk(path), c.bytes) << "written over";
        const struct stat after = entryAt(path);
        EXPECT_TRUE(after.st_ino == before.st_ino && after.st_dev == before.st_dev) << "replaced";
        EXPECT_FALSE(fileExists(path + ".bad")) << "kept aside as damaged";
        EXPECT_EQ(boxes.size(), 1u) << "a save that is not kept is told once";
        if (profile) {
            EXPECT_EQ(data->GetLevelState(0), 1) << "not played from a new profile";
        }
        std::remove(path.c_str());
        std::remove((folder + "kolva4.data").c_str());
    }
}

// A damaged save is the player's still: it is kept aside as "<name>.bad" (never deleted,
// never read as a new game or resumed), the player is told once on standard error, naming
// the file and what was wrong, and play goes on from the start values.
TEST_F(GameDataTest, DamagedSavesAreKeptAsideAndToldOnce) {
    std::vector<uint8_t> cut = encodeRunSnapshot(sampleSnapshot(12, 2, 1));
    cut.pop_back();
    std::vector<uint8_t> monster12 = encodeRunSnapshot(sampleSnapshot(12, 2, 1));
    writeLE32(&monster12[164 + 4], 12);
    enum Read { Load, Probe, Restore };  // LoadAll, HasRunSnapshot, LoadRunSnapshot
    // What is in the file's place: a file of the bytes, a folder, a named pipe without a writer
    // (a read that waits for one never ends), a link to an endless device.
    enum Made { File, Folder, Pipe, EndlessLink };
    struct Case {
        const char* what;
        const char* name;
        std::string bytes;
        Read read;
        std::string fault;  // in the line on standard error
        Made made = File;
    };
    const std::string notRegular = "(not a regular file; play starts from a new profile)";
    const std::string notRegularRun = "(not a regular file; the saved run is not resumed)";
    const Case cases[] = {
        {"an empty profile", "kolva.data", "", Load, "(empty; play starts from a new profile)"},
        {"a folder in the profile's place", "kolva.data", "", Load, notRegular, Folder},
        {"a named pipe in the profile's place", "kolva.data", "", Load, notRegular, Pipe},
        {"a link to /dev/zero in the profile's place", "kolva.data", "", Load, notRegular, EndlessLink},
        {"an empty run", "kolva4.data", "", Probe, "(empty; the saved run is not resumed)"},
        {"a run cut short", "kolva4.data", std::string(cut.begin(), cut.end()), Probe,
         "(length does not match its counts; the saved run is not resumed)"},
        {"a run of monster type 12", "kolva4.data", std::string(monster12.begin(), monster12.end()), Restore,
         "(monster type out of range; the saved run is not resumed)"},
        {"a named pipe in the run's place", "kolva4.data", "", Probe, notRegularRun, Pipe},
        {"a link to /dev/zero in the run's place", "kolva4.data", "", Restore, notRegularRun, EndlessLink},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = folder + c.name;
        std::remove((path + ".bad").c_str());
        switch (c.made) {
            case File:
                writeDisk(path, c.bytes);
                break;
            case Folder:
                ASSERT_EQ(::mkdir(path.c_str(), 0755), 0);
                break;
            case Pipe:
                ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
                break;
            case EndlessLink:
                ASSERT_EQ(::symlink("/dev/zero", path.c_str()), 0);
                break;
        }
        GameData::DestroyInstance();
        restart();
        FakeStage stage;
        data->SetCurrentStage(nullptr, &stage);
        data->SetCurrentMapId(12);
        ge2d::test::LogCapture log;
        ::testing::internal::CaptureStderr();
        data->LoadAll();
        if (c.read == Probe) {
            EXPECT_FALSE(data->HasRunSnapshot());
        }
        if (c.read == Restore) {
            EXPECT_FALSE(data->LoadRunSnapshot());
        }
        const std::string told = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(std::count(told.begin(), told.end(), '\n'), 1) << told;
        EXPECT_NE(told.find("\"" + path + "\" is damaged " + c.fault), std::string::npos) << told;
        EXPECT_NE(told.find("kept as \"" + path + ".bad\""), std::string::npos) << told;
        EXPECT_EQ(log.count("GAMEDATA: \"" + path + "\" is damaged"), 1u);
        EXPECT_EQ(entryAt(path).st_nlink, 0u) << "still at its name";
        // Kept as it was: the folder, the pipe, the link itself (never what it names).
        const struct stat kept = entryAt(path + ".bad");
        switch (c.made) {
            case File:
                EXPECT_EQ(readDisk(path + ".bad"), c.bytes) << "the damaged file kept whole";
                break;
            case Folder:
                EXPECT_TRUE(S_ISDIR(kept.st_mode));
                break;
            case Pipe:
                EXPECT_TRUE(S_ISFIFO(kept.st_mode));
                break;
            case EndlessLink: {
                const std::string to = "/dev/zero";
                char target[512] = {};
                EXPECT_TRUE(S_ISLNK(kept.st_mode));
                EXPECT_EQ(::readlink((path + ".bad").c_str(), target, sizeof target - 1), ssize_t(to.size()));
                EXPECT_EQ(std::string(target), to);
                break;
            }
        }
        EXPECT_EQ(data->GetLevelState(0), 1);
        EXPECT_EQ(data->GetTickets(), 5);
        EXPECT_EQ(data->GetCurrentMapId(), 12);
        EXPECT_EQ(stage.restores, 0);
        // Gone aside, it is neither read nor told again.
        ::testing::internal::CaptureStderr();
        data->LoadAll();
        EXPECT_FALSE(data->HasRunSnapshot());
        EXPECT_FALSE(data->LoadRunSnapshot());
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
        std::remove((path + ".bad").c_str());
    }

    // A sound run of another map than the one built is no damage: it is not restored into
    // the stage, and goes without a word to the player.
    const std::vector<uint8_t> other = encodeRunSnapshot(sampleSnapshot(11, 0, 0));
    writeDisk(data->GetSnapshotPath(), std::string(other.begin(), other.end()));
    FakeStage stage;
    data->SetCurrentStage(nullptr, &stage);
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(data->LoadRunSnapshot());
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(stage.restores, 0);
    EXPECT_FALSE(fileExists(data->GetSnapshotPath() + ".bad"));
}

// A run saved at its name `name` by one start, then moved to `target` ("synced/kolva4.data"
// beside it) behind a link by the player, and the game data started again (`start`).
void saveARunThenLinkIt(const std::function<void()>& start, const std::string& name,
                        const std::string& target) {
    start();
    GameData* data = GameData::GetInstance();
    data->SetCurrentMapId(12);
    data->ResetRun();
    data->SaveRunSnapshot();
    ASSERT_EQ(::rename(name.c_str(), target.c_str()), 0);
    ASSERT_EQ(::symlink("synced/kolva4.data", name.c_str()), 0);
    start();
}

}  // namespace

// A finished run behind the player's link leaves the link first, gone on the disk before the
// run's file goes: a stop between the two (here the file's removal refused) leaves no link to
// nothing, which the next start would take for a damaged run, only the finished run's file
// where the link led; a link that cannot be removed keeps its file too, a run the next start
// resumes whole. Anything but a regular file at the run's name is not the run: it stays.
TEST_F(GameDataTest, AFinishedRunLeavesNoLinkToNothingWhereverItStops) {
    const std::string name = folder + "kolva4.data";
    const std::string target = folder + "synced/kolva4.data";
    ASSERT_EQ(::mkdir((folder + "synced").c_str(), 0700), 0);
    FakeStage stage;
    const auto start = [&] {
        GameData::DestroyInstance();
        restart();
        data->SetCurrentStage(nullptr, &stage);
        data->LoadAll();
    };
    const struct {
        const char* refused;  // the removal that fails
        std::vector<std::string> steps;
        std::string notRemoved;
    } stops[] = {
        {"unlink kolva4.data", {"unlink kolva4.data"}, name},
        {"unlink synced/kolva4.data", {"unlink kolva4.data", "sync .", "unlink synced/kolva4.data"}, target},
    };
    for (const auto& stop : stops) {
        SCOPED_TRACE(stop.refused);
        const bool linkStays = stop.notRemoved == name;
        ASSERT_NO_FATAL_FAILURE(saveARunThenLinkIt(start, name, target));
        ASSERT_TRUE(data->HasRunSnapshot());
        {
            ge2d::test::SystemCallTrace trace(folder);
            trace.failAt(stop.refused, EIO);
            const ge2d::test::LogCapture capture;
            data->RemoveRunSnapshot();
            EXPECT_EQ(trace.steps(), stop.steps);
            EXPECT_EQ(ge2d::test::LogCapture::count("GAMEDATA: cannot remove \"" + stop.notRemoved +
                                                    "\" (Input/output error)"),
                      1u);
        }
        EXPECT_TRUE(fileExists(target)) << "the run's file removed";
        ::testing::internal::CaptureStderr();
        start();
        if (linkStays) {
            EXPECT_TRUE(S_ISLNK(entryAt(name).st_mode)) << "the link is gone";
            EXPECT_TRUE(data->HasRunSnapshot()) << "the run behind the link is not whole";
        } else {
            EXPECT_NE(::access(name.c_str(), F_OK), 0);
            EXPECT_EQ(entryAt(name).st_nlink, 0u) << "a link to nothing left";
            EXPECT_FALSE(data->HasRunSnapshot());
        }
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
        EXPECT_FALSE(fileExists(name + ".bad"));
        data->SetCurrentStage(nullptr, nullptr);
        std::remove(name.c_str());
        std::remove(target.c_str());
    }

    // A run at its own name goes without a word; one whose removal was refused once is still
    // this run's to remove when it comes back to its menu.
    for (const bool refusedOnce : {false, true}) {
        SCOPED_TRACE(refusedOnce ? "its removal refused once" : "at its own name");
        start();
        data->SetCurrentMapId(12);
        data->ResetRun();
        data->SaveRunSnapshot();
        if (refusedOnce) {
            ge2d::test::SystemCallTrace trace(folder);
            trace.failAt("unlink kolva4.data", EIO);
            data->RemoveRunSnapshot();
            ASSERT_TRUE(fileExists(name));
        }
        const ge2d::test::LogCapture capture;
        data->RemoveRunSnapshot();
        EXPECT_FALSE(fileExists(name)) << "the finished run stays";
        EXPECT_EQ(ge2d::test::LogCapture::count("cannot remove"), 0u);
        EXPECT_EQ(ge2d::test::LogCapture::count("is not the saved run"), 0u);
        data->SetCurrentStage(nullptr, nullptr);
    }

    // A run known to this start, then a named pipe in its place: the pipe is not the run.
    start();
    data->SetCurrentMapId(12);
    data->ResetRun();
    data->SaveRunSnapshot();
    ASSERT_EQ(std::remove(name.c_str()), 0);
    ASSERT_EQ(::mkfifo(name.c_str(), 0600), 0);
    data->RemoveRunSnapshot();
    EXPECT_TRUE(S_ISFIFO(entryAt(name).st_mode)) << "what is not the run was removed";
    data->SetCurrentStage(nullptr, nullptr);
}

// A saved run behind the player's link is read and saved at the link's target; when the run
// is over the file goes, and its link with it (a link to nothing would be refused by the next
// save), so the next run is saved at the name. A link that leads elsewhere by then stays.
TEST_F(GameDataTest, ASavedRunBehindALinkGoesWithItsLinkWhenTheRunIsOver) {
    const std::string name = folder + "kolva4.data";
    const std::string target = folder + "synced/kolva4.data";
    ASSERT_EQ(::mkdir((folder + "synced").c_str(), 0700), 0);
    for (const bool relinked : {false, true}) {
        SCOPED_TRACE(relinked ? "the link changed meanwhile" : "the link as it was");
        FakeStage stage;
        const auto start = [&] {
            GameData::DestroyInstance();
            restart();
            data->SetCurrentStage(nullptr, &stage);
            data->LoadAll();
        };
        // A run saved at the name, then moved behind a link by the player.
        ASSERT_NO_FATAL_FAILURE(saveARunThenLinkIt(start, name, target));
        EXPECT_EQ(data->GetSnapshotPath(), target);
        ASSERT_TRUE(data->HasRunSnapshot());
        data->GetRunState().lives = 7;
        data->SaveRunSnapshot();
        EXPECT_TRUE(S_ISLNK(entryAt(name).st_mode)) << "the link was replaced";
        RunSnapshot saved;
        const std::string bytes = readDisk(target);
        ASSERT_TRUE(decodeRunSnapshot(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), 7, saved,
                                      nullptr));
        EXPECT_EQ(saved.run.lives, 7) << "not saved at the target";
        if (relinked) {
            writeDisk(folder + "other", "the player's");
            ASSERT_EQ(std::remove(name.c_str()), 0);
            ASSERT_EQ(::symlink("other", name.c_str()), 0);
        }
        data->RemoveRunSnapshot();
        EXPECT_FALSE(fileExists(target)) << "the run is still there";
        if (relinked) {
            EXPECT_TRUE(S_ISLNK(entryAt(name).st_mode)) << "a link to another file removed";
            EXPECT_EQ(readDisk(folder + "other"), "the player's");
            ASSERT_EQ(std::remove(name.c_str()), 0);
        } else {
            EXPECT_EQ(entryAt(name).st_nlink, 0u) << "a link to nothing left";
            data->SaveRunSnapshot();
            EXPECT_TRUE(S_ISREG(entryAt(name).st_mode)) << "the next run is not saved at the name";
            data->RemoveRunSnapshot();
        }
        data->SetCurrentStage(nullptr, nullptr);
    }
}

// A damaged save behind the player's link is kept aside at its target and told once; it leaves
// its target as a finished run does, its link first, so the next start finds no save there and
// says nothing, and what is saved next is a file at the save's own name.
TEST_F(GameDataTest, ADamagedSaveBehindALinkLeavesWithItsLinkAndIsToldOnce) {
    ASSERT_EQ(::mkdir((folder + "synced").c_str(), 0700), 0);
    const struct {
        const char* name;
        std::string bytes;
        std::string fault;
    } cases[] = {
        {"kolva.data", "", "empty; play starts from a new profile"},
        {"kolva4.data", std::string(259, '\xff'), "monster count out of range; the saved run is not resumed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = folder + c.name;
        const std::string target = folder + "synced/" + c.name;
        writeDisk(target, c.bytes);
        ASSERT_EQ(::symlink((std::string("synced/") + c.name).c_str(), name.c_str()), 0);
        FakeStage stage;
        for (int start = 1; start <= 2; ++start) {
            SCOPED_TRACE("start " + std::to_string(start));
            GameData::DestroyInstance();
            restart();
            data->SetCurrentStage(nullptr, &stage);
            data->SetCurrentMapId(4);
            ::testing::internal::CaptureStderr();
            data->LoadAll();
            EXPECT_FALSE(data->HasRunSnapshot());
            const std::string told = ::testing::internal::GetCapturedStderr();
            EXPECT_EQ(told, start == 1
                                ? std::string(program_invocation_short_name) + ": \"" + target +
                                      "\" is damaged (" + c.fault + "); kept as \"" + target + ".bad\"\n"
                                : std::string());
            EXPECT_EQ(entryAt(name).st_nlink, 0u) << "a link to nothing left";
            EXPECT_EQ(entryAt(target).st_nlink, 0u) << "the damaged file is still at its target";
            EXPECT_EQ(readDisk(target + ".bad"), c.bytes);
            EXPECT_FALSE(fileExists(name + ".bad"));
        }
        // What is saved next is the save's own, at its name.
        data->ResetRun();
        data->GetRunState().lives = 3;
        data->SaveRunSnapshot();
        EXPECT_TRUE(data->SaveProfile());
        EXPECT_TRUE(S_ISREG(entryAt(name).st_mode)) << "not saved at the name";
        data->SetCurrentStage(nullptr, nullptr);
        for (const std::string& left : {name, target + ".bad", folder + "kolva.data", folder + "kolva4.data"})
            std::remove(left.c_str());
    }
}

// A link to nothing at a save's name (the player's, or another program's) is no save: neither
// called damaged nor kept aside, and it stays as it is; the program never writes through it,
// and says so once.
TEST_F(GameDataTest, ALinkToNothingIsNoSaveNeverADamagedOne) {
    const std::string profile = folder + "kolva.data", run = folder + "kolva4.data";
    for (const std::string& name : {profile, run})
        ASSERT_EQ(::symlink((folder + "nowhere").c_str(), name.c_str()), 0);
    FakeStage stage;
    GameData::DestroyInstance();
    restart();
    data->SetCurrentStage(nullptr, &stage);
    data->SetCurrentMapId(4);
    ::testing::internal::CaptureStderr();
    data->LoadAll();
    EXPECT_FALSE(data->HasRunSnapshot());
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(data->GetTickets(), 5) << "not the start values";
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(data->SaveProfile());
    data->ResetRun();
    data->SaveRunSnapshot();
    const std::string told = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(told.begin(), told.end(), '\n'), 1) << told;
    EXPECT_NE(told.find("cannot write \"" + profile + "\" (it is a symbolic link): saves will not be kept"),
              std::string::npos)
        << told;
    for (const std::string& name : {profile, run}) {
        EXPECT_TRUE(S_ISLNK(entryAt(name).st_mode)) << name << " is no longer the link";
        EXPECT_FALSE(fileExists(name + ".bad")) << name;
    }
    EXPECT_FALSE(fileExists(folder + "nowhere")) << "written through the link";
    data->SetCurrentStage(nullptr, nullptr);
}

// A save another run kept aside and saved anew between this run's read and its keeping (the
// name holds another file by then): this run keeps nothing, says nothing, and plays what is
// there now, for every way a save is kept (set aside, mended, kept as a newer version's). One
// that keeps changing under every read is left as it is this run: nothing is saved over it.
TEST_F(GameDataTest, ASaveAnotherRunReplacedSinceItWasReadIsReadAgain) {
    std::string capped = playedProfile();
    capped[profile::kTicketCap] = 61;  // out of reach: mended
    const struct {
        const char* what;
        std::string damaged;
    } profiles[] = {{"an empty profile, set aside", ""},
                    {"values out of reach, mended", capped},
                    {"a newer version's, kept", playedProfile() + "and more"}};
    const auto soundWithCoins = [](int32_t coins) {
        std::string bytes = playedProfile();
        writeLE32(reinterpret_cast<uint8_t*>(&bytes[profile::kCoins]), coins);
        return bytes;
    };
    for (const auto& p : profiles) {
        for (const bool everyRead : {false, true}) {
            SCOPED_TRACE(std::string(p.what) + (everyRead ? ", replaced at every read" : ""));
            GameData::DestroyInstance();
            ge2d::resetTold();
            const std::string path = folder + gamedefaults::kProfileName;
            for (const char* left : {"", ".bad", ".bad.2"}) std::remove((path + left).c_str());
            writeDisk(path, p.damaged);
            int reads = 0;
            GameDataServices replacing = services();
            replacing.readSave = [&](const std::string& at, size_t most, std::string* bytes) {
                std::vector<unsigned char> read;
                const ge2d::files::FileRead end = ge2d::files::readFileBounded(at, most, &read);
                bytes->assign(read.begin(), read.end());
                // Another run keeps it aside and saves anew: the read file is not at the name.
                if (at == path && (reads++ == 0 || everyRead)) {
                    EXPECT_TRUE(ge2d::files::writeFileAtomically(
                        at, everyRead ? p.damaged : soundWithCoins(777), "TEST"));
                }
                return end;
            };
            data = GameData::CreateInstance(newRun());
            data->SetServices(replacing);
            ge2d::test::LogCapture log;
            ::testing::internal::CaptureStderr();
            data->LoadAll();
            EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << "told of a file it never read";
            EXPECT_FALSE(fileExists(path + ".bad")) << "the other run's file kept";
            const struct stat before = entryAt(path);
            if (everyRead) {
                EXPECT_EQ(reads, ge2d::files::kMostReadsOfChangedFile);
                EXPECT_TRUE(
                    ge2d::test::LogCapture::has("kept changing while it was read; it stays as it is"));
                EXPECT_FALSE(data->SaveProfile());
                EXPECT_EQ(readDisk(path), p.damaged) << "saved over";
            } else {
                EXPECT_EQ(reads, 2);
                EXPECT_EQ(data->GetCoins(), 777) << "not the profile at the name now";
                EXPECT_EQ(readDisk(path), soundWithCoins(777));
            }
            const struct stat after = entryAt(path);
            EXPECT_TRUE(everyRead || (after.st_ino == before.st_ino)) << "the other run's file replaced";
        }
    }

    // The saved run the same way: the run at the name now is the one resumed.
    GameData::DestroyInstance();
    std::remove((folder + gamedefaults::kProfileName).c_str());
    const std::string run = folder + gamedefaults::kSnapshotName;
    writeDisk(run, "not a saved run");
    bool replaced = false;
    GameDataServices replacing = services();
    replacing.readSave = [&](const std::string& at, size_t most, std::string* bytes) {
        std::vector<unsigned char> read;
        const ge2d::files::FileRead end = ge2d::files::readFileBounded(at, most, &read);
        bytes->assign(read.begin(), read.end());
        if (at == run && !replaced) {
            const std::vector<uint8_t> sound = encodeRunSnapshot(sampleSnapshot(12, 2, 3));
            EXPECT_TRUE(ge2d::files::writeFileAtomically(at, sound.data(), sound.size(), "TEST"));
            replaced = true;
        }
        return end;
    };
    data = GameData::CreateInstance(newRun());
    data->SetServices(replacing);
    ::testing::internal::CaptureStderr();
    data->LoadAll();
    EXPECT_TRUE(data->HasRunSnapshot()) << "the run at the name now is not resumed";
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_FALSE(fileExists(run + ".bad"));
}
