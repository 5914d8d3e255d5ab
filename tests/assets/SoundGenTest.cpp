// The sound tool on small descriptions: a layer or a voice that clips on its way fails the
// tool, naming its line, although the final norm would bring the level back under full
// scale; full-scale noise through filters (what sox used to clip on its own) comes out clean.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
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

}  // namespace
