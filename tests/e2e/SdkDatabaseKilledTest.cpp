// The ad SDK's counter database found damaged at a start, beside its three journals, while the
// program is killed before and after each step on their names: the database is linked to its
// copy name first, the journals follow it there, and only then does the database leave its
// name, so no kill leaves a journal of the damaged file where the fresh database would replay
// it. Wherever the kill comes, each file's bytes are at its name or kept under a copy name, one
// file; the next start ends with a fresh database and the damaged one and each of its journals
// kept under the first number, ".bad", named by a line of one run or the other. Where the file
// system takes no hard link, a copy of the database claims the number instead: its bytes are
// then at its name and under that number, nowhere else; and a database longer than a copy takes
// is renamed there, its rename the claim, its journals after it: a kill before they follow
// leaves the next start the database under its number and them at their names, and it sends
// them after it, naming the copy, so the set is kept under one number and told.
//
// The moments are swept on start_files (tests/startfiles), which opens the counter queue as
// the SDK's worker does at the game's start; the game itself takes the same steps on the
// database's names, and one kill of it (before it names the kept copy) is checked the same way.

#include <sys/stat.h>

#include <ostream>
#include <set>
#include <utility>

#include "core/files/AsideRecord.h"
#include "core/files/FileWrite.h"
#include "core/files/FilesConfig.h"
#include "e2e/ProgramRun.h"
#include "e2e/StepStop.h"

namespace ge2d::test::e2e {
namespace {

// The SDK serves the adverts (offline): its counters are opened at the start.
const std::string kArgs = "--frames 5 --play 1";
const std::string kName = "wqsdk_counter.db";

// The names in the folder, beginning with the database's, that hold these bytes.
std::vector<std::string> namesHolding(const std::string& folder, const std::string& bytes) {
    std::vector<std::string> names;
    for (const std::string& name : filesStartingWith(folder, kName)) {
        // Only one of that size is read (the database too long to copy is not).
        struct stat st {};
        if (::stat((folder + "/" + name).c_str(), &st) == 0 && size_t(st.st_size) == bytes.size() &&
            readFile(folder + "/" + name) == bytes)
            names.push_back(name);
    }
    return names;
}

// The files among them: two names of one file (a hard link) are one.
size_t filesHolding(const std::string& folder, const std::string& bytes) {
    std::set<std::pair<dev_t, ino_t>> files;
    for (const std::string& name : namesHolding(folder, bytes)) {
        struct stat st {};
        if (::lstat((folder + "/" + name).c_str(), &st) == 0) files.insert({st.st_dev, st.st_ino});
    }
    return files.size();
}

std::string joined(const std::vector<std::string>& steps) {
    std::string all;
    for (const std::string& s : steps) all += "  " + s + "\n";
    return all;
}

// Whether the set-aside's last step is in these steps: the database leaving its name, or, for a
// renamed one, which leaves it first, its last journal following it.
bool setAsideDone(const std::vector<std::string>& steps, const std::string& path) {
    for (const std::string& step : steps)
        if (step == "unlink " + path || step == "unlinkat " + path ||
            step == "renameat2 " + path + "-journal " + path + ".bad-journal")
            return true;
    return false;
}

// The steps that name the database or one of its journals or copies, up to the set-aside's last:
// the game's other writers in the folder (the SDK's other files) take theirs between.
std::vector<std::string> databaseSteps(const std::vector<std::string>& steps, const std::string& path) {
    std::vector<std::string> named;
    for (const std::string& step : steps) {
        if (step.find(path) == std::string::npos) continue;
        named.push_back(step);
        if (setAsideDone({step}, path)) break;
    }
    return named;
}

// The names in the folder, beginning with the database's, of the file `id`.
std::vector<std::string> namesOf(const std::string& folder, ino_t id) {
    std::vector<std::string> names;
    for (const std::string& name : filesStartingWith(folder, kName)) {
        struct stat st {};
        if (::lstat((folder + "/" + name).c_str(), &st) == 0 && st.st_ino == id) names.push_back(name);
    }
    return names;
}

// By suffix: the database, then its journals; each holds bytes of its own.
const std::vector<std::pair<std::string, std::string>> kFiles = {
    {"", "no database, only words\n"},
    {"-wal", "a log that belongs to no database here"},
    {"-shm", "an index of that log"},
    {"-journal", "a rollback journal"}};

// Where the files are: links taken or refused, and a database longer than a copy takes.
struct Setting {
    const char* label;
    bool noLinks;
    bool tooLongToCopy;  // the database, a hole after its bytes: renamed aside
};

void PrintTo(const Setting& setting, std::ostream* out) {
    *out << setting.label;
}

class SdkDatabaseKilled : public ProgramRun, public ::testing::WithParamInterface<Setting> {
protected:
    struct Start {
        std::string home, cache, path;
        ino_t database = 0;
        Watched watched;
    };

