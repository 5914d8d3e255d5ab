// Runs of the game over a game centre journal it cannot use as it is: one it may not read,
// which a daily run's score must not write over; a named pipe, which must not hold the game;
// one longer than is read of it, kept aside and told. Each opens today's leaderboard, which
// reads the journal, from the daily map's start. And a score's record on the disk, with a new
// journal's folder entry, before the run goes on.

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "e2e/ProgramRun.h"
#include "e2e/StepStop.h"
#include "game/rules/GameDefaults.h"

namespace ge2d::test::e2e {
namespace {

// A run that takes more than four minutes, far past one on a loaded machine, is a hang.
const std::string kHangGuard = "timeout -k 5 240";

class GameCenterRun : public ProgramRun {
protected:
    void SetUp() override {
        ProgramRun::SetUp();
        if (HasFatalFailure()) return;
        home = dir + "home";
        journal = home + "/data/" + gamedefaults::kGameCenterJournal;
        ASSERT_EQ(std::system(("mkdir -p " + shellQuoted(home + "/data")).c_str()), 0);
    }
    // The daily map from its start, through `script`.
    RunResult runDaily(const std::string& script, const std::string& through = kHangGuard) {
        return runProgram(
            kHalfSize + kSkipUnread + "--play daily --ads none --script " + shellQuoted(writeScript(script)),
            home, "", through);
    }
    static std::string told(const std::string& path, const std::string& rest) {
        return "kolva: \"" + path + "\" " + rest;
    }

