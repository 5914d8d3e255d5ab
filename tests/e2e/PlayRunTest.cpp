// A run of level 4 through the program: built, interrupted mid-wave by the background, resumed
// paused at the next launch, continued and lost, with its result panel.

#include <sys/stat.h>

#include "e2e/ProgramRun.h"

namespace ge2d::test::e2e {
namespace {

bool fileExists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// Near enough to an expected colour (the llvmpipe rasteriser's rounding).
::testing::AssertionResult colourNear(const std::string& png, int x, int y, int r, int g, int b) {
    uint8_t px[4];
    int w = 0, h = 0;
    if (!pixelOf(png, x, y, px, &w, &h)) return ::testing::AssertionFailure() << "cannot read " << png;
    if (w != 720 || h != 1280) return ::testing::AssertionFailure() << png << " is " << w << " x " << h;
    if (std::abs(px[0] - r) > 6 || std::abs(px[1] - g) > 6 || std::abs(px[2] - b) > 6)
        return ::testing::AssertionFailure()
               << png << " at (" << x << ", " << y << ") is " << int(px[0]) << "," << int(px[1]) << ","
               << int(px[2]) << ", not " << r << "," << g << "," << b;
    return ::testing::AssertionSuccess();
}

using PlayRun = ProgramRun;

TEST_F(PlayRun, LevelRunResumesPausedAfterTheBackgroundAndEndsWithItsResult) {
    const std::string home = dir + "home";
    const std::string snapshot = home + "/data/kolva4.data";
    // A green tower from the menu onto cell (0, 3), then well into the first wave; the end
    // of the script sends the program to the background and ends it.
    RunResult first =
        runProgram("--play 4 --ads ready --script " + shellQuoted(writeScript("wait 170\n"
                                                                              "drag 120 85 48 446 10\n"
                                                                              "wait 1500\n"
                                                                              "screenshot " +
                                                                              dir + "midwave.png\n")),
                   home);
    ASSERT_EQ(first.status, 0) << first.output;
    EXPECT_EQ(linesStartingWith(first.output, "MISSES: 0").size(), 1u) << first.output;
    ASSERT_TRUE(fileExists(snapshot)) << "the background kept no run:\n" << first.output;

    // Relaunched: the saved run opens in the pause menu; the continue button lets it go on
    // until the lives run out.
    RunResult second =
        runProgram("--play 4 --ads ready --script " + shellQuoted(writeScript("wait 40\n"
                                                                              "screenshot " +
                                                                              dir +
                                                                              "resumed.png\n"
                                                                              "tap 360 85\n"
                                                                              "wait 40\n"
                                                                              "screenshot " +
                                                                              dir +
                                                                              "playing.png\n"
                                                                              "wait 4200\n"
                                                                              "screenshot " +
                                                                              dir + "lost.png\n")),
                   home);
    ASSERT_EQ(second.status, 0) << second.output;
    EXPECT_EQ(linesStartingWith(second.output, "PLAY: resuming the saved run of map 4").size(), 1u)
        << second.output;
    EXPECT_EQ(linesStartingWith(second.output, "MISSES: 0").size(), 1u) << second.output;
    // Paused: the orange continue button and the purple "paused" tag.
    EXPECT_TRUE(colourNear(dir + "resumed.png", 310, 1195, 246, 166, 35));
    EXPECT_TRUE(colourNear(dir + "resumed.png", 215, 545, 107, 91, 149));
    // Playing again: the tag has faded, the menu has slid away.
    EXPECT_FALSE(colourNear(dir + "playing.png", 215, 545, 107, 91, 149));
    EXPECT_FALSE(colourNear(dir + "playing.png", 310, 1195, 246, 166, 35));
    // Lost: the failed panel, and no run left to resume.
    EXPECT_TRUE(colourNear(dir + "lost.png", 200, 600, 107, 91, 149));
    EXPECT_FALSE(fileExists(snapshot)) << "a settled run was kept";
}

}  // namespace
}  // namespace ge2d::test::e2e
