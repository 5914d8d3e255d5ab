// Two runs of the program on one home. The first is held just after it opened a damaged file of
// the player's (the ad SDK's database too), so the bytes it judges are that file's; the second
// runs whole meanwhile: it keeps the damaged file aside once, tells it once, and saves a sound
// file of its own at the name (its mend, its fresh database, or, where a start saves nothing
// there, a save of the same kind written as the program writes one). The first, let go, finds
// at the name another file than the one it read: it claims nothing and tells nothing, reads
// what is there now, and leaves the second's file where it is. Each case is one of the files a
// start reads: the profile (mended), the saved run, the preferences, the counter database
// (start_files), and the game centre's journal (the game, from the daily map's leaderboard).

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <ostream>
#include <string>

#include "core/files/AsideRecord.h"
#include "core/files/FileRead.h"
#include "core/files/FileWrite.h"
#include "core/files/PreferenceStore.h"
#include "e2e/ProgramRun.h"
#include "e2e/StepStop.h"
#include "game/data/RunSnapshot.h"
#include "game/rules/GameDefaults.h"

namespace ge2d::test::e2e {
namespace {

struct Held {
    const char* label;
    const char* folder;  // under the home
    const char* name;
    std::string bytes;
    off_t size = 0;                   // the file's, when longer than its bytes (a hole after them)
    bool game = false;                // run as the game, to today's leaderboard; else start_files
    const char* told = "";            // what the line that tells of it says after the quoted path
    const char* heading = "kolva: ";  // how that line begins: told to the player, or the SDK's log
    std::string saved = "";           // what the second run saves at the name once it has run, if anything
    const char* readAgain = "";       // what the first says of the second's file, if anything
};

void PrintTo(const Held& h, std::ostream* out) {
    *out << h.label;
}

class TwoRunsHeld : public ProgramRun, public ::testing::WithParamInterface<Held> {
protected:
    Started program(const Held& h) {
        if (!h.game) return startFiles();
        return theGame(kHalfSize + kSkipUnread + "--play daily --ads none --script " +
                       shellQuoted(writeScript(kLeaderboard)));
    }
};

TEST_P(TwoRunsHeld, TheFirstKeepsNothingOfTheFileTheSecondLeft) {
    const Held& h = GetParam();
    const std::string home = dir + "home";
    for (const char* f : {"", "/data", "/config", "/cache"}) ::mkdir((home + f).c_str(), 0700);
    const std::string path = home + "/" + h.folder + "/" + h.name;
    std::ofstream(path, std::ios::binary) << h.bytes;
    if (h.size != 0) {
        ASSERT_EQ(::truncate(path.c_str(), h.size), 0);
    }
    const files::FileId damaged = files::fileIdAt(path);
    Watched watched{home + "/" + h.folder, {path}};
    watched.opens = true;
    RunResult second;
    files::FileId left;  // what the second run left at the name
    const StoppedRun first = runStoppedWhen(
        program(h), home, watched,
        [&path](const std::string& moment, int) { return moment == "after open " + path; },
        [&] {
            second = runStarted(program(h), home, false);
            std::string why;
            if (!h.saved.empty()) {
                ASSERT_TRUE(files::writeFileAtomically(path, h.saved, "TEST", 0600, &why)) << why;
            }
            left = files::fileIdAt(path);
        });
    ASSERT_EQ(first.error, "");
    ASSERT_TRUE(first.stopped) << "the first run never opened the file:\n" << first.output;
    ASSERT_EQ(second.status, 0) << second.output;
    EXPECT_EQ(first.status, 0) << first.output;

    // Told once, by the second run, of its copy under the first number.
    const std::vector<std::string> told =
        linesStartingWith(second.output, h.heading + ("\"" + path + "\" ") + h.told);
    ASSERT_EQ(told.size(), 1u) << "the second run:\n" << second.output;
    EXPECT_NE(told[0].find("; kept as \"" + path + ".bad\""), std::string::npos) << told[0];
    EXPECT_EQ(count(first.output, "\"" + path + "\" "), 0u)
        << "the first run spoke of a file it never read:\n"
        << first.output;
    EXPECT_EQ(count(first.output, path + ".bad"), 0u) << first.output;
    if (*h.readAgain) {
        EXPECT_EQ(linesStartingWith(first.output, h.readAgain).size(), 1u) << first.output;
    }
    ASSERT_TRUE(left.known()) << "the second run left nothing at the name";
    // The damaged file kept once, the second's file (or none) where the second left it.
    EXPECT_EQ(files::fileIdAt(path + ".bad"), damaged) << "the damaged file is not the one kept";
    EXPECT_FALSE(files::fileIdAt(path + ".bad.2").known()) << "a second copy kept";
    EXPECT_EQ(files::fileIdAt(path), left) << "the first run moved the second's file";
    EXPECT_FALSE(files::fileIdAt(files::asideRecordName(path)).known()) << "a record left";
}

std::string damagedProfile() {
    return std::string(259, '\xff');
}

// A run of level 3, a few towers built.
std::string savedRun() {
    RunSnapshot s;
    s.mapId = 3;
    s.spawned = 1;
    s.startCell = 9;
    s.endCell = 71;
    s.run.waveIndex = 2;
    for (int i = 0; i < 3; ++i) s.towers.push_back({1 + i, 1 + i, 20 + i});
    const std::vector<uint8_t> bytes = encodeRunSnapshot(s);
    return std::string(bytes.begin(), bytes.end());
}

std::string preferences() {
    PreferenceStore::Items items;
    items["sound"] = false;
    return PreferenceStore::encode(items);
}

// Each file damaged, what the second run saves, and what the first then reads of it.
std::vector<Held> cases() {
    Held profile{"AProfileMended", "data", gamedefaults::kProfileName, damagedProfile()};
    profile.told = "is damaged (";
    Held run{"ASavedRunSetAside", "data", gamedefaults::kSnapshotName, "not a saved run"};
    run.told = "is damaged (";
    run.saved = savedRun();
    run.readAgain = "START: saved run found";
    Held prefs{"PreferencesSetAside", "config", "preferences", "no preferences, only words\n"};
    prefs.told = "is damaged (";
    prefs.saved = preferences();
    Held database{"TheCounterDatabaseSetAside", "cache", "wqsdk_counter.db", "no database, only words\n"};
    database.told = "is damaged (";
    database.heading = "WQSDK: database ";
    database.readAgain = "START: counter queue open";
    Held journal{"AJournalTooLongSetAside", "data", gamedefaults::kGameCenterJournal, "friend Ana\n"};
    journal.size = off_t(gamedefaults::kMostJournalBytes) + 1;
    journal.game = true;
    journal.told = "is longer than";
    journal.saved = "friend Bo\n";
    return {profile, run, prefs, database, journal};
}

INSTANTIATE_TEST_SUITE_P(Files, TwoRunsHeld, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Held>& info) {
                             return std::string(info.param.label);
                         });

}  // namespace
}  // namespace ge2d::test::e2e
