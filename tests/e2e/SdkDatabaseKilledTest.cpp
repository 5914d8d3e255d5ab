// The ad SDK's counter database found damaged at a start, beside its three journals, while the
// program is killed before and after each step on their names: the database is linked to its
// copy name first, the journals follow it there, and only then does the database leave its
// name, so no kill leaves a journal of the damaged file where the fresh database would replay
// it. Wherever the kill comes, each file's bytes are at its name or kept under a copy name, one
// file; the next start ends with a fresh database and the damaged one and each of its journals
// kept under the first number, ".bad", named by a line of one run or the other. Where the file
// system takes no hard link, a copy of the database claims the number instead: its bytes are
// then at its name and under that number, nowhere else.
//
// The moments are swept on start_files (tests/startfiles), which opens the counter queue as
// the SDK's worker does at the game's start; the game itself takes the same steps on the
// database's names, and one kill of it (before it names the kept copy) is checked the same way.

#include <sys/stat.h>

#include <ostream>
#include <set>
#include <utility>

#include "core/files/FileWrite.h"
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
    for (const std::string& name : filesStartingWith(folder, kName))
        if (readFile(folder + "/" + name) == bytes) names.push_back(name);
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

// Whether the database has left (or is leaving) its name in these steps.
bool databaseLeft(const std::vector<std::string>& steps, const std::string& path) {
    for (const std::string& step : steps)
        if (step == "unlink " + path || step == "unlinkat " + path) return true;
    return false;
}

// The steps that name the database or one of its journals or copies, up to the database leaving
// its name: the game's other writers in the folder (the SDK's other files) take theirs between.
std::vector<std::string> databaseSteps(const std::vector<std::string>& steps, const std::string& path) {
    std::vector<std::string> named;
    for (const std::string& step : steps) {
        if (step.find(path) == std::string::npos) continue;
        named.push_back(step);
        if (databaseLeft({step}, path)) break;
    }
    return named;
}

// By suffix: the database, then its journals; each holds bytes of its own.
const std::vector<std::pair<std::string, std::string>> kFiles = {
    {"", "no database, only words\n"},
    {"-wal", "a log that belongs to no database here"},
    {"-shm", "an index of that log"},
    {"-journal", "a rollback journal"}};

class SdkDatabaseKilled : public ProgramRun, public ::testing::WithParamInterface<bool> {
protected:
    struct Start {
        std::string home, cache, path;
        Watched watched;
    };

    // A home with the damaged database and its journals in its caches folder.
    Start prepare(const std::string& name, bool noLinks) {
        Start s;
        s.home = dir + name;
        s.cache = s.home + "/cache";
        s.path = s.cache + "/" + kName;
        ::mkdir(s.home.c_str(), 0700);
        for (const char* f : {"/data", "/config", "/cache"}) ::mkdir((s.home + f).c_str(), 0700);
        for (const auto& [suffix, bytes] : kFiles) std::ofstream(s.path + suffix, std::ios::binary) << bytes;
        s.watched = Watched{s.cache, {s.path, s.cache + "/" + ge2d::files::kTemporaryPrefix}, noLinks};
        return s;
    }

    // After a kill: each file's bytes at its name or kept once (the database, where no link is
    // taken, at its name or its first copy name alone); no journal at its name without its
    // database.
    void expectKept(const Start& s, const StoppedRun& killed, bool noLinks) {
        const bool databaseAtItsName = readFile(s.path) == kFiles[0].second;
        for (const auto& [suffix, bytes] : kFiles) {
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
            if (!suffix.empty() && !databaseAtItsName) {
                EXPECT_NE(readFile(s.path + suffix), bytes)
                    << kName << suffix << " is left at its name without its database after a kill "
                    << killed.step << ":\n"
                    << joined(killed.steps);
            }
        }
    }

