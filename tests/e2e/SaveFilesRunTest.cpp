// The program over saves it cannot read as its own: a newer version's longer profile is kept
// whole under its copy name before a save writes over it; a named pipe, a link to an endless
// device and a sparse gigabyte in the profile's place start and end the program normally,
// read no further than the profile's 259 bytes, each said on standard error and none lost.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

#include "e2e/ProgramRun.h"
#include "game/data/ProfileLayout.h"
#include "game/rules/GameDefaults.h"

namespace ge2d::test::e2e {
namespace {

// Short runs: the in-play screen of map 4 loads the saves and ends after five frames.
const std::string kShortRun = "--frames 5 --play 4 --ads none";

// Levels 1 and 2 won, 3 open, 1,234 coins, three tickets of five on a period long over, so
// the level list grants the two missing and saves the profile.
std::string soundProfile() {
    std::string bytes(size_t(gamedefaults::kProfileSize), '\0');
    bytes[profile::kLevelStateBase + 1] = 4;
    bytes[profile::kLevelStateBase + 2] = 4;
    bytes[profile::kLevelStateBase + 3] = 1;
    bytes[profile::kTickets] = 3;
    bytes[profile::kTicketCap] = 5;
    bytes[profile::kCoins] = char(1234 & 0xff);
    bytes[profile::kCoins + 1] = char(1234 >> 8);
    return bytes;
}

class SaveFilesRun : public ProgramRun {
protected:
    void SetUp() override {
        ProgramRun::SetUp();
        if (HasFatalFailure()) return;
        home = dir + "home";
        saved = home + "/data/kolva.data";
        ASSERT_EQ(::mkdir(home.c_str(), 0700), 0);
        ASSERT_EQ(::mkdir((home + "/data").c_str(), 0700), 0);
    }

    // The lines of the run headed "kolva: ", each with its line end.
    static std::string told(const RunResult& run) {
        std::string lines;
        for (const std::string& line : linesStartingWith(run.output, "kolva: ")) lines += line + "\n";
        return lines;
    }

    std::string keptLonger(size_t size) const {
        return "kolva: \"" + saved + "\" holds " + std::to_string(size) +
               " bytes, more than the 259 of this version's profile (a newer version's?); its first 259 are "
               "played; kept as \"" +
               saved + ".bad\"\n";
    }
    std::string keptNotRegular() const {
        return "kolva: \"" + saved +
               "\" is damaged (not a regular file; play starts from a new profile); kept as \"" + saved +
               ".bad\"\n";
    }

