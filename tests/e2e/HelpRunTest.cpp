// The complete help through the program: from the level list's settings, its help button
// shows the scrolling page over the settings, and the back key returns to them.

#include <cstdlib>

#include "e2e/ProgramRun.h"

namespace ge2d::test::e2e {
namespace {

struct Rgb {
    int r, g, b;
};

// The colour at (x, y), y from the top, of a 720 x 1280 screenshot.
::testing::AssertionResult colourAt(const std::string& png, int x, int y, Rgb* out) {
    uint8_t px[4];
    int w = 0, h = 0;
    if (!pixelOf(png, x, y, px, &w, &h)) return ::testing::AssertionFailure() << "cannot read " << png;
    if (w != 720 || h != 1280) return ::testing::AssertionFailure() << png << " is " << w << " x " << h;
    *out = Rgb{px[0], px[1], px[2]};
    return ::testing::AssertionSuccess();
}

// Within 6 per channel: the rasteriser's filtering of scaled frames may move a colour a step.
::testing::AssertionResult colourNear(const std::string& png, int x, int y, Rgb want) {
    Rgb got{};
    ::testing::AssertionResult read = colourAt(png, x, y, &got);
    if (!read) return read;
    if (std::abs(got.r - want.r) > 6 || std::abs(got.g - want.g) > 6 || std::abs(got.b - want.b) > 6)
        return ::testing::AssertionFailure()
               << png << " at (" << x << ", " << y << ") is " << got.r << "," << got.g << "," << got.b
               << ", not " << want.r << "," << want.g << "," << want.b;
    return ::testing::AssertionSuccess();
}

using HelpRun = ProgramRun;

TEST_F(HelpRun, TheSettingsHelpCoversThemAndTheBackKeyReturns) {
    const std::string home = dir + "home";
    // Past the logo, "levels", the list's settings button, then the settings' help button
    // (the same corner of the top bar).
    const std::string script =
        "wait 300\ntap 360 580\nwait 40\ntap 675 1212\nwait 30\ntap 675 1212\nwait 30\n"
        "screenshot " +
        dir + "help.png\nkey back\nwait 10\nscreenshot " + dir + "settings.png\n";
    RunResult run = runProgram("--game --script " + shellQuoted(writeScript(script)), home);
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(linesStartingWith(run.output, "MISSES:"), std::vector<std::string>{"MISSES: 0"}) << run.output;

    const Rgb background{255, 255, 245};
    const std::string help = dir + "help.png", settings = dir + "settings.png";
    // The settings' back button is covered by the page, and there again after the back key.
    EXPECT_TRUE(colourNear(help, 20, 68, background));
    EXPECT_TRUE(colourNear(settings, 20, 68, {107, 91, 149}));
    // The page itself: its fixed OK button and the gate's dark gateway in the first section.
    EXPECT_TRUE(colourNear(help, 440, 1090, {246, 166, 35}));
    EXPECT_TRUE(colourNear(help, 510, 240, {58, 38, 20}));
    EXPECT_TRUE(colourNear(settings, 440, 1090, background)) << "the help stayed on the screen";
}

}  // namespace
}  // namespace ge2d::test::e2e
