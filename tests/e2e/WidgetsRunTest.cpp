// Runs the program headless on the widgets showcase with a scripted tap and a fast drag:
// one click is logged for the tapped row and none for the row the drag began on; the list
// coasts and rests; the screenshots show the rows where the logged offsets put them and
// nothing outside the view; a second run agrees frame for frame.

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <string>
#include <vector>

#include "ProgramRun.h"
#include "game/app/scenes/WidgetsScene.h"
#include "support/DecodedImage.h"

namespace {

using namespace ge2d::test::e2e;
using ge2d::test::DecodedImage;
namespace w = kolva::widgets;

constexpr int kScreenHeight = 1280;

// Exactly the colour, alpha included.
Colour opaque(const w::Rgb& c) {
    return Colour{c.r, c.g, c.b, 255};
}

// The colour at design point (x, y), y up, is exactly `want`.
::testing::AssertionResult colourAt(const DecodedImage& image, float x, float y, const Colour& want) {
    return pixelNear(image, static_cast<int>(x), kScreenHeight - 1 - static_cast<int>(y), want, 0);
}

// The offset in a "WIDGETS: ... y Y" line.
float offsetOf(const std::string& line) {
    return std::strtof(line.substr(line.rfind(' ') + 1).c_str(), nullptr);
}

// Every row whose middle is well inside the view shows its colour there; the gaps show the
// view's ground; above, below and beside the view only the page shows.
void expectListAt(const DecodedImage& shot, float offset, const std::string& which) {
    SCOPED_TRACE(which + " at offset " + std::to_string(offset));
    int rowsSeen = 0;
    for (int row = 0; row < w::kRows; ++row) {
        const float y = w::rowCentreY(row, offset);
        if (y < w::kViewY + 20 || y > w::kViewY + w::kViewHeight - 20) continue;
        ++rowsSeen;
        EXPECT_TRUE(colourAt(shot, 360, y, opaque(w::rowColour(row)))) << "row " << row << " at y " << y;
        const float gap = y + w::kRowHeight / 2 + w::kRowGap / 2;
        if (gap < w::kViewY + w::kViewHeight - 2) {
            EXPECT_TRUE(colourAt(shot, 360, gap, opaque(w::kViewGround))) << "gap above row " << row;
        }
    }
    EXPECT_GE(rowsSeen, 5);
    const Colour page = opaque(w::kPage);
    for (float x : {100.0f, 360.0f, 620.0f}) {
        EXPECT_TRUE(colourAt(shot, x, w::kViewY - 3, page)) << "below the view at x " << x;
        EXPECT_TRUE(colourAt(shot, x, w::kViewY + w::kViewHeight + 3, page)) << "above the view at x " << x;
    }
    EXPECT_TRUE(colourAt(shot, w::kViewX - 3, 600, page)) << "left of the view";
    EXPECT_TRUE(colourAt(shot, w::kViewX + w::kViewWidth + 3, 600, page)) << "right of the view";
    // The bar, 60 % of the way.
    const float barLeft = w::kBarX - w::kBarWidth / 2;
    EXPECT_TRUE(colourAt(shot, barLeft + 10, w::kBarY, opaque(w::kBarColour)));
    EXPECT_TRUE(colourAt(shot, barLeft + w::kBarWidth * 0.6f - 4, w::kBarY, opaque(w::kBarColour)));
    EXPECT_TRUE(colourAt(shot, barLeft + w::kBarWidth * 0.6f + 4, w::kBarY, page));
}

using WidgetsRun = ProgramRun;

TEST_F(WidgetsRun, ATapClicksOnceAFastDragCoastsToRestAndTwoRunsAgreeFrameForFrame) {
    // Row 2's middle and row 4's middle with the list at its top.
    const float row2 = w::rowCentreY(2, w::kTopOffset), row4 = w::rowCentreY(4, w::kTopOffset);
    std::vector<std::string> outputs;
    std::vector<std::vector<DecodedImage>> shots;
    for (int run = 0; run < 2; ++run) {
        const std::string prefix = dir + "run" + std::to_string(run) + "_";
        const std::string script = writeScript(
            "wait 10\nscreenshot " + prefix + "top.png\n" + "tap 360 " + std::to_string(row2) + "\nwait 5\n" +
            // 180 points up in six frames, lifted while moving: a throw.
            "drag 360 " + std::to_string(row4) + " 360 " + std::to_string(row4 + 180) + " 6\n" +
            "wait 20\nscreenshot " + prefix + "coasting.png\n" + "wait 400\nscreenshot " + prefix +
            "rest.png\n");
        RunResult result = runProgram(kSkipUnread + "--scene widgets --script " + script,
                                      dir + "home" + std::to_string(run));
        ASSERT_EQ(result.status, 0) << result.output;
        outputs.push_back(result.output);
        std::vector<DecodedImage> images;
        for (const char* name : {"top.png", "coasting.png", "rest.png"}) {
            images.push_back(ge2d::test::decodePng(prefix + name));
            ASSERT_TRUE(images.back().ok()) << prefix + name << ": " << images.back().error;
            ASSERT_EQ(images.back().width, 720);
            ASSERT_EQ(images.back().height, kScreenHeight);
        }
        shots.push_back(std::move(images));
    }

    const std::vector<std::string> lines = linesStartingWith(outputs[0], "WIDGETS:");
    EXPECT_EQ(lines, linesStartingWith(outputs[1], "WIDGETS:")) << "the replay differs";
    for (size_t i = 0; i < shots[0].size(); ++i)
        EXPECT_TRUE(shots[0][i].rgba == shots[1][i].rgba) << "screenshot " << i << " differs between runs";
    EXPECT_EQ(linesStartingWith(outputs[0], "MISSES:"), std::vector<std::string>{"MISSES: 0"}) << outputs[0];

    EXPECT_EQ(linesStartingWith(outputs[0], "WIDGETS: click"),
              std::vector<std::string>{"WIDGETS: click row 2"})
        << "one click for the tap, none for the row the drag began on";
    const std::vector<std::string> rests = linesStartingWith(outputs[0], "WIDGETS: rest");
    ASSERT_EQ(rests.size(), 1u) << outputs[0];
    const float rest = offsetOf(rests[0]);
    const std::vector<std::string> moves = linesStartingWith(outputs[0], "WIDGETS: frame");
    ASSERT_GT(moves.size(), 30u) << "moved on many frames: dragged, then coasting";
    EXPECT_EQ(offsetOf(moves.back()), rest);
    EXPECT_GT(rest, w::kTopOffset + 180 + 100) << "coasted well past where the finger let go";
    EXPECT_LT(rest, 0.0f);

    expectListAt(shots[0][0], w::kTopOffset, "top");
    expectListAt(shots[0][2], rest, "rest");
    EXPECT_FALSE(shots[0][1].rgba == shots[0][2].rgba) << "still moving 20 frames after the throw";
}

}  // namespace