    std::string home, saved;  // the home folder, the profile in it
};

// A newer version's 439 bytes: its first 259 played, the whole kept as the profile loads and
// said, then the level list's grant saves this version's 259 bytes in its place.
TEST_F(SaveFilesRun, ALongerProfileIsKeptWholeBeforeItsFirstSave) {
    std::string newer = soundProfile();
    for (int i = 0; i < 180; ++i) newer += char(i * 7 + 1);
    std::ofstream(saved, std::ios::binary) << newer;
    // Past the logo, "levels": the list grants the tickets and saves.
    const RunResult run = runProgram(kHalfSize + kSkipUnread + "--ads none --script " +
                                         shellQuoted(writeScript("wait 240\ntap 360 580\nwait 60\n")),
                                     home);
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(told(run), keptLonger(439)) << run.output;
    EXPECT_EQ(readFile(saved + ".bad"), newer) << "the newer profile was not kept whole";
    const std::string now = readProfile(home);
    ASSERT_EQ(now.size(), 259u) << "no save of this version's profile:\n" << run.output;
    EXPECT_EQ(now[profile::kTickets], 5) << "the list's grant was not saved";
    EXPECT_EQ(savedInt(now, profile::kCoins), 1234) << "not played from its first bytes";
    EXPECT_EQ(now[profile::kLevelStateBase + 2], 4);
}

// A named pipe with no writer: a read that waited for one would never end. Should a start
// wait on it all the same, the guard writes nothing and closes the pipe long after any start
// on a loaded machine, so the run ends and the test fails instead of hanging.
TEST_F(SaveFilesRun, ANamedPipeAtTheProfileStartsAndEndsTheProgram) {
    ASSERT_EQ(::mkfifo(saved.c_str(), 0600), 0);
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false, guarded = false;
    std::thread guard([&] {
        std::unique_lock<std::mutex> lock(mutex);
        if (ended.wait_for(lock, std::chrono::minutes(4), [&] { return done; })) return;
        guarded = true;
        const int fd = ::open(saved.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) ::close(fd);
    });
    const RunResult run = runProgram(kShortRun, home);
    {
        std::lock_guard<std::mutex> lock(mutex);
        done = true;
    }
    ended.notify_one();
    guard.join();
    EXPECT_FALSE(guarded) << "the start waited on the pipe";
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(told(run), keptNotRegular()) << run.output;
    EXPECT_TRUE(S_ISFIFO(entryAt(saved + ".bad").st_mode)) << "the pipe was not kept";
}

// A link to /dev/zero: read to its end, it never ends; the link is kept, not what it names.
TEST_F(SaveFilesRun, ALinkToAnEndlessDeviceAtTheProfileStartsAndEndsTheProgram) {
    ASSERT_EQ(::symlink("/dev/zero", saved.c_str()), 0);
    const RunResult run = runProgram(kShortRun, home);
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(told(run), keptNotRegular()) << run.output;
    char target[64] = {};
    ASSERT_EQ(::readlink((saved + ".bad").c_str(), target, sizeof target - 1), 9) << "the link was not kept";
    EXPECT_STREQ(target, "/dev/zero");
}

// A damaged saved run behind the player's link (259 bytes of 0xff in a synced folder), played
// from twice: the first start tells it once, keeps it beside its target and takes the link with
// it; the second finds no saved run and says nothing, and no link to nothing was ever left.
TEST_F(SaveFilesRun, ADamagedRunBehindALinkIsToldOnceAndTheNextStartIsQuiet) {
    const std::string synced = dir + "sync/";
    ASSERT_EQ(::mkdir(synced.c_str(), 0700), 0);
    const std::string run = home + "/data/kolva4.data";
    std::ofstream(synced + "kolva4.data", std::ios::binary) << std::string(259, '\xff');
    ASSERT_EQ(::symlink((synced + "kolva4.data").c_str(), run.c_str()), 0);
    const std::string args = kShortRun + " --play 4";
    const RunResult first = runProgram(args, home);
    ASSERT_EQ(first.status, 0) << first.output;
    EXPECT_EQ(told(first), "kolva: \"" + synced +
                               "kolva4.data\" is damaged (monster count out of range; the saved run is not "
                               "resumed); kept as \"" +
                               synced + "kolva4.data.bad\"\n")
        << first.output;
    EXPECT_EQ(readFile(synced + "kolva4.data.bad"), std::string(259, '\xff'));
    struct stat st {};
    EXPECT_NE(::lstat(run.c_str(), &st), 0) << "the link to the damaged run stays";
    const RunResult second = runProgram(args, home);
    ASSERT_EQ(second.status, 0) << second.output;
    EXPECT_EQ(told(second), "") << second.output;
    EXPECT_NE(::lstat((run + ".bad").c_str(), &st), 0) << "something kept aside at the run's own name";
    EXPECT_NE(::lstat((synced + "kolva4.data.bad.2").c_str(), &st), 0) << "kept twice";
}

// A sparse gigabyte whose first 259 bytes are a profile: those are played, and the very file is
// kept, none of its length lost.
TEST_F(SaveFilesRun, ASparseGigabyteAtTheProfileIsPlayedFromItsFirstBytesAndKept) {
    const std::string head = soundProfile();
    std::ofstream(saved, std::ios::binary) << head;
    constexpr off_t kGigabyte = off_t(1) << 30;
    ASSERT_EQ(::truncate(saved.c_str(), kGigabyte), 0);
    const ino_t file = entryAt(saved).st_ino;
    const RunResult run = runProgram(kShortRun, home);
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(told(run), keptLonger(size_t(kGigabyte))) << run.output;
    const struct stat kept = entryAt(saved + ".bad");
    EXPECT_EQ(kept.st_ino, file) << "not the very file kept";
    EXPECT_EQ(kept.st_size, kGigabyte);
    EXPECT_EQ(headOf(saved + ".bad", 259), head);
}

}  // namespace
}  // namespace ge2d::test::e2e
