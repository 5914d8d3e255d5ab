// The sound tool on small descriptions: a layer or a voice that clips on its way fails the
// tool, naming its line, although the final norm would bring the level back under full
// scale; full-scale noise through filters (what sox used to clip on its own) comes out clean.
// A description it cannot use fails it with one line naming its line, writing nothing.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/TestEnv.h"

namespace {

struct SoundCase {
    const char* name;
    const char* description;
    int status;
    const char* err;  // on standard error; empty: no warning at all
};

const SoundCase kSoundCases[] = {
    {"a layer clipped by its own effect", "sound a.mp3\nlayer 0.05 sine 440 | gain 12\n", 1,
     "line 2: cannot make this layer of a.mp3"},
    {"a voice clipped by its effects",
     "sound b.mp3 norm -6\n# notes\nvoice 0.05 square C5:1 E5:1 | gain 14\n", 1,
     "line 3: cannot make this voice of b.mp3"},
    {"full-scale noise filtered, mixed",
     "sound c.mp3 norm -1\nvoice 0.1 whitenoise -:1 100:2 | highpass 6000\n"
     "layer 0.3 pinknoise | lowpass 3000\nlayer 0.3 square 110 | lowpass 300\n",
     0, ""},
};

TEST(SoundGen, ClippingOnTheWayFailsTheTool) {
    const std::string tool = std::string(GE_BINARY_DIR) + "/bin/soundgen";
    const std::string dir = ge2d::test::scratchDir();
    for (const SoundCase& c : kSoundCases) {
        SCOPED_TRACE(c.name);
        const std::string description = dir + "sounds.txt", err = dir + "err.txt";
        std::ofstream(description) << c.description;
        const std::string command = "'" + tool + "' --description '" + description + "' --work '" + dir +
                                    "work' --out '" + dir + "out' 2>'" + err + "' >/dev/null";
        const int raw = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(raw)) << command;
        ASSERT_NE(WEXITSTATUS(raw), 127) << tool << " is missing: build target soundgen";
        const std::string printed = ge2d::test::readText(err);
        EXPECT_EQ(WEXITSTATUS(raw), c.status) << printed;
        if (*c.err) {
            EXPECT_NE(printed.find(c.err), std::string::npos) << printed;
            EXPECT_NE(printed.find("clipped"), std::string::npos) << printed;
        } else {
            EXPECT_EQ(printed, "");
            EXPECT_FALSE(ge2d::test::readText(dir + "out/c.mp3").empty()) << "no sound made";
        }
    }
}

// A description the tool cannot use: a sound's name of a hidden file (it passed); a level or
// a length that is no number a sound needs (a norm of -1e30 had sox write a wave without end;
// nan and inf passed; a layer's length or an effect's made sox write without end); a sox effect
// that writes a file where it names (noiseprof wrote one, status 0), or that runs without end
// writing nothing (restart, past every bound on what it writes); a program it could not
// start for an argument list too long (told as a program to install); each beside the ends of
// the ranges, which it makes: a layer and a voice of 600 s among them, which the bound on what
// a step writes failed at the mix. A word quoted in its line is escaped (a quote in it ended it
// early), and one of a megabyte gives a line of at most 2 KiB. Each run is held to a file size
// far past what these make, more than twice what the tool lets one step write: a number let
// through wrote without end.
struct DescriptionCase {
    const char* what;
    std::string description;
    std::string said;    // after "soundgen: "; empty: made. kCut: what stands there is cut
    const char* before;  // words before the tool on its command line
    const char* made = "y/a.mp3\ny/b.mp3\n";
};

// Where a line's middle, a word too long to say whole, is cut.
constexpr const char* kCut = "[cut]";

