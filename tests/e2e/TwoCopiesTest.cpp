// Two copies of the game on one home, as a player who starts the game twice has them: the first
// goes from its logo to its menu, the second plays a map meanwhile and leaves it mid-wave. The
// first is held once its start looked for a saved run and found none (its menu shown); the second
// runs whole meanwhile and saves its run. The first, let go, comes to its menu and ends with no run of its
// own in play: the second's saved run is not one it read or wrote, so it stays, said once in the
// first's log, and the next start resumes it.

#include <sys/stat.h>

#include <fstream>
#include <string>

#include "core/files/FileRead.h"
#include "e2e/ProgramRun.h"
#include "e2e/StepStop.h"
#include "game/rules/GameDefaults.h"

namespace ge2d::test::e2e {
namespace {

class TwoCopies : public ProgramRun {
protected:
    std::string script(const std::string& name, const std::string& text) {
        const std::string path = dir + name;
        std::ofstream(path) << text;
        return shellQuoted(path);
    }
};

TEST_F(TwoCopies, ARunTheOtherCopySavedOutlivesTheCopyThatNeverReadIt) {
    const std::string home = dir + "home";
    for (const char* f : {"", "/data", "/config", "/cache"}) ::mkdir((home + f).c_str(), 0700);
    const std::string saved = home + "/data/" + gamedefaults::kSnapshotName;
    // To the menu, and a while there.
    const Started first =
        theGame(kHalfSize + kSkipUnread + "--game --ads none --script " + script("first.txt", "wait 400\n"));
    // A tower built, the wave started, the run left mid-wave.
    const Started second =
        theGame(kHalfSize + kSkipUnread + "--play 4 --ads none --script " +
                script("second.txt", "wait 170\ndrag 120 85 48 446 10\nwait 30\ntap 360 986\nwait 300\n"));
    Watched watched{home + "/data", {saved}};
    watched.logLines = true;
    RunResult played;
    files::FileId left;  // the second's saved run
    const StoppedRun held = runStoppedWhen(
        first, home, watched,
        [](const std::string& moment, int) {
            return moment.rfind("after log COMMUNITY: show gamestart", 0) == 0;
        },
        [&] {
            played = runStarted(second, home, false);
            left = files::fileIdAt(saved);
        });
    ASSERT_EQ(held.error, "");
    ASSERT_TRUE(held.stopped) << "the first copy never showed its menu:\n" << held.output;
    ASSERT_EQ(played.status, 0) << played.output;
    ASSERT_TRUE(left.known()) << "the second copy saved no run:\n" << played.output;
    EXPECT_EQ(held.status, 0) << held.output;
    EXPECT_EQ(count(held.output, "resuming"), 0u) << "the first copy found a saved run:\n" << held.output;

    EXPECT_EQ(files::fileIdAt(saved), left) << "the first copy removed the second's run:\n" << held.output;
    EXPECT_EQ(count(held.output, "GAMEDATA: \"" + saved +
                                     "\" is not the saved run this run read or wrote; it stays as it is\n"),
              1u)
        << held.output;

    const RunResult next = runProgram(
        kHalfSize + kSkipUnread + "--play 4 --ads none --script " + script("next.txt", "wait 10\n"), home);
    ASSERT_EQ(next.status, 0) << next.output;
    EXPECT_EQ(linesStartingWith(next.output, "PLAY: resuming the saved run of map 4").size(), 1u)
        << next.output;
}

// The player's saved run is a link to a synced folder, and the player starts the game twice.
// One copy resumes the run and is held there; the other resumes the same run meanwhile and
// plays it, to its end (removing it with its link, as it may: it read that run) or only on
// (sent to the background, where it saves it). The first, let go, plays on or sits, and ends
// last. A run it changed is saved where the player's name leads then; one it did not change
// is not saved again: the other's newer run stays, or nothing where the other ended it.
struct Copies {
    bool secondEnds;  // the second copy plays the run to its end; else only on
    bool firstPlays;  // the first copy, let go, plays on; else it sits
};

class TwoCopiesOnOneRun : public TwoCopies {
protected:
    void play(const Copies& copies) {
        const std::string home = dir + "home";
        for (const char* f : {"", "/data", "/config", "/cache", "/synced"}) ::mkdir((home + f).c_str(), 0700);
        const std::string name = home + "/data/" + gamedefaults::kSnapshotName;
        const std::string synced = home + "/synced/" + gamedefaults::kSnapshotName;
        // A run of map 4 left mid-wave, then moved behind the player's link.
        const RunResult made = runProgram(
            kHalfSize + kSkipUnread + "--play 4 --ads none --script " +
                script("made.txt", "wait 170\ndrag 120 85 48 446 10\nwait 30\ntap 360 986\nwait 300\n"),
            home);
        ASSERT_EQ(made.status, 0) << made.output;
        ASSERT_EQ(::rename(name.c_str(), synced.c_str()), 0) << "no run saved:\n" << made.output;
        ASSERT_EQ(::symlink("../synced/kolva4.data", name.c_str()), 0);
        const std::string resumed = ge2d::test::readText(synced);

        // Resumed; when playing on, its break let go.
        const Started first =
            theGame(kHalfSize + kSkipUnread + "--play 4 --ads none --script " +
                    script("first.txt", copies.firstPlays ? "wait 60\ntap 360 85\nwait 60\n" : "wait 60\n"));
        // Resumed, its break let go, and played: a tower built, the wave started and played until
        // the run is lost; or a while, then to the background.
        const Started second = theGame(
            kHalfSize + kSkipUnread + "--play 4 --ads none --script " +
            script("second.txt", copies.secondEnds ? "wait 60\ntap 360 85\nwait 170\ndrag 120 85 48 446 10\n"
                                                     "wait 30\ntap 360 986\nwait 5000\n"
                                                   : "wait 60\ntap 360 85\nwait 100\nbackground\nwait 10\n"));
        Watched watched{home + "/data", {name}};
        watched.logLines = true;
        RunResult played;
        struct stat st {};
        bool linkLeft = true, runLeft = true;  // once the second copy ended
        std::string kept;                      // what the second copy saved
        const StoppedRun held = runStoppedWhen(
            first, home, watched,
            [](const std::string& moment, int) {
                return moment.rfind("after log GAME: resumed paused", 0) == 0;
            },
            [&] {
                played = runStarted(second, home, false);
                linkLeft = ::lstat(name.c_str(), &st) == 0;
                runLeft = ::lstat(synced.c_str(), &st) == 0;
                kept = ge2d::test::readText(synced);
            });
        ASSERT_EQ(held.error, "");
        ASSERT_TRUE(held.stopped) << "the first copy resumed no run:\n" << held.output;
        ASSERT_EQ(played.status, 0) << played.output;
        ASSERT_EQ(linesStartingWith(played.output, "PLAY: resuming the saved run of map 4").size(), 1u)
            << played.output;
        if (copies.secondEnds) {
            ASSERT_EQ(linesStartingWith(played.output, "GAME: run over: map 4").size(), 1u)
                << "the second copy did not play the run to its end:\n"
                << played.output;
            ASSERT_FALSE(linkLeft) << "the second copy left the player's link:\n" << played.output;
            ASSERT_FALSE(runLeft) << "the second copy left the run it ended:\n" << played.output;
        } else {
            ASSERT_TRUE(linkLeft) << played.output;
            ASSERT_NE(kept, resumed) << "the second copy saved no newer run:\n" << played.output;
        }
        EXPECT_EQ(held.status, 0) << held.output;

        const RunResult next = runProgram(
            kHalfSize + kSkipUnread + "--play 4 --ads none --script " + script("next.txt", "wait 10\n"),
            home);
        ASSERT_EQ(next.status, 0) << next.output;
        const size_t resumes = linesStartingWith(next.output, "PLAY: resuming the saved run of map 4").size();
        if (copies.firstPlays) {
            ASSERT_EQ(::lstat(name.c_str(), &st), 0) << "the first copy saved no run at the name:\n"
                                                     << held.output;
            EXPECT_TRUE(S_ISREG(st.st_mode));
            EXPECT_NE(::lstat(synced.c_str(), &st), 0) << "saved where no name leads:\n" << held.output;
            EXPECT_EQ(
                linesStartingWith(next.output, "PLAY: resuming the saved run of map 4 from \"" + name + "\"")
                    .size(),
                1u)
                << next.output;
        } else if (copies.secondEnds) {
            EXPECT_NE(::lstat(name.c_str(), &st), 0) << "the idle copy saved the ended run again:\n"
                                                     << held.output;
            EXPECT_NE(::lstat(synced.c_str(), &st), 0) << held.output;
            EXPECT_EQ(resumes, 0u) << next.output;
        } else {
            EXPECT_EQ(ge2d::test::readText(synced), kept) << "the idle copy saved over the newer run:\n"
                                                          << held.output;
            EXPECT_EQ(resumes, 1u) << next.output;
        }
    }
};

// The first copy plays on after the other ended the run: its save goes where the player's name
// leads now, the name itself. It went on to the synced file its start had found, though no name
// led there any more, and the next start resumed nothing.
TEST_F(TwoCopiesOnOneRun, ARunSavedAfterTheOtherCopyEndedItGoesWhereThePlayersNameLeads) {
    play({true, true});
}

// The first copy sits: it saves nothing, so the run the other ended stays ended. It used to
// write the run it read back at its end.
TEST_F(TwoCopiesOnOneRun, AnIdleCopyDoesNotBringBackARunTheOtherCopyEnded) {
    play({true, false});
}

// The first copy sits while the other plays on and saves: the next start resumes the played run.
// The idle copy used to write the run it read over the newer one at its end.
TEST_F(TwoCopiesOnOneRun, AnIdleCopyDoesNotSaveOverTheOtherCopysNewerRun) {
    play({false, false});
}

}  // namespace
}  // namespace ge2d::test::e2e
