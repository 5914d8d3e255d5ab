// Damaged files of every kind a start reads (the profile, the saved run, the preferences, the
// counter database, the game centre's journal), each with something already at the name of its
// set-aside's record. What the program did not write there is left as it is, and never stops a
// set-aside nor a save: each file is kept once and told once, the game saves anew, and the next
// start says nothing. A file of the program's own there that it cannot read (empty, cut short,
// a later version's) is its own damaged record: removed, and said in the log.

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "core/files/AsideRecord.h"
#include "core/files/FileRead.h"
#include "e2e/ProgramRun.h"
#include "e2e/StepStop.h"
#include "game/rules/GameDefaults.h"
#include "support/AtRecordName.h"
#include "support/TestEnv.h"

namespace ge2d::test::e2e {
namespace {

struct Taken {
    const char* label;
    AtRecord kind;
    bool ours;  // the program's own damaged record: removed
};

void PrintTo(const Taken& t, std::ostream* out) {
    *out << t.label;
}

// A damaged file of the player's, and how its set-aside is told.
struct Damaged {
    const char* folder;
    const char* name;
    std::string bytes;
    off_t size;
    const char* heading;  // how the line that tells of it begins
};

std::vector<Damaged> damagedFiles() {
    return {{"data", gamedefaults::kProfileName, std::string(259, '\xff'), 0, "kolva: "},
            {"data", gamedefaults::kSnapshotName, "not a saved run", 0, "kolva: "},
            {"config", "preferences", "no preferences, only words\n", 0, "kolva: "},
            {"cache", "wqsdk_counter.db", "no database, only words\n", 0, "WQSDK: database "},
            {"data", gamedefaults::kGameCenterJournal, "friend Ana\n",
             off_t(gamedefaults::kMostJournalBytes) + 1, "kolva: "}};
}

class RecordNameTaken : public ProgramRun, public ::testing::WithParamInterface<Taken> {};

TEST_P(RecordNameTaken, NothingThereStopsASetAsideOrASave) {
    const Taken& t = GetParam();
    if (t.kind == AtRecord::AnotherUser && ::geteuid() != 0)
        return notRunHere("another user's file can be made only as root");
    const std::string home = dir + "home";
    for (const char* f : {"", "/data", "/config", "/cache"}) ::mkdir((home + f).c_str(), 0700);
    const std::vector<Damaged> damaged = damagedFiles();
    std::vector<std::unique_ptr<AtRecordName>> made;
    for (const Damaged& d : damaged) {
        const std::string path = home + "/" + d.folder + "/" + d.name;
        std::ofstream(path, std::ios::binary) << d.bytes;
        if (d.size != 0) {
            ASSERT_EQ(::truncate(path.c_str(), d.size), 0);
        }
        made.push_back(std::make_unique<AtRecordName>(t.kind, files::asideRecordName(path)));
    }
    const auto game = [&] {
        return runProgram(
            kHalfSize + kSkipUnread + "--play daily --script " + shellQuoted(writeScript(kLeaderboard)),
            home);
    };
    const RunResult first = game();
    ASSERT_EQ(first.status, 0) << first.output;
    EXPECT_EQ(first.output.find("cannot be kept aside"), std::string::npos) << first.output;
    for (size_t i = 0; i < damaged.size(); ++i) {
        const Damaged& d = damaged[i];
        const std::string path = home + "/" + d.folder + "/" + d.name;
        SCOPED_TRACE(path);
        const std::vector<std::string> told =
            linesStartingWith(first.output, d.heading + ("\"" + path + "\" "));
        ASSERT_EQ(told.size(), 1u) << first.output;
        EXPECT_NE(told[0].find("; kept as \"" + path + ".bad\""), std::string::npos) << told[0];
        EXPECT_EQ(files::fileIdAt(path + ".bad").known(), true);
        const std::string record = files::asideRecordName(path);
        struct stat now {};
        if (t.ours) {
            EXPECT_NE(::lstat(record.c_str(), &now), 0) << "the program's own damaged record stays";
            EXPECT_EQ(
                count(first.output, "\"" + record + "\" is a record of the program's that cannot be read"),
                1u)
                << first.output;
        } else {
            ASSERT_EQ(::lstat(record.c_str(), &now), 0) << "the stranger was removed";
            EXPECT_TRUE(made[i]->untouched(record)) << "the stranger was touched";
            EXPECT_EQ(count(first.output, "\"" + record + "\" is not a record of the program's"), 1u)
                << first.output;
        }
    }
    // What the game saves at start is at its names: the mended profile, the preferences, a fresh
    // database.
    for (const char* saved : {"/data/kolva.data", "/config/preferences", "/cache/wqsdk_counter.db"}) {
        struct stat st {};
        EXPECT_TRUE(::lstat((home + saved).c_str(), &st) == 0 && S_ISREG(st.st_mode))
            << saved << " not saved";
    }
    const RunResult second = game();
    ASSERT_EQ(second.status, 0) << second.output;
    EXPECT_EQ(count(second.output, "kept as"), 0u) << second.output;
    EXPECT_EQ(linesStartingWith(second.output, "kolva: ").size(), 0u) << "the next start said:\n"
                                                                      << second.output;
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, RecordNameTaken,
    ::testing::Values(Taken{"AnEmptyRecord", AtRecord::Empty, true},
                      Taken{"ARecordCutShort", AtRecord::CutShort, true},
                      Taken{"ALaterVersionsRecord", AtRecord::LaterVersion, true},
                      Taken{"AFolder", AtRecord::Folder, false}, Taken{"ALink", AtRecord::Link, false},
                      Taken{"APipe", AtRecord::Pipe, false}, Taken{"ASocket", AtRecord::Socket, false},
                      Taken{"ARecordOfTwoNames", AtRecord::TwoNames, false},
                      Taken{"AnotherUsersRecord", AtRecord::AnotherUser, false},
                      Taken{"AFileLockedByAnotherProcess", AtRecord::Locked, false}),
    [](const ::testing::TestParamInfo<Taken>& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace ge2d::test::e2e
