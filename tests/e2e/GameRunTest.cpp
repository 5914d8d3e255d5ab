// The game from its logo as a program: a run of level 4 started from the menus, sent to the
// background mid-wave and ended with the program; the next launch shows the logo again and
// then the run, resumed in the pause menu. A run sent to the background in the frame its first
// break is skipped resumes too.

#include <sys/stat.h>

#include <ctime>
#include <fstream>

#include "e2e/ProgramRun.h"

namespace ge2d::test::e2e {
namespace {

constexpr auto colourNear = &colourNearIn<720>;

// A profile with levels 1 to 3 passed and 4 open, five tickets of five.
void writeProfile(const std::string& path) {
    std::string bytes(259, '\0');
    for (int level = 1; level <= 3; ++level) bytes[size_t(12 + level)] = 4;
    bytes[12 + 4] = 1;
    bytes[213] = 5;
    bytes[214] = 5;
    const uint32_t now = uint32_t(std::time(nullptr));
    for (int i = 0; i < 4; ++i) bytes[size_t(215 + i)] = char((now >> (8 * i)) & 0xff);
    std::ofstream(path, std::ios::binary) << bytes;
}

using GameRun = ProgramRun;

TEST_F(GameRun, ARunLeftInTheBackgroundResumesPausedAfterTheNextLogo) {
    const std::string home = dir + "home";
    ASSERT_EQ(system(("mkdir -p " + shellQuoted(home + "/data")).c_str()), 0);
    writeProfile(home + "/data/kolva.data");
    const std::string snapshot = home + "/data/kolva4.data";
    // Past the logo, "levels", level 4, past the ready-go, a green tower onto cell (0, 3),
    // into the first wave; the script's end sends the program to the background and ends it.
    RunResult first = runProgram(kSkipUnread + "--game --script " +
                                     shellQuoted(writeScript("wait 300\n"
                                                             "screenshot " +
                                                             dir +
                                                             "menu.png\n"
                                                             "tap 360 580\n"
                                                             "wait 40\n"
                                                             "screenshot " +
                                                             dir +
                                                             "list.png\n"
                                                             "tap 120 654\n"
                                                             "wait 200\n"
                                                             "drag 120 85 48 446 10\n"
                                                             "wait 900\n"
                                                             "screenshot " +
                                                             dir + "midwave.png\n")),
                                 home);
    ASSERT_EQ(first.status, 0) << first.output;
    EXPECT_EQ(linesStartingWith(first.output, "MISSES: 0").size(), 1u) << first.output;
    ASSERT_TRUE(fileExists(snapshot)) << "the background kept no run:\n" << first.output;

    RunResult second = runProgram(kSkipUnread + "--game --script " +
                                      shellQuoted(writeScript("wait 30\n"
                                                              "screenshot " +
                                                              dir +
                                                              "logo.png\n"
                                                              "wait 300\n"
                                                              "screenshot " +
                                                              dir + "resumed.png\n")),
                                  home);
    ASSERT_EQ(second.status, 0) << second.output;
    EXPECT_EQ(linesStartingWith(second.output, "APP: resuming the saved run of map 4").size(), 1u)
        << second.output;
    EXPECT_EQ(linesStartingWith(second.output, "MISSES: 0").size(), 1u) << second.output;
    // The logo first: white around its drawing.
    EXPECT_TRUE(colourNear(dir + "logo.png", 20, 20, 255, 255, 255));
    EXPECT_FALSE(colourNear(dir + "logo.png", 360, 690, 255, 255, 255));
    // Then the run, paused: the orange continue button and the purple "paused" tag.
    EXPECT_TRUE(colourNear(dir + "resumed.png", 310, 1195, 246, 166, 35));
    EXPECT_TRUE(colourNear(dir + "resumed.png", 215, 545, 107, 91, 149));
}

// The first break ended early by a tap on the start in the very frame the run goes to the
// background: the run is saved as it stands, its break run out before the first wave, and the
// next plain start resumes it.
TEST_F(GameRun, ARunLeftInTheBackgroundAsItsFirstBreakIsSkippedResumes) {
    const std::string home = dir + "home";
    const std::string snapshot = home + "/data/kolva4.data";
    // Past the ready-go of map 4, a green tower onto cell (0, 3), then the start tapped and the
    // background in one frame.
    RunResult first = runProgram(kSkipUnread + "--play 4 --ads none --script " +
                                     shellQuoted(writeScript("wait 170\n"
                                                             "drag 120 85 48 446 10\n"
                                                             "wait 30\n"
                                                             "tap 360 986\n"
                                                             "background\n")),
                                 home);
    ASSERT_EQ(first.status, 0) << first.output;
    const std::string saved = readFile(snapshot);
    ASSERT_GE(saved.size(), 168u) << "the background kept no run:\n" << first.output;
    // Saved in the frame of the skip: no break left, no wave begun yet, the tower standing.
    EXPECT_EQ(savedInt(saved, 4), 0) << "countdown";
    EXPECT_EQ(savedInt(saved, 20), 0) << "wave";
    EXPECT_EQ(savedInt(saved, 164), 1) << "towers";

    RunResult second = runProgram(kSkipUnread + "--frames 300", home);
    ASSERT_EQ(second.status, 0) << second.output;
    EXPECT_EQ(linesStartingWith(second.output, "APP: resuming the saved run of map 4").size(), 1u)
        << second.output;
    EXPECT_EQ(second.output.find("is damaged"), std::string::npos) << second.output;
    EXPECT_FALSE(fileExists(snapshot + ".bad"));
    EXPECT_EQ(readFile(snapshot), saved) << "a resumed run keeps its file as it was";
}

}  // namespace
}  // namespace ge2d::test::e2e