TEST(SoundGenInputs, ADescriptionItCannotUseFailsNamingItsLineWritingNothing) {
    const std::string dir = ge2d::test::scratchDir() + "case/", streams = dir + "../";
    std::filesystem::create_directories(dir);
    const std::string line = "\"sounds.txt\" line ", layer = "layer 0.05 sine 440\n";
    const std::string tooLong =
        "sound a.mp3\nlayer 0.05 sine 440 | gain " + std::string(256 << 10, '1') + "\n";
    const std::string megabyte(1 << 20, '1');
    const std::string fileEffect = " is a sox effect that reads or writes a file by name";
    const DescriptionCase cases[] = {
        {"a hidden name", "sound .hidden.mp3\n" + layer,
         line + "1: \".hidden.mp3\" is no plain file name (it starts with \".\")", ""},
        {"a norm far below", "sound a.mp3 norm -1e30\n" + layer,
         line + "1: bad norm \"-1e30\" (a level from -60 to 0 dBFS)", ""},
        {"a norm above full scale", "sound a.mp3 norm 1\n" + layer,
         line + "1: bad norm \"1\" (a level from -60 to 0 dBFS)", ""},
        {"a norm not a number", "sound a.mp3 norm nan\n" + layer,
         line + "1: bad norm \"nan\" (a level from -60 to 0 dBFS)", ""},
        {"a beat not a number", "sound a.mp3\nvoice nan sine C4:1\n",
         line + "2: bad beat \"nan\" (seconds from 0.04 to 10)", ""},
        {"an endless beat", "sound a.mp3\nvoice inf sine C4:1\n",
         line + "2: bad beat \"inf\" (seconds from 0.04 to 10)", ""},
        {"a beat too long", "sound a.mp3\nvoice 11 sine C4:1\n",
         line + "2: bad beat \"11\" (seconds from 0.04 to 10)", ""},
        {"a beat too short", "sound a.mp3\nvoice 0.039 sine C4:1\n",
         line + "2: bad beat \"0.039\" (seconds from 0.04 to 10)", ""},
        {"a note of too many beats", "sound a.mp3\nvoice 0.1 sine C4:1 E4:65\n",
         line + "2: bad note \"E4:65\" (NOTE:BEATS, beats from 0.25 to 64)", ""},
        {"a voice too long", "sound a.mp3\nvoice 10 sine C4:32 -:32\n",
         line + "2: this voice lasts 640 s, longer than 600 s", ""},
        {"a layer without end", "sound a.mp3\nlayer 1e9 sine 440\n",
         line + "2: bad length \"1e9\" (seconds from 0.001 to 600)", ""},
        {"a layer without its length, as long as its input", "sound a.mp3\nlayer sine 440\n",
         line + "2: bad length \"sine\" (seconds from 0.001 to 600)", ""},
        {"an effect that lengthens a layer past any sound", "sound a.mp3\nlayer 0.05 sine 440 | pad 0 2000\n",
         line +
             "2: cannot make this layer of a.mp3 (sox wrote past 106016400 bytes, more than a sound of 600 s "
             "takes)",
         ""},
        {"an effect that writes a file, among a layer's words",
         "sound a.mp3\nlayer 0.2 sine 440 noiseprof x.prof\n", line + "2: \"noiseprof\"" + fileEffect, ""},
        {"an effect that writes a file, a voice's type in capitals",
         "sound a.mp3\nvoice 0.1 SPECTROGRAM C4:1\n", line + "2: \"SPECTROGRAM\"" + fileEffect, ""},
        {"a chain run again without end, writing nothing",
         "sound a.mp3\nlayer 0.1 sine 440 | trim 1 : restart\n",
         line + "2: \"restart\" is a sox effect that runs its chain again without end", ""},
        {"a statement with a quote and an escape", "sound a.mp3\nla\"yer\x1b[0m 0.1 sine 440\n",
         line + "2: unknown statement \"la\\x22yer\\x1b[0m\"", ""},
        {"a word of a megabyte", "sound a.mp3\nlayer " + megabyte + "\n",
         line + "2: bad length \"1111" + kCut + "1111\" (seconds from 0.001 to 600)", ""},
        {"a name too long for a file", "sound " + std::string(252, 'a') + ".mp3\n" + layer,
         line + "1: \"" + std::string(252, 'a') +
             ".mp3\" is no plain file name (it is longer than 255 bytes)",
         ""},
        {"an argument list too long", tooLong,
         line + "2: cannot make this layer of a.mp3 (cannot run sox (Argument list too long))", ""},
        {"sox not installed", "sound a.mp3\n" + layer,
         line + "2: cannot make this layer of a.mp3 (cannot run sox (No such file or directory; "
                "scripts/setup installs it))",
         "env PATH=/nonexistent "},
        {"the ends of the ranges",
         "sound a.mp3 norm -60\nvoice 0.04 sine C4:0.25 -:64\nsound b.mp3 norm -0.5\nvoice 10 sine C4:0.25\n",
         "", ""},
        // Silent, so lame encodes them fast.
        {"a layer and a voice of the longest sound",
         "sound a.mp3\nlayer 600 sine 440 | vol 0\nvoice 10 sine -:60\n", "", "", "y/a.mp3\n"},
    };
    const std::string tool = std::string(GE_BINARY_DIR) + "/bin/soundgen";
    for (const DescriptionCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::ofstream(dir + "sounds.txt", std::ios::trunc) << c.description;
        // timeout: a hang guard only, far past any run here (restart ran for ever).
        const std::string command =
            "cd '" + dir + "' && timeout 600 prlimit --fsize=" + std::to_string(256 << 20) + " -- " +
            c.before + "'" + tool + "' --description sounds.txt --work w/x --out o/y >'" + streams +
            "out' 2>'" + streams + "err'";
        const int raw = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(raw)) << command;
        ASSERT_NE(WEXITSTATUS(raw), 127) << tool << " is missing: build target soundgen";
        const std::string out = ge2d::test::readText(streams + "out"),
                          err = ge2d::test::readText(streams + "err");
        if (c.said.empty()) {
            EXPECT_EQ(WEXITSTATUS(raw), 0) << err;
            EXPECT_EQ(ge2d::test::filesUnder(dir + "o"), c.made);
            std::filesystem::remove_all(dir + "o");
            std::filesystem::remove_all(dir + "w");
            continue;
        }
        EXPECT_EQ(WEXITSTATUS(raw), 1);
        const size_t cut = c.said.find(kCut);
        if (cut == std::string::npos) {
            EXPECT_EQ(err, "soundgen: " + c.said + "\n");
        } else {
            const std::string head = "soundgen: " + c.said.substr(0, cut),
                              tail = c.said.substr(cut + std::strlen(kCut)) + "\n";
            EXPECT_EQ(err.substr(0, head.size()), head);
            EXPECT_LE(err.size(), 2048u);
            EXPECT_EQ(err.substr(err.size() - std::min(err.size(), tail.size())), tail);
        }
        EXPECT_EQ(out, "");
        // Its work folder and output folder may be made, but hold nothing.
        EXPECT_EQ(ge2d::test::filesUnder(dir), "sounds.txt\n");
    }
}

