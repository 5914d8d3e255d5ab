// Runs the program headless on the advert showcase: the SDK starts offline on its shipped
// list, a scripted tap plays the coin offer's rewarded advert, the demo card counts 5 s down
// on the virtual clock and a tap on its close button ends it. Checked: what the SDK and the
// game heard (the log), and the card and the scene in screenshots.

#include <fstream>
#include <string>
#include <vector>

#include "ProgramRun.h"

namespace {

using ge2d::test::DecodedImage;
using ge2d::test::decodePng;
using ge2d::test::e2e::kSkipUnread;
using ge2d::test::e2e::linesStartingWith;
using ge2d::test::e2e::pixelNear;
using ge2d::test::e2e::runProgram;
using ge2d::test::e2e::RunResult;

// The colour at design point (x, y), origin bottom left, of a screenshot of the 720 x 1280
// design area at any size, within 2 of r, g, b.
::testing::AssertionResult colourAt(const DecodedImage& shot, float x, float y, int r, int g, int b) {
    return pixelNear(shot, int(x * shot.width / 720), int((1280 - y) * shot.height / 1280), {r, g, b}, 2);
}

struct Case {
    const char* name;
    int closeAfterFrames;  // after the tap that shows the card
    std::vector<std::string> outcome;
};

using AdCardRun = ge2d::test::e2e::ProgramRun;

TEST_F(AdCardRun, ATapPlaysTheDemoCardAndOnlyAWatchedOneRewards) {
    const Case cases[] = {
        {"watched",
         320,
         {"ADS: demo advert watched to the end", "ADS: completed unityads", "ADS: reward unityads",
          "ADCARD: rewards 1", "ADS: demo advert closed after the countdown", "ADS: closed unityads"}},
        {"closed-early",
         90,
         {"ADS: demo advert closed early", "ADS: reward refused unityads (no error)", "ADCARD: refusals 1",
          "ADS: closed unityads"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string card = dir + c.name + "-card.png", after = dir + c.name + "-after.png";
        const std::string script = dir + "script.txt";
        // The button is at (360, 560); the card's close button at (652, 1212). 540 x 960
        // pixels: the design area at three quarters, so pixels and points differ.
        std::ofstream(script) << "wait 10\ntap 360 560\nwait 60\nscreenshot " << card << "\nwait "
                              << c.closeAfterFrames - 60 << "\ntap 652 1212\nwait 5\nscreenshot " << after
                              << "\n";
        const RunResult run =
            runProgram(kSkipUnread + "--scene adcard --size 540x960 --script " + script, dir + "home");
        ASSERT_EQ(run.status, 0) << run.output;
        EXPECT_EQ(linesStartingWith(run.output, "MISSES:"), std::vector<std::string>{"MISSES: 0"})
            << run.output;
        EXPECT_EQ(linesStartingWith(run.output, "ADCARD: advert ready"),
                  std::vector<std::string>{"ADCARD: advert ready for slot 3"});
        EXPECT_EQ(linesStartingWith(run.output, "ADCARD: showing"),
                  std::vector<std::string>{"ADCARD: showing slot 3 (Bk3NpQv5MsJd7XeLh2F)"});
        // From the card's first event on, in order.
        std::vector<std::string> heard;
        bool shown = false;
        for (const std::string& line : linesStartingWith(run.output, "AD")) {
            shown = shown || line == "ADS: shown unityads";
            if (shown && line != "ADS: shown unityads") heard.push_back(line);
        }
        EXPECT_EQ(heard, c.outcome) << run.output;

        DecodedImage shot = decodePng(card);
        ASSERT_TRUE(shot.ok()) << "no screenshot " << card;
        EXPECT_TRUE(colourAt(shot, 40, 40, 20, 24, 38)) << "the card covers the showcase";
        EXPECT_TRUE(colourAt(shot, 652, 1187, 27, 129, 201)) << "the close button's disc";
        EXPECT_TRUE(colourAt(shot, 200, 640, 246, 178, 42)) << "the countdown's panel";
        shot = decodePng(after);
        ASSERT_TRUE(shot.ok()) << "no screenshot " << after;
        EXPECT_TRUE(colourAt(shot, 40, 40, 40, 96, 110)) << "the showcase is back";
        EXPECT_TRUE(colourAt(shot, 150, 610, 246, 178, 42)) << "its button";
    }
}

}  // namespace