    // A home with the damaged database and its journals in its caches folder.
    Start prepare(const std::string& name, const Setting& setting) {
        Start s;
        s.home = dir + name;
        s.cache = s.home + "/cache";
        s.path = s.cache + "/" + kName;
        ::mkdir(s.home.c_str(), 0700);
        for (const char* f : {"/data", "/config", "/cache"}) ::mkdir((s.home + f).c_str(), 0700);
        for (const auto& [suffix, bytes] : kFiles) std::ofstream(s.path + suffix, std::ios::binary) << bytes;
        if (setting.tooLongToCopy) {
            EXPECT_EQ(::truncate(s.path.c_str(), off_t(ge2d::files::kMostCopiedBytes) + 1), 0);  // sparse
        }
        struct stat st {};
        EXPECT_EQ(::lstat(s.path.c_str(), &st), 0);
        s.database = st.st_ino;
        s.watched = Watched{
            s.cache,
            {s.path, s.cache + "/" + ge2d::files::kTemporaryPrefix, ge2d::files::asideRecordName(s.path)},
            setting.noLinks};
        return s;
    }

    // After a kill: each file's bytes at its name or kept once (the database, where no link is
    // taken, at its name or its first copy name alone); no journal at its name without its
    // database there, or renamed under the first number, where the next start sends it after it.
    void expectKept(const Start& s, const StoppedRun& killed, const Setting& setting) {
        const bool noLinks = setting.noLinks;
        if (setting.tooLongToCopy) {
            const std::vector<std::string> names = namesOf(s.cache, s.database);
            EXPECT_TRUE(names == std::vector<std::string>{kName} ||
                        names == std::vector<std::string>{kName + ".bad"})
                << "the database is not at its name or its first copy name alone after a kill "
                << killed.step;
        }
        const bool databaseAtItsName = setting.tooLongToCopy
                                           ? namesOf(s.cache, s.database) == std::vector<std::string>{kName}
                                           : readFile(s.path) == kFiles[0].second;
        const bool renamedAside = setting.tooLongToCopy && !databaseAtItsName;
        for (const auto& [suffix, bytes] : kFiles) {
            if (setting.tooLongToCopy && suffix.empty()) continue;
            if (noLinks && suffix.empty()) {
                const std::vector<std::string> names = namesHolding(s.cache, bytes);
                EXPECT_FALSE(names.empty()) << "the database's bytes are lost after a kill " << killed.step;
                for (const std::string& name : names)
                    EXPECT_TRUE(name == kName || name == kName + ".bad")
                        << name << " holds the database after a kill " << killed.step;
            } else {
                EXPECT_EQ(filesHolding(s.cache, bytes), 1u)
                    << kName << suffix << "'s bytes are not kept once after a kill " << killed.step;
            }
            if (!suffix.empty() && !databaseAtItsName && !renamedAside) {
                EXPECT_NE(readFile(s.path + suffix), bytes)
                    << kName << suffix << " is left at its name without its database after a kill "
                    << killed.step << ":\n"
                    << joined(killed.steps);
            }
        }
    }

    // After the next start: a fresh database, the damaged one and each journal under the first
    // number as one set, no copy left unfinished nor its record, the copy named by one line of one
    // run or the other.
    void expectDone(const Start& s, const StoppedRun& killed, const RunResult& next, const Setting& setting) {
        ASSERT_EQ(next.status, 0) << next.output;
        EXPECT_EQ(readFile(s.path).rfind("SQLite format 3", 0), 0u) << "no fresh database at its name";
        if (setting.tooLongToCopy) {
            EXPECT_EQ(namesOf(s.cache, s.database), std::vector<std::string>{kName + ".bad"})
                << "the database is not kept under the first number, killed " << killed.step;
        }
        for (const auto& [suffix, bytes] : kFiles) {
            if (setting.tooLongToCopy && suffix.empty()) continue;
            EXPECT_EQ(namesHolding(s.cache, bytes), std::vector<std::string>{kName + ".bad" + suffix})
                << kName << suffix << " is not kept beside its database after the next start, killed "
                << killed.step << ":\n"
                << joined(killed.steps);
        }
        EXPECT_TRUE(filesStartingWith(s.cache, ge2d::files::kTemporaryPrefix).empty())
            << "a copy left unfinished";
        struct stat st {};
        EXPECT_NE(::lstat(ge2d::files::asideRecordName(s.path).c_str(), &st), 0)
            << "the record of a finished set-aside left";
        EXPECT_EQ(count(killed.output + next.output, "kept as \"" + s.path + ".bad\""), 1u)
            << "the kept copy is not named by one line, killed " << killed.step << ":\n"
            << killed.output << next.output;
    }