// What stands where the tool writes in its work folder, and is not a regular file of its own: a
// symbolic link at a wave, at the mp3, at a note's or a part's wave (sox and lame wrote through
// it, into a file outside both folders, status 0), or at a sound's folder, leading to another
// (they wrote into that); a hard link to the file outside; a named pipe (sox waited on it for
// ever). Each fails the run naming it, before any program writes there: the file and the
// folder outside stay as they were, what stood at the name in its place.
TEST(SoundGenInputs, ALinkOrAPipeWhereItWritesFailsNamingItAndWritesNothingThere) {
    const std::string dir = ge2d::test::scratchDir(), outside = dir + "outside.txt", work = dir + "w/",
                      elsewhere = dir + "elsewhere";
    enum class Stands { link, hardLink, pipe };
    const struct {
        const char* name;  // under the work folder
        Stands stands;
        std::string said;  // after "soundgen: "
    } cases[] = {
        {"a.wav", Stands::link, "cannot write \"w/a.wav\" (it is a symbolic link)"},
        {"a.mp3", Stands::link, "cannot write \"w/a.mp3\" (it is a symbolic link)"},
        {"a/part0.wav", Stands::link, "cannot write \"w/a/part0.wav\" (it is a symbolic link)"},
        {"a/part1.wav", Stands::link, "cannot write \"w/a/part1.wav\" (it is a symbolic link)"},
        {"a/voice1-note0.wav", Stands::link, "cannot write \"w/a/voice1-note0.wav\" (it is a symbolic link)"},
        {"a", Stands::link, "cannot make \"w/a/\" (it is a symbolic link)"},  // to a folder
        {"a.wav", Stands::hardLink,
         "cannot write \"w/a.wav\" (it is a hard link, a file of other names too)"},
        {"a/part0.wav", Stands::pipe, "cannot write \"w/a/part0.wav\" (it is a named pipe)"},
    };
    std::ofstream(dir + "sounds.txt") << "sound a.mp3\nlayer 0.05 sine 440\nvoice 0.1 sine C4:1\n";
    const std::string tool = std::string(GE_BINARY_DIR) + "/bin/soundgen";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(work);
        std::filesystem::remove_all(dir + "o");
        std::filesystem::remove_all(elsewhere);
        // The sound's folder, unless the case puts something else there.
        std::filesystem::create_directories(std::string(c.name) == "a" ? work : work + "a");
        std::ofstream(outside, std::ios::trunc) << "not the tool's\n";
        std::filesystem::create_directories(elsewhere);
        const std::string at = work + c.name;
        if (c.stands == Stands::link)
            std::filesystem::create_symlink(std::string(c.name) == "a" ? elsewhere : outside, at);
        else if (c.stands == Stands::hardLink)
            std::filesystem::create_hard_link(outside, at);
        else
            ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0) << std::strerror(errno);
        // A hang guard only: sox opened a pipe for writing and waited for a reader for ever.
        const std::string command = "cd '" + dir + "' && timeout 600 '" + tool +
                                    "' --description sounds.txt --work w --out o >out.txt 2>err.txt";
        const int raw = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(raw)) << command;
        ASSERT_NE(WEXITSTATUS(raw), 127) << tool << " is missing: build target soundgen";
        EXPECT_EQ(WEXITSTATUS(raw), 1);
        EXPECT_EQ(ge2d::test::readText(dir + "err.txt"), "soundgen: " + c.said + "\n");
        EXPECT_EQ(ge2d::test::headOf(outside, 32), "not the tool's\n");
        EXPECT_EQ(ge2d::test::filesUnder(elsewhere), "");
        const struct stat st = ge2d::test::entryAt(at);
        EXPECT_TRUE(c.stands == Stands::link   ? S_ISLNK(st.st_mode)
                    : c.stands == Stands::pipe ? S_ISFIFO(st.st_mode)
                                               : S_ISREG(st.st_mode))
            << "what stood at its name was replaced";
        EXPECT_EQ(ge2d::test::filesUnder(dir + "o"), "");
    }
}

}  // namespace