    std::string home, journal;
};

// The command words that start a program unable to read past a file's permissions: nothing for
// an ordinary user; as root, without the two capabilities that read past them.
std::string withPermissionsHeld() {
    if (::geteuid() != 0) return kHangGuard;
    return kHangGuard +
           " setpriv --inh-caps=-dac_override,-dac_read_search --bounding-set=-dac_override,-dac_read_search";
}

// The daily run's start: one tower in the bottom left corner, free on every daily map; with no
// advert to relive, its lives run out and the score is reported.
std::string lostDailyRun() {
    return "tap 360 270\nwait 40\ndrag 120 85 " + scriptPoint(boardX(0), boardY(0) - 150) +
           " 20\nwait 15000\n";
}

// Thirteen friends in a journal the program may write to but not read: the leaderboard shows
// none of it and says so once; the daily run's score goes after its bytes, which all stay.
TEST_F(GameCenterRun, AJournalTheProgramCannotReadIsNeverWrittenOver) {
    std::string friends;
    for (int i = 1; i <= 13; ++i) friends += "friend Friend " + std::to_string(i) + "\n";
    std::ofstream(journal, std::ios::binary) << friends;
    ASSERT_EQ(::chmod(journal.c_str(), 0200), 0);
    const std::string through = withPermissionsHeld();
    ASSERT_EQ(std::system((through + " true").c_str()), 0) << "cannot start a program through " << through;
    // The same privileges cannot read it either, or the case is not what it says.
    ASSERT_NE(std::system((through + " cat " + shellQuoted(journal) + " >/dev/null 2>&1").c_str()), 0)
        << "cannot make a journal the program may not read (" << through << ")";

    const RunResult run = runDaily(kLeaderboard + lostDailyRun(), through);
    ASSERT_EQ(::chmod(journal.c_str(), 0600), 0);
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(linesStartingWith(run.output, "kolva: "),
              std::vector<std::string>{told(journal,
                                            "cannot be read (Permission denied); it is left as it is: "
                                            "the game centre shows none of it")})
        << run.output;
    ASSERT_EQ(linesStartingWith(run.output, "GAME: run over:").size(), 1u) << "the daily run was not lost:\n"
                                                                           << run.output;
    EXPECT_EQ(linesStartingWith(run.output, "GAMECENTER: reporting score successed").size(), 1u)
        << run.output;
    const std::string after = readFile(journal);
    ASSERT_GE(after.size(), friends.size());
    EXPECT_EQ(after.substr(0, friends.size()), friends) << "the friends were written over:\n" << after;
    // On a line of its own, since the journal's last byte could not be seen.
    const std::string record = after.substr(friends.size());
    EXPECT_EQ(record.rfind("\nscore score ", 0), 0u) << record;
    EXPECT_EQ(std::count(record.begin(), record.end(), '\n'), 2) << record;
    EXPECT_FALSE(fileExists(journal + ".bad")) << "an unreadable journal was kept aside";
}

// A journal that is no regular file, or longer than is read of it, is damaged: the leaderboard
// finds it, keeps it aside under its free name, tells the player and starts a new one; the run
// goes on to its end. A named pipe with no writer must not hold the game.
TEST_F(GameCenterRun, ADamagedJournalIsKeptAsideAndTheRunGoesOn) {
    const size_t most = gamedefaults::kMostJournalBytes;
    const struct {
        const char* what;
        bool pipe;
        const char* state;
    } cases[] = {
        {"a named pipe", true, "is not a regular file"},
        {"a byte longer than is read", false, "is longer than the 1048576 bytes read of it"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::remove(journal.c_str());
        std::remove((journal + ".bad").c_str());
        const std::string longer = "friend Ana\n" + std::string(most - 11, 'x') + "\n";
        if (c.pipe)
            ASSERT_EQ(::mkfifo(journal.c_str(), 0600), 0);
        else
            std::ofstream(journal, std::ios::binary) << longer;
        struct stat made {};
        ASSERT_EQ(::lstat(journal.c_str(), &made), 0);

        const RunResult run = runDaily(kLeaderboard + "wait 30\n");
        ASSERT_EQ(run.status, 0) << (run.status == 124 ? "held by the journal:\n" : "") << run.output;
        EXPECT_EQ(linesStartingWith(run.output, "GAMECENTER: leaderboard \"score\" shown").size(), 1u)
            << run.output;
        EXPECT_EQ(linesStartingWith(run.output, "kolva: "),
                  std::vector<std::string>{
                      told(journal, std::string(c.state) + "; kept as \"" + journal + ".bad\"")})
            << run.output;
        struct stat kept {};
        ASSERT_EQ(::lstat((journal + ".bad").c_str(), &kept), 0) << "nothing kept aside";
        EXPECT_TRUE(kept.st_dev == made.st_dev && kept.st_ino == made.st_ino) << "not the journal kept";
        if (!c.pipe) {
            EXPECT_TRUE(readFile(journal + ".bad") == longer) << "the kept journal changed";
        }
        EXPECT_FALSE(fileExists(journal)) << "the damaged journal is still in its place";
        EXPECT_EQ(linesStartingWith(run.output, "MISSES:"), std::vector<std::string>{"MISSES: 0"})
            << run.output;
    }
}

// A score is on the disk before the run goes on: the journal opened for it is synced before any
// other change in its folder (the profile's save after it), and a journal that the record made
// has its folder synced as well, so a power cut after the line "reporting score successed"
// loses neither the record nor the journal's name. A journal that was there needs no folder
// sync.
TEST_F(GameCenterRun, AScoreIsOnTheDiskBeforeTheRunGoesOn) {
    const std::string folder = home + "/data";
    const struct {
        const char* what;
        bool made;
    } cases[] = {{"a new journal", true}, {"a journal of friends", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::remove(journal.c_str());
        if (!c.made) std::ofstream(journal, std::ios::binary) << "friend Ana\n";
        const StoppedRun run =
            runStoppedAt(theGame(kHalfSize + kSkipUnread + "--play daily --ads none --script " +
                                 shellQuoted(writeScript("wait 200\n" + lostDailyRun()))),
                         home, Watched{folder, {folder + "/"}}, 1 << 30);
        ASSERT_EQ(run.error, "") << "the program could not be traced";
        ASSERT_FALSE(run.stopped);
        ASSERT_EQ(run.status, 0) << run.output;
        ASSERT_EQ(linesStartingWith(run.output, "GAMECENTER: reporting score successed").size(), 1u)
            << run.output;
        std::string steps;
        for (const std::string& s : run.steps) steps += "  " + s + "\n";
        // After the journal's opening: its sync, then (a new journal) the folder's, with no
        // other change between.
        std::vector<std::string> after;
        const auto opened = std::find(run.steps.begin(), run.steps.end(), "openat " + journal);
        ASSERT_NE(opened, run.steps.end()) << "the journal was never opened to append to:\n" << steps;
        for (auto s = opened + 1; s != run.steps.end() && after.size() < 2; ++s)
            if (s->rfind("tell ", 0) != 0) after.push_back(*s);
        std::vector<std::string> synced = {"fsync " + journal};
        if (c.made) synced.push_back("fsync " + folder);
        after.resize(synced.size());
        EXPECT_EQ(after, synced) << "the steps:\n" << steps;
        EXPECT_EQ(std::count(run.steps.begin(), run.steps.end(), "openat " + journal), 1) << steps;
    }
}

}  // namespace
}  // namespace ge2d::test::e2e
