// A damaged file of the player's behind the player's link into a synced folder, set aside by
// the game at its start and killed after the link has gone: at the file's leaving its name in
// the synced folder, or at the removal of the set-aside's record beside the player's name. The
// next start finds the record there and ends the set-aside, told once by one run or the other;
// the one after says nothing. Nothing is left in the synced folder but the copy, nor in the
// player's folder but what the game saved anew. Each of the player's four files: the profile,
// the saved run, the preferences and the game centre's journal, all read by a start to today's
// leaderboard.

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "core/files/AsideRecord.h"
#include "core/files/FileRead.h"
#include "core/files/FilesConfig.h"
#include "e2e/ProgramRun.h"
#include "e2e/StepStop.h"
#include "game/rules/GameDefaults.h"

namespace ge2d::test::e2e {
namespace {

struct Linked {
    const char* file;    // its name in the player's folder and in the synced one
    const char* folder;  // the player's folder under the home
    const char* bytes;
    off_t size;        // the file's, when longer than its bytes (a hole after them)
    const char* told;  // what the line that tells of it says after the quoted path
    bool atRecord;     // killed at the record's removal, else at the file's
    const char* label;
};

void PrintTo(const Linked& l, std::ostream* out) {
    *out << l.label;
}

class LinkedSetAsideKilled : public ProgramRun, public ::testing::WithParamInterface<Linked> {
protected:
    Started game() {
        return theGame(kHalfSize + kSkipUnread + "--play daily --ads none --script " +
                       shellQuoted(writeScript(kLeaderboard)));
    }
};

TEST_P(LinkedSetAsideKilled, TheNextStartEndsItFromTheRecordBesideThePlayersName) {
    const Linked& l = GetParam();
    const std::string home = dir + "home";
    for (const char* f : {"", "/data", "/config", "/cache", "/sync"}) ::mkdir((home + f).c_str(), 0700);
    const std::string sync = home + "/sync";
    const std::string name = home + "/" + l.folder + "/" + l.file;
    const std::string target = sync + "/" + l.file;
    std::ofstream(target, std::ios::binary) << l.bytes;
    if (l.size != 0) {
        ASSERT_EQ(::truncate(target.c_str(), l.size), 0);
    }
    ASSERT_EQ(::symlink(target.c_str(), name.c_str()), 0);
    const files::FileId damaged = files::fileIdAt(target);
    const std::string record = files::asideRecordName(name);
    const std::string moment = "before unlink " + (l.atRecord ? record : target);
    const StoppedRun killed = runStoppedWhen(game(), home, Watched{sync, {target, record}},
                                             [&moment](const std::string& m, int) { return m == moment; });
    ASSERT_EQ(killed.error, "");
    ASSERT_TRUE(killed.stopped) << "the game never reached " << moment << ":\n" << killed.output;
    struct stat st {};
    ASSERT_NE(::lstat(name.c_str(), &st), 0) << "the player's link is there still";
    const RunResult first = runStarted(game(), home, false);
    ASSERT_EQ(first.status, 0) << first.output;
    const RunResult second = runStarted(game(), home, false);
    ASSERT_EQ(second.status, 0) << second.output;

    const std::string told = "kolva: \"" + target + "\" " + l.told;
    const size_t times =
        linesStartingWith(killed.output, told).size() + linesStartingWith(first.output, told).size();
    EXPECT_EQ(times, 1u) << "the killed run:\n" << killed.output << "the next:\n" << first.output;
    EXPECT_EQ(linesStartingWith(second.output, told).size(), 0u) << second.output;
    EXPECT_EQ(files::fileIdAt(target + ".bad"), damaged) << "the damaged file is not the one kept";
    std::vector<std::string> left = filesStartingWith(sync, "");
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{".", "..", std::string(l.file) + ".bad"}))
        << "something left in the synced folder";
    EXPECT_FALSE(files::fileIdAt(record).known()) << "the record left";
    EXPECT_TRUE(filesStartingWith(home + "/" + l.folder, files::kTemporaryPrefix).empty());
    EXPECT_FALSE(::lstat(name.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) << "a link at the player's name";
}

std::vector<Linked> cases() {
    const Linked files[] = {
        {gamedefaults::kProfileName, "data", "", 0, "is damaged (empty", false, ""},
        {gamedefaults::kSnapshotName, "data", "not a saved run", 0, "is damaged (", false, ""},
        {"preferences", "config", "no preferences, only words\n", 0, "is damaged (", false, ""},
        {gamedefaults::kGameCenterJournal, "data", "friend Ana\n", off_t(gamedefaults::kMostJournalBytes) + 1,
         "is longer than", false, ""},
    };
    const char* labels[][2] = {{"AProfileAtItsLeaving", "AProfileAtItsRecordsRemoval"},
                               {"ASavedRunAtItsLeaving", "ASavedRunAtItsRecordsRemoval"},
                               {"PreferencesAtTheirLeaving", "PreferencesAtTheirRecordsRemoval"},
                               {"AJournalAtItsLeaving", "AJournalAtItsRecordsRemoval"}};
    std::vector<Linked> all;
    for (size_t i = 0; i < 4; ++i) {
        for (const bool atRecord : {false, true}) {
            Linked l = files[i];
            l.atRecord = atRecord;
            l.label = labels[i][atRecord ? 1 : 0];
            all.push_back(l);
        }
    }
    return all;
}

INSTANTIATE_TEST_SUITE_P(Files, LinkedSetAsideKilled, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Linked>& info) {
                             return std::string(info.param.label);
                         });

}  // namespace
}  // namespace ge2d::test::e2e
