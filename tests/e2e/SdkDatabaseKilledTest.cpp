// The ad SDK's counter database found damaged at a start, beside its three journals, while the
// program is killed before and after each step on their names: the database is linked to its
// copy name first, the journals follow it there, and only then does the database leave its
// name, so no kill leaves a journal of the damaged file where the fresh database would replay
// it. Wherever the kill comes, each file's bytes are at its name or kept under a copy name, one
// file; the next start ends with a fresh database and the damaged one and each of its journals
// kept under the first number, ".bad", named by a line of one run or the other. Where the file
// system takes no hard link, a copy of the database claims the number instead: its bytes are
// then at its name and under that number, nowhere else.

#include <sys/stat.h>

#include <set>
#include <utility>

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

class SdkDatabaseKilled : public ProgramRun, public ::testing::WithParamInterface<int> {
protected:
    void killAtEachStep(bool noLinks) {
        const int shard = GetParam();
        // By suffix: the database, then its journals; each holds bytes of its own.
        const std::vector<std::pair<std::string, std::string>> files = {
            {"", "no database, only words\n"},
            {"-wal", "a log that belongs to no database here"},
            {"-shm", "an index of that log"},
            {"-journal", "a rollback journal"}};
        // Each of this entry's moments (shardMoment: every kill is started from, so one at a
        // time) until the database leaves its name.
        bool left = false;
        for (int n = 0; n < 40 && !left; ++n) {
            const int moment = shardMoment(shard, n, 1);
            SCOPED_TRACE("killed at moment " + std::to_string(moment));
            const std::string home = dir + "home-" + std::to_string(moment);
            const std::string cache = home + "/cache";
            const std::string path = cache + "/" + kName;
            ::mkdir(home.c_str(), 0700);
            for (const char* f : {"/data", "/config", "/cache"}) ::mkdir((home + f).c_str(), 0700);
            for (const auto& [suffix, bytes] : files) std::ofstream(path + suffix, std::ios::binary) << bytes;

            const Watched watched{cache, {path, cache + "/.tmp-"}, noLinks};
            const StoppedRun killed = runStoppedAt(kArgs, home, watched, moment);
            ASSERT_EQ(killed.error, "") << "the program could not be traced";
            // Once the database has left its name, this entry's next moment may come after the
            // run's last step.
            if (!killed.stopped) {
                ASSERT_TRUE(databaseLeft(killed.steps, path))
                    << "the run ended before the set-aside was done:\n"
                    << joined(killed.steps) << killed.output;
                return;
            }
            std::printf("killed %s\n", killed.step.c_str());
            const bool databaseAtItsName = readFile(path) == files[0].second;
            for (const auto& [suffix, bytes] : files) {
                if (noLinks && suffix.empty()) {
                    const std::vector<std::string> names = namesHolding(cache, bytes);
                    EXPECT_FALSE(names.empty())
                        << "the database's bytes are lost after a kill " << killed.step;
                    for (const std::string& name : names)
                        EXPECT_TRUE(name == kName || name == kName + ".bad")
                            << name << " holds the database after a kill " << killed.step;
                } else {
                    EXPECT_EQ(filesHolding(cache, bytes), 1u)
                        << kName << suffix << "'s bytes are not kept once after a kill " << killed.step;
                }
                if (!suffix.empty() && !databaseAtItsName) {
                    EXPECT_NE(readFile(path + suffix), bytes)
                        << kName << suffix << " is left at its name without its database after a kill "
                        << killed.step << ":\n"
                        << joined(killed.steps);
                }
            }

            // The next start is on the same file system: where it took no link, it takes none.
            RunResult next;
            if (noLinks) {
                const StoppedRun run = runStoppedAt(kArgs, home, watched, 1 << 30);
                ASSERT_EQ(run.error, "") << "the program could not be traced";
                next = {run.stopped ? -1 : run.status, run.output};
            } else {
                next = runProgram(kArgs, home);
            }
            ASSERT_EQ(next.status, 0) << next.output;
            EXPECT_EQ(readFile(path).rfind("SQLite format 3", 0), 0u) << "no fresh database at its name";
            // The database and each journal under the first number, as one set.
            for (const auto& [suffix, bytes] : files) {
                EXPECT_EQ(namesHolding(cache, bytes), std::vector<std::string>{kName + ".bad" + suffix})
                    << kName << suffix << " is not kept beside its database after the next start, killed "
                    << killed.step << ":\n"
                    << joined(killed.steps);
            }
            EXPECT_TRUE(filesStartingWith(cache, ".tmp-").empty()) << "a copy left unfinished";
            EXPECT_NE((killed.output + next.output).find("kept as \"" + path + ".bad\""), std::string::npos)
                << "the kept copy is named by no line, killed " << killed.step << ":\n"
                << killed.output << next.output;
            if (databaseLeft(killed.steps, path)) {
                EXPECT_GT(killed.steps.size(), 3u) << "too few steps for the set-aside:\n"
                                                   << joined(killed.steps);
                left = true;
            }
        }
        EXPECT_TRUE(left) << "no kill came after the database left its name in 40 moments";
    }
};

TEST_P(SdkDatabaseKilled, ADamagedCounterDatabaseAndItsJournalsAtEachStepOfTheirSetAside) {
    killAtEachStep(false);
}

TEST_P(SdkDatabaseKilled, ADamagedCounterDatabaseAndItsJournalsAtEachStepWhereNoLinkIsTaken) {
    killAtEachStep(true);
}

INSTANTIATE_TEST_SUITE_P(Moments, SdkDatabaseKilled, ::testing::Range(0, kMomentShards),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return "Share" + std::to_string(info.param + 1) + "of" +
                                    std::to_string(kMomentShards);
                         });

}  // namespace
}  // namespace ge2d::test::e2e
