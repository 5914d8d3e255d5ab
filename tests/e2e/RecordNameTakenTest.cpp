// Damaged files of every kind a start reads (the profile, the saved run, the preferences, the
// counter database, the game centre's journal), each with something already at the name of its
// set-aside's record. What the program did not write there is left as it is, and never stops a
// set-aside nor a save: each file is kept once and told once, the game saves anew, and the next
// start says nothing. A file of the program's own there that it cannot read (empty, cut short,
// a later version's) is its own damaged record: removed, and said in the log.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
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
#include "support/ForeignEntries.h"
#include "support/TestEnv.h"

namespace ge2d::test::e2e {
namespace {

enum class Kind { Empty, CutShort, LaterVersion, Folder, Link, Pipe, Socket, TwoNames, AnotherUser, Locked };

struct Taken {
    const char* label;
    Kind kind;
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

// What the test made at a record's name, held until the test's end (a socket's descriptor, a
// lock).
class AtRecord {
public:
    AtRecord(Kind kind, const std::string& path) {
        files::AsideRecord record;
        record.number = 1;
        record.state = "is damaged";
        record.told = true;
        const std::string whole = files::encodeAsideRecord(record);
        bool made = true;
        switch (kind) {
            case Kind::Empty:
                std::ofstream(path, std::ios::binary);
                break;
            case Kind::CutShort:
                std::ofstream(path, std::ios::binary) << whole.substr(0, whole.size() - 2);
                break;
            case Kind::LaterVersion:
                std::ofstream(path, std::ios::binary) << "kolva set-aside 3\nnumber 1\nsomething new\n";
                break;
            case Kind::Folder:
                made = ::mkdir(path.c_str(), 0700) == 0;
                break;
            case Kind::Link:
                made = ::symlink("nowhere", path.c_str()) == 0;
                break;
            case Kind::Pipe:
                made = ::mkfifo(path.c_str(), 0600) == 0;
                break;
            case Kind::Socket:
                _socket = std::make_unique<BoundSocket>(path);
                made = _socket->bound();
                break;
            case Kind::TwoNames:
                std::ofstream(path, std::ios::binary) << whole;
                made = ::link(path.c_str(), (path + " (its other name)").c_str()) == 0;
                break;
            case Kind::AnotherUser:
                std::ofstream(path, std::ios::binary) << whole;
                made = ::chown(path.c_str(), 65534, 65534) == 0;
                break;
            case Kind::Locked:
                std::ofstream(path, std::ios::binary) << "x\n";
                _fd = ::open(path.c_str(), O_RDONLY);
                made = _fd >= 0 && ::flock(_fd, LOCK_EX) == 0;
                break;
        }
        EXPECT_TRUE(made) << "cannot make it at " << path << ": " << std::strerror(errno);
        ::lstat(path.c_str(), &_made);
    }
    ~AtRecord() {
        if (_fd >= 0) ::close(_fd);
    }
    const struct stat& made() const { return _made; }

private:
    std::unique_ptr<BoundSocket> _socket;
    int _fd = -1;
    struct stat _made {};
};

// The daily map's start: today's leaderboard opened from its bottom panel, which reads the
// journal, and closed again; the start reads the rest (the ad SDK its counters).
const std::string kLeaderboard = "wait 200\ntap 180 110\nwait 10\ntap 650 1180\nwait 10\n";

class RecordNameTaken : public ProgramRun, public ::testing::WithParamInterface<Taken> {};

TEST_P(RecordNameTaken, NothingThereStopsASetAsideOrASave) {
    const Taken& t = GetParam();
    if (t.kind == Kind::AnotherUser && ::geteuid() != 0)
        return notRunHere("another user's file can be made only as root");
    const std::string home = dir + "home";
    for (const char* f : {"", "/data", "/config", "/cache"}) ::mkdir((home + f).c_str(), 0700);
    const std::vector<Damaged> damaged = damagedFiles();
    std::vector<std::unique_ptr<AtRecord>> made;
    for (const Damaged& d : damaged) {
        const std::string path = home + "/" + d.folder + "/" + d.name;
        std::ofstream(path, std::ios::binary) << d.bytes;
        if (d.size != 0) {
            ASSERT_EQ(::truncate(path.c_str(), d.size), 0);
        }
        made.push_back(std::make_unique<AtRecord>(t.kind, files::asideRecordName(path)));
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
            const struct stat& was = made[i]->made();
            EXPECT_TRUE(now.st_ino == was.st_ino && now.st_mode == was.st_mode &&
                        now.st_size == was.st_size && now.st_uid == was.st_uid &&
                        now.st_mtim.tv_nsec == was.st_mtim.tv_nsec)
                << "the stranger was touched";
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
    ::testing::Values(Taken{"AnEmptyRecord", Kind::Empty, true},
                      Taken{"ARecordCutShort", Kind::CutShort, true},
                      Taken{"ALaterVersionsRecord", Kind::LaterVersion, true},
                      Taken{"AFolder", Kind::Folder, false}, Taken{"ALink", Kind::Link, false},
                      Taken{"APipe", Kind::Pipe, false}, Taken{"ASocket", Kind::Socket, false},
                      Taken{"ARecordOfTwoNames", Kind::TwoNames, false},
                      Taken{"AnotherUsersRecord", Kind::AnotherUser, false},
                      Taken{"AFileLockedByAnotherProcess", Kind::Locked, false}),
    [](const ::testing::TestParamInfo<Taken>& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace ge2d::test::e2e