    // After the next start: a fresh database, the damaged one and each journal under the first
    // number as one set, no copy left unfinished, the copy named by a line of one run or the other.
    void expectDone(const Start& s, const StoppedRun& killed, const RunResult& next) {
        ASSERT_EQ(next.status, 0) << next.output;
        EXPECT_EQ(readFile(s.path).rfind("SQLite format 3", 0), 0u) << "no fresh database at its name";
        for (const auto& [suffix, bytes] : kFiles) {
            EXPECT_EQ(namesHolding(s.cache, bytes), std::vector<std::string>{kName + ".bad" + suffix})
                << kName << suffix << " is not kept beside its database after the next start, killed "
                << killed.step << ":\n"
                << joined(killed.steps);
        }
        EXPECT_TRUE(filesStartingWith(s.cache, ge2d::files::kTemporaryPrefix).empty())
            << "a copy left unfinished";
        EXPECT_NE((killed.output + next.output).find("kept as \"" + s.path + ".bad\""), std::string::npos)
            << "the kept copy is named by no line, killed " << killed.step << ":\n"
            << killed.output << next.output;
    }

    // Kills start_files at each moment from the first, one start a moment, to the moment the
    // database leaves its name and the three after it (the run may end before those).
    void killAtEachStep(bool noLinks) {
        int leftAt = 0;
        for (int moment = 1; moment <= 60 && (leftAt == 0 || moment <= leftAt + 3); ++moment) {
            SCOPED_TRACE("killed at moment " + std::to_string(moment));
            const Start s = prepare("home-" + std::to_string(moment), noLinks);
            const StoppedRun killed = runStoppedAt(startFiles(), s.home, s.watched, moment);
            ASSERT_EQ(killed.error, "");
            if (!killed.stopped) {
                ASSERT_EQ(killed.status, 0) << killed.output;
                ASSERT_TRUE(databaseLeft(killed.steps, s.path))
                    << "the run ended before the set-aside was done:\n"
                    << joined(killed.steps) << killed.output;
                return;
            }
            std::printf("killed %s\n", killed.step.c_str());
            expectKept(s, killed, noLinks);
            // The next start is on the same file system: where it took no link, it takes none.
            expectDone(s, killed, runStarted(startFiles(), s.home, noLinks));
            if (leftAt == 0 && databaseLeft(killed.steps, s.path)) {
                EXPECT_GT(killed.steps.size(), 3u) << "too few steps for the set-aside:\n"
                                                   << joined(killed.steps);
                leftAt = moment;
            }
        }
        EXPECT_NE(leftAt, 0) << "no kill came after the database left its name in 60 moments";
    }

    // The game: a whole start takes start_files' steps on the database's names, and one killed
    // before it names the kept copy leaves what a kill of start_files there leaves.
    void checkTheGame(bool noLinks) {
        const Start files = prepare("home-files", noLinks);
        const StoppedRun filesRun = runTraced(startFiles(), files.home, files.watched);
        ASSERT_EQ(filesRun.error, "");
        ASSERT_EQ(filesRun.status, 0) << filesRun.output;
        const Start game = prepare("home-game", noLinks);
        const StoppedRun gameRun = runTraced(theGame(kArgs), game.home, game.watched);
        ASSERT_EQ(gameRun.error, "");
        ASSERT_EQ(gameRun.status, 0) << gameRun.output;
        const std::string prefix = ge2d::files::kTemporaryPrefix;
        EXPECT_EQ(comparableSteps(databaseSteps(gameRun.steps, game.path), game.home, prefix),
                  comparableSteps(databaseSteps(filesRun.steps, files.path), files.home, prefix))
            << "the game's set-aside and start_files' differ";
        EXPECT_TRUE(databaseLeft(gameRun.steps, game.path)) << joined(gameRun.steps);

        SCOPED_TRACE("the game killed before it names the copy");
        Start s = prepare("home-game-killed", noLinks);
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
        expectKept(s, killed, noLinks);
        // The copy is whole and unnamed: only the next start can tell of it.
        EXPECT_EQ(killed.output.find(named), std::string::npos) << killed.output;
        expectDone(s, killed, runStarted(theGame(kArgs), s.home, noLinks));
    }
};

TEST_P(SdkDatabaseKilled, ADamagedCounterDatabaseAndItsJournalsAtEachStepOfTheirSetAside) {
    killAtEachStep(GetParam());
}

TEST_P(SdkDatabaseKilled, TheGameTakesTheSameStepsAndOneKill) {
    checkTheGame(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Moments, SdkDatabaseKilled, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("WhereNoLinkIsTaken")
                                               : std::string("WhereLinksAreTaken");
                         });

}  // namespace
}  // namespace ge2d::test::e2e