    // Kills start_files at each moment from the first, one start a moment, to the set-aside's
    // last step (setAsideDone) and the three after it (the run may end before those).
    void killAtEachStep(const Setting& setting) {
        int leftAt = 0;
        for (int moment = 1; moment <= 60 && (leftAt == 0 || moment <= leftAt + 3); ++moment) {
            SCOPED_TRACE("killed at moment " + std::to_string(moment));
            const Start s = prepare("home-" + std::to_string(moment), setting);
            const StoppedRun killed = runStoppedAt(startFiles(), s.home, s.watched, moment);
            ASSERT_EQ(killed.error, "");
            if (!killed.stopped) {
                ASSERT_EQ(killed.status, 0) << killed.output;
                ASSERT_TRUE(setAsideDone(killed.steps, s.path))
                    << "the run ended before the set-aside was done:\n"
                    << joined(killed.steps) << killed.output;
                return;
            }
            std::printf("killed %s\n", killed.step.c_str());
            expectKept(s, killed, setting);
            // The next start is on the same file system: where it took no link, it takes none.
            expectDone(s, killed, runStarted(startFiles(), s.home, setting.noLinks), setting);
            if (leftAt == 0 && setAsideDone(killed.steps, s.path)) {
                EXPECT_GT(killed.steps.size(), 3u) << "too few steps for the set-aside:\n"
                                                   << joined(killed.steps);
                leftAt = moment;
            }
        }
        EXPECT_NE(leftAt, 0) << "no kill came after the set-aside's last step in 60 moments";
    }

    // The game: a whole start takes start_files' steps on the database's names, and one killed
    // before it names the kept copy leaves what a kill of start_files there leaves.
    void checkTheGame(const Setting& setting) {
        const bool noLinks = setting.noLinks;
        const Start files = prepare("home-files", setting);
        const StoppedRun filesRun = runTraced(startFiles(), files.home, files.watched);
        ASSERT_EQ(filesRun.error, "");
        ASSERT_EQ(filesRun.status, 0) << filesRun.output;
        const Start game = prepare("home-game", setting);
        const StoppedRun gameRun = runTraced(theGame(kArgs), game.home, game.watched);
        ASSERT_EQ(gameRun.error, "");
        ASSERT_EQ(gameRun.status, 0) << gameRun.output;
        const std::string prefix = ge2d::files::kTemporaryPrefix;
        EXPECT_EQ(comparableSteps(databaseSteps(gameRun.steps, game.path), game.home, prefix),
                  comparableSteps(databaseSteps(filesRun.steps, files.path), files.home, prefix))
            << "the game's set-aside and start_files' differ";
        EXPECT_TRUE(setAsideDone(gameRun.steps, game.path)) << joined(gameRun.steps);

        SCOPED_TRACE("the game killed before it names the copy");
        Start s = prepare("home-game-killed", setting);
        // The SDK names its copies in the log (standard output), not in a line to the player.
        s.watched.logLines = true;
        const std::string named = "kept as \"" + s.path + ".bad\"";
        const StoppedRun killed =
            runStoppedWhen(theGame(kArgs), s.home, s.watched, [&named](const std::string& m, int) {
                return m.rfind("before log ", 0) == 0 && m.find(named) != std::string::npos;
            });
        ASSERT_EQ(killed.error, "");
        ASSERT_TRUE(killed.stopped) << "the game never named the copy:\n"
                                    << joined(killed.steps) << killed.output;
        expectKept(s, killed, setting);
        // The copy is whole and unnamed: only the next start can tell of it.
        EXPECT_EQ(killed.output.find(named), std::string::npos) << killed.output;
        expectDone(s, killed, runStarted(theGame(kArgs), s.home, noLinks), setting);
    }
};

TEST_P(SdkDatabaseKilled, ADamagedCounterDatabaseAndItsJournalsAtEachStepOfTheirSetAside) {
    killAtEachStep(GetParam());
}

TEST_P(SdkDatabaseKilled, TheGameTakesTheSameStepsAndOneKill) {
    checkTheGame(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Moments, SdkDatabaseKilled,
                         ::testing::Values(Setting{"WhereLinksAreTaken", false, false},
                                           Setting{"WhereNoLinkIsTaken", true, false},
                                           Setting{"TooLongToCopyWhereNoLinkIsTaken", true, true}),
                         [](const ::testing::TestParamInfo<Setting>& info) {
                             return std::string(info.param.label);
                         });

}  // namespace
}  // namespace ge2d::test::e2e
