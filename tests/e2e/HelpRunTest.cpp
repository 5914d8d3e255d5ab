// The complete help through the program: from the level list's settings, its help button
// shows the scrolling page over the settings, and the back key returns to them.

#include "e2e/ProgramRun.h"

namespace ge2d::test::e2e {
namespace {

constexpr auto colourNear = &colourNearIn<720>;

using HelpRun = ProgramRun;

TEST_F(HelpRun, TheSettingsHelpCoversThemAndTheBackKeyReturns) {
    const std::string home = dir + "home";
    // Past the logo, "levels", the list's settings button, then the settings' help button
    // (the same corner of the top bar).
    const std::string script =
        "wait 300\ntap 360 580\nwait 40\ntap 675 1212\nwait 30\ntap 675 1212\nwait 30\n"
        "screenshot " +
        dir + "help.png\nkey back\nwait 10\nscreenshot " + dir + "settings.png\n";
    RunResult run = runProgram(kSkipUnread + "--game --script " + shellQuoted(writeScript(script)), home);
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(linesStartingWith(run.output, "MISSES:"), std::vector<std::string>{"MISSES: 0"}) << run.output;

    const std::string help = dir + "help.png", settings = dir + "settings.png";
    // The settings' back button is covered by the page, and there again after the back key.
    EXPECT_TRUE(colourNear(help, 20, 68, 255, 255, 245));
    EXPECT_TRUE(colourNear(settings, 20, 68, 107, 91, 149));
    // The page itself: its fixed OK button and the gate's dark gateway in the first section.
    EXPECT_TRUE(colourNear(help, 440, 1090, 246, 166, 35));
    EXPECT_TRUE(colourNear(help, 510, 240, 58, 38, 20));
    EXPECT_TRUE(colourNear(settings, 440, 1090, 255, 255, 245)) << "the help stayed on the screen";
}

}  // namespace
}  // namespace ge2d::test::e2e
