// Runs the program headless on the special-nodes showcase: probes its screenshot inside and
// outside each clip, at the gradient's ends and the timers' edges, and decodes the PNG and
// JPEG its render texture saved in the writable folder.

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <string>
#include <vector>

#include "ProgramRun.h"
#include "game/app/scenes/SpecialNodesScene.h"
#include "support/DecodedImage.h"

namespace {

using namespace ge2d::test::e2e;
using ge2d::test::DecodedImage;
namespace sp = kolva::special;

constexpr int kScreenHeight = 1280;
const Colour kGround{30, 30, 40, 255};
const Colour kPurple{150, 60, 200, 255};
const Colour kWhite{255, 255, 255, 255};

struct Probe {
    float x, y;  // design points, y up
    Colour expected;
    int tolerance;
    const char* what;
};

using SpecialNodesRun = ProgramRun;

TEST_F(SpecialNodesRun, ScreenshotShowsEveryNodeAndTheRenderTextureSavesPngAndJpeg) {
    const std::string shot = dir + "special.png";
    // Two seconds: the timers, four seconds a sweep, stand near half way; the saves happened
    // one second in.
    const std::string script = writeScript("wait 120\nscreenshot " + shot + "\n");
    RunResult run = runProgram("--scene special --script " + script, dir + "home");
    ASSERT_EQ(run.status, 0) << run.output;
    const std::string data = dir + "home/data/";
    EXPECT_EQ(linesStartingWith(run.output, "SPECIAL:"),
              (std::vector<std::string>{"SPECIAL: saved " + data + "special_nodes.png",
                                        "SPECIAL: saved " + data + "special_nodes.jpg"}))
        << run.output;
    EXPECT_EQ(linesStartingWith(run.output, "MISSES:"), std::vector<std::string>{"MISSES: 0"}) << run.output;

    const DecodedImage screen = ge2d::test::decodePng(shot);
    ASSERT_TRUE(screen.ok()) << screen.error;
    ASSERT_EQ(screen.width, 720);
    ASSERT_EQ(screen.height, kScreenHeight);
    const float copyLeft = sp::kCopyX - sp::kCopyWidth / 2, copyTop = sp::kCopyY + sp::kCopyHeight / 2;
    const float barLeft = sp::kBarX - sp::kBarWidth / 2;
    const Probe probes[] = {
        // The gradient runs from blue on the left to yellow on the right (rasteriser steps: 2).
        {2, 1200, {1, 1, 254, 255}, 2, "gradient start"},
        {717, 1200, {254, 254, 1, 255}, 2, "gradient end"},
        {360, sp::kGradientBottom - 5, kGround, 0, "below the gradient"},
        // Near half way: the bar from the left up to about the middle, the pie the right half.
        {barLeft + 40, sp::kBarY, {60, 200, 60, 255}, 0, "bar, filled part"},
        {barLeft + 250, sp::kBarY, kGround, 0, "bar, part still to fill"},
        {sp::kRadialX + 50, sp::kRadialY + 50, {240, 140, 20, 255}, 0, "pie, swept quarter"},
        {sp::kRadialX - 50, sp::kRadialY + 50, kGround, 0, "pie, quarter still to sweep"},
        // The hexagon: fill, its border at the right corner, beyond the border.
        {sp::kPolygonX, sp::kPolygonY, kPurple, 0, "polygon fill"},
        {sp::kPolygonX + sp::kPolygonRadius + 2, sp::kPolygonY, kWhite, 0, "polygon border"},
        {sp::kPolygonX + sp::kPolygonRadius + 20, sp::kPolygonY, kGround, 0, "beyond the polygon"},
        // Round clip: its square shows only inside the circle (off the sprites' lane).
        {sp::kClipX, sp::kClipY + 70, {40, 90, 200, 255}, 0, "inside the clip"},
        {sp::kClipX, sp::kClipY + sp::kClipRadius + 15, kGround, 0, "outside the clip, inside its square"},
        {sp::kClipX + 120, sp::kClipY + 120, kGround, 0, "square's corner, outside the clip"},
        // Inverted clip: a hole in its square.
        {sp::kInvertedX, sp::kInvertedY + 40, kGround, 0, "inside the inverted clip's hole"},
        {sp::kInvertedX, sp::kInvertedY + 110, {20, 160, 150, 255}, 0, "inverted clip's ring"},
        {sp::kInvertedX, sp::kInvertedY - 110, {20, 160, 150, 255}, 0, "inverted clip's ring, below"},
        // The copy in the render texture, upright: its band at the top, its hexagon below.
        {copyLeft + 4, copyTop - 20, {5, 5, 250, 255}, 3, "copy's band, start"},
        {copyLeft + sp::kCopyWidth - 4, copyTop - 20, {251, 251, 4, 255}, 3, "copy's band, end"},
        {sp::kCopyX, sp::kCopyY - 20, kPurple, 0, "copy's hexagon"},
        {copyLeft + 10, sp::kCopyY - 60, kGround, 0, "copy's transparent part"},
    };
    for (const Probe& p : probes) {
        const int x = static_cast<int>(p.x), y = kScreenHeight - 1 - static_cast<int>(p.y);
        EXPECT_TRUE(pixelNear(screen, x, y, p.expected, p.tolerance))
            << p.what << " at " << p.x << "," << p.y;
    }

    // The saved copy, rows from the top: alpha only in the PNG.
    const DecodedImage png = ge2d::test::decodePng(data + "special_nodes.png");
    ASSERT_TRUE(png.ok()) << png.error;
    EXPECT_EQ(png.width, static_cast<int>(sp::kCopyWidth));
    EXPECT_EQ(png.height, static_cast<int>(sp::kCopyHeight));
    EXPECT_TRUE(png.hasAlpha);
    EXPECT_TRUE(pixelNear(png, 4, 20, {5, 5, 250, 255}, 3));
    EXPECT_TRUE(pixelNear(png, 120, 100, kPurple, 0)) << "the hexagon, 60 up from the bottom";
    EXPECT_EQ(png.at(10, 140)[3], 0) << "transparent where nothing was drawn";

    const DecodedImage jpeg = ge2d::test::decodeJpeg(data + "special_nodes.jpg");
    ASSERT_TRUE(jpeg.ok()) << jpeg.error;
    EXPECT_EQ(jpeg.width, static_cast<int>(sp::kCopyWidth));
    EXPECT_EQ(jpeg.height, static_cast<int>(sp::kCopyHeight));
    EXPECT_FALSE(jpeg.hasAlpha);
    // JPEG is lossy: away from edges, within 4.
    EXPECT_TRUE(pixelNear(jpeg, 120, 100, kPurple, 4));
    EXPECT_TRUE(pixelNear(jpeg, 4, 20, {5, 5, 250, 255}, 6));
    EXPECT_TRUE(pixelNear(jpeg, 10, 140, {0, 0, 0, 255}, 4));
}

}  // namespace
