// The sound tool on small descriptions: a layer or a voice that clips on its way fails the
// tool, naming its line, although the final norm would bring the level back under full
// scale; full-scale noise through filters (what sox used to clip on its own) comes out clean.
// A description it cannot use fails it with one line naming its line, writing nothing.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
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
// nan and inf passed; a layer's length or an effect's made sox write without end); a program it
// could not start for an argument list too long (told as a program to install); each beside the
// ends of the ranges, which it makes. Each run is held to a file size far past what these make,
// twice what the tool lets one step write: a number let through wrote without end.
struct DescriptionCase {
    const char* what;
    std::string description;
    std::string said;    // after "soundgen: "; empty: made
    const char* before;  // words before the tool on its command line
};

TEST(SoundGenInputs, ADescriptionItCannotUseFailsNamingItsLineWritingNothing) {
    const std::string dir = ge2d::test::scratchDir() + "case/", streams = dir + "../";
    std::filesystem::create_directories(dir);
    const std::string line = "\"sounds.txt\" line ", layer = "layer 0.05 sine 440\n";
    const std::string tooLong =
        "sound a.mp3\nlayer 0.05 sine 440 | gain " + std::string(256 << 10, '1') + "\n";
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
        {"a note of too many beats", "sound a.mp3\nvoice 0.1 sine C4:1 E4:65\n",
         line + "2: bad note \"E4:65\" (NOTE:BEATS, beats from 0.25 to 64)", ""},
        {"a voice too long", "sound a.mp3\nvoice 10 sine C4:32 -:32\n",
         line + "2: this voice lasts 640 s, longer than 600 s", ""},
        {"a layer without end", "sound a.mp3\nlayer 1e9 sine 440\n",
         line + "2: bad length \"1e9\" (seconds from 0.001 to 600)", ""},
        {"a layer without its length, as long as its input", "sound a.mp3\nlayer sine 440\n",
         line + "2: bad length \"sine\" (seconds from 0.001 to 600)", ""},
        {"an effect that lengthens a layer past any sound", "sound a.mp3\nlayer 0.05 sine 440 | pad 0 1000\n",
         line +
             "2: cannot make this layer of a.mp3 (sox wrote past 67108864 bytes, more than a sound of 600 s "
             "takes)",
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
    };
    const std::string tool = std::string(GE_BINARY_DIR) + "/bin/soundgen";
    for (const DescriptionCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::ofstream(dir + "sounds.txt", std::ios::trunc) << c.description;
        const std::string command = "cd '" + dir + "' && prlimit --fsize=" + std::to_string(128 << 20) +
                                    " -- " + c.before + "'" + tool +
                                    "' --description sounds.txt --work w/x --out o/y >'" + streams +
                                    "out' 2>'" + streams + "err'";
        const int raw = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(raw)) << command;
        ASSERT_NE(WEXITSTATUS(raw), 127) << tool << " is missing: build target soundgen";
        const std::string out = ge2d::test::readText(streams + "out"),
                          err = ge2d::test::readText(streams + "err");
        if (c.said.empty()) {
            EXPECT_EQ(WEXITSTATUS(raw), 0) << err;
            EXPECT_EQ(ge2d::test::filesUnder(dir + "o"), "y/a.mp3\ny/b.mp3\n");
            std::filesystem::remove_all(dir + "o");
            std::filesystem::remove_all(dir + "w");
            continue;
        }
        EXPECT_EQ(WEXITSTATUS(raw), 1);
        EXPECT_EQ(err, "soundgen: " + c.said + "\n");
        EXPECT_EQ(out, "");
        // Its work folder and output folder may be made, but hold nothing.
        EXPECT_EQ(ge2d::test::filesUnder(dir), "sounds.txt\n");
    }
}

}  // namespace
