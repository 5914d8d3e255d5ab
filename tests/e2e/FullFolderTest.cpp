// A save folder with no space left, as a real file system has it: the program runs in a mount
// namespace of its own (unshare, as an ordinary user may) over a small tmpfs filled to the last
// page, where a file can still be made but no byte written to it. The start says that saves
// will not be kept, and that a damaged profile stays as it is (not even the record of its
// set-aside can be written), and nothing of the player's is lost or written over.

#include <sys/stat.h>

#include "core/files/AsideRecord.h"
#include "e2e/ProgramRun.h"
#include "game/data/ProfileLayout.h"

namespace ge2d::test::e2e {
namespace {

class FullFolder : public ProgramRun {
protected:
    // Runs the program with `args` over a full data folder that holds `profile` (none when
    // empty); what the folder held at the end is copied to `after`.
    RunResult runOverFullFolder(const std::string& args, const std::string& profile) {
        home = dir + "home";
        after = dir + "after/";
        for (const std::string& f : {home, home + "/data", home + "/config", home + "/cache", after})
            ::mkdir(f.c_str(), 0700);
        const std::string kept = dir + "profile";
        if (!profile.empty()) std::ofstream(kept, std::ios::binary) << profile;
        const std::string program = std::string(GE_BINARY_DIR) + "/bin/kolva";
        // The tmpfs goes with the namespace: its files are copied out before it ends.
        const std::string inside =
            "set -e; mount -t tmpfs -o size=64k tmpfs \"$1/data\"; "
            "if [ -s \"$2\" ]; then cp \"$2\" \"$1/data/kolva.data\"; fi; "
            "cat /dev/zero > \"$1/data/filler\" 2>/dev/null || true; "
            "set +e; env -u DISPLAY -u WAYLAND_DISPLAY KOLVA_HOME=\"$1\" \"$3\" --headless " +
            args + "; status=$?; rm -f \"$1/data/filler\"; cp -a \"$1/data/.\" \"$4\"; exit $status";
        const std::string command = "unshare --user --map-root-user --mount sh -c " + shellQuoted(inside) +
                                    " sh " + shellQuoted(home) + " " + shellQuoted(kept) + " " +
                                    shellQuoted(program) + " " + shellQuoted(after) + " 2>&1";
        RunResult result;
        FILE* pipe = popen(command.c_str(), "r");
        if (!pipe) return result;
        char buf[4096];
        for (size_t n; (n = fread(buf, 1, sizeof buf, pipe)) > 0;) result.output.append(buf, n);
        const int raw = pclose(pipe);
        result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        return result;
    }
    std::string home, after;
};

// A profile some way into play whose ticket cap reads 61 (its mend sets 5).
std::string profileWithCap(int cap) {
    std::string bytes(259, '\0');
    bytes[size_t(profile::kLevelStateBase + 1)] = 4;
    bytes[profile::kLevelStateBase + 2] = 1;
    bytes[profile::kTickets] = 5;
    bytes[profile::kTicketCap] = static_cast<char>(cap);
    bytes[profile::kCoins] = 100;
    return bytes;
}

TEST_F(FullFolder, TheStartSaysSavesWillNotBeKeptAndADamagedProfileStaysKept) {
    const std::string damaged = profileWithCap(61);
    const RunResult run = runOverFullFolder("--frames 5 --play 1 --ads none", damaged);
    ASSERT_EQ(run.status, 0) << "the run over a full folder (unshare and a tmpfs mount are needed):\n"
                             << run.output;
    const std::string data = home + "/data/";
    const std::vector<std::string> told = linesStartingWith(run.output, "kolva: ");
    const std::vector<std::string> expected = {
        "kolva: saves will not be kept: \"" + data + "\" is not a writable folder (No space left on device)",
        "kolva: \"" + data +
            "kolva.data\" is damaged (out of reach: ticket cap 61; it is set back, the rest "
            "kept) and cannot be kept aside (No space left on device); it stays as it is: saves will not be "
            "kept",
    };
    EXPECT_EQ(told, expected) << run.output;
    EXPECT_EQ(readFile(after + "kolva.data"), damaged) << "written over";
    struct stat st {};
    EXPECT_NE(::lstat((after + "kolva.data.bad").c_str(), &st), 0) << "said to stay, but kept";
    EXPECT_NE(::lstat(ge2d::files::asideRecordName(after + "kolva.data").c_str(), &st), 0)
        << "a record of no set-aside left";
}

// A run that saves as it goes over a full folder says it once, at the start, and never writes
// half a file: the level list grants the tickets that came due since long ago, and saves them.
TEST_F(FullFolder, ARunThatSavesSaysItOnce) {
    std::string saved = profileWithCap(5);
    saved[profile::kTickets] = 3;
    saved[profile::kTicketTime] = 1;
    const std::string script = writeScript("wait 240\ntap 360 580\nwait 30\n");
    const RunResult run = runOverFullFolder("--ads none --script " + shellQuoted(script), saved);
    ASSERT_EQ(run.status, 0) << "the run over a full folder (unshare and a tmpfs mount are needed):\n"
                             << run.output;
    EXPECT_EQ(linesStartingWith(run.output, "kolva: "),
              std::vector<std::string>{"kolva: saves will not be kept: \"" + home +
                                       "/data/\" is not a writable folder (No space left on device)"})
        << run.output;
    EXPECT_NE(run.output.find("GAMEDATA: the profile was not saved"), std::string::npos)
        << "no save was tried: the run does not show that a failed save stays quiet\n"
        << run.output;
    EXPECT_EQ(readFile(after + "kolva.data"), saved);
}

}  // namespace
}  // namespace ge2d::test::e2e
