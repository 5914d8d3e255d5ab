// Runs the program headless on the advert showcase: the SDK starts offline on its shipped
// list, a scripted tap plays the coin offer's rewarded advert, the demo card counts 5 s down
// on the virtual clock and a tap on its close button ends it. Checked: what the SDK and the
// game heard (the log), and the card and the scene in screenshots.

#include <png.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "ProgramRun.h"

namespace {

using ge2d::test::e2e::linesStartingWith;
using ge2d::test::e2e::runProgram;
using ge2d::test::e2e::RunResult;

// A screenshot's pixels, read at design points of the 720 x 1280 design area.
struct Shot {
    std::vector<uint8_t> rgba;
    int width = 0, height = 0;

    bool load(const std::string& path) {
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
        image.format = PNG_FORMAT_RGBA;
        rgba.assign(PNG_IMAGE_SIZE(image), 0);
        width = int(image.width);
        height = int(image.height);
        return png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr);
    }
    // True when the colour at design point (x, y), origin bottom left, is within 2 of r, g, b.
    bool is(float x, float y, int r, int g, int b) const {
        const int px = int(x * width / 720), py = int((1280 - y) * height / 1280);
        if (px < 0 || py < 0 || px >= width || py >= height) return false;
        const uint8_t* p = &rgba[(size_t(py) * size_t(width) + size_t(px)) * 4];
        return std::abs(p[0] - r) <= 2 && std::abs(p[1] - g) <= 2 && std::abs(p[2] - b) <= 2;
    }
};

struct Case {
    const char* name;
    int closeAfterFrames;  // after the tap that shows the card
    std::vector<std::string> outcome;
};

class AdCardRun : public ::testing::Test {
protected:
    void SetUp() override {
        dir = ge2d::test::scratchDir();
        std::ifstream program(std::string(GE_BINARY_DIR) + "/bin/kolva");
        ASSERT_TRUE(program.good()) << "build the program first: " << GE_BINARY_DIR
                                    << "/bin/kolva is missing";
    }
    std::string dir;
};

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
        const RunResult run = runProgram("--scene adcard --size 540x960 --script " + script, dir + "home");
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

        Shot shot;
        ASSERT_TRUE(shot.load(card)) << "no screenshot " << card;
        EXPECT_TRUE(shot.is(40, 40, 20, 24, 38)) << "the card covers the showcase";
        EXPECT_TRUE(shot.is(652, 1187, 27, 129, 201)) << "the close button's disc";
        EXPECT_TRUE(shot.is(200, 640, 246, 178, 42)) << "the countdown's panel";
        ASSERT_TRUE(shot.load(after)) << "no screenshot " << after;
        EXPECT_TRUE(shot.is(40, 40, 40, 96, 110)) << "the showcase is back";
        EXPECT_TRUE(shot.is(150, 610, 246, 178, 42)) << "its button";
    }
}

}  // namespace
