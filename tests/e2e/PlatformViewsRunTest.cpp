// Runs the program headless on the platform-views showcase: a tap opens the text field,
// typed text and the return key reach the edit box in order, the text shows in the field,
// the web view hands its address to the browser stand-in and the movie completes.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ProgramRun.h"
#include "game/app/scenes/PlatformViewsScene.h"
#include "support/DecodedImage.h"

namespace ge2d::test::e2e {
namespace {

using PlatformViewsRun = ProgramRun;
namespace pv = kolva::platformviews;

// The scene at 540x960: design 720x1280, so a design point is 0.75 pixels.
constexpr float kScale = 0.75f;
constexpr float kDesignHeight = 1280, kDesignCentreX = 360;

// A design rectangle (centre, size) as pixel bounds, y from the top.
struct PixelBox {
    int left, top, right, bottom;
};
PixelBox box(float centreY, float width, float height) {
    return PixelBox{static_cast<int>((kDesignCentreX - width / 2) * kScale),
                    static_cast<int>((kDesignHeight - centreY - height / 2) * kScale),
                    static_cast<int>((kDesignCentreX + width / 2) * kScale),
                    static_cast<int>((kDesignHeight - centreY + height / 2) * kScale)};
}

size_t indexOf(const std::vector<std::string>& lines, const std::string& line) {
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i] == line) return i;
    }
    return lines.size();
}

TEST_F(PlatformViewsRun, TheFieldTakesTypingAndTheWebAndMovieViewsReport) {
    const std::string typed = dir + "typed.png";
    const std::string script =
        writeScript("wait 2\ntap 360 " + std::to_string(static_cast<int>(pv::kFieldCentreY)) +
                    "\nwait 1\ntext h\xc3\xa9llo\nwait 2\nscreenshot " + typed + "\nkey return\nwait 3\n");
    RunResult run = runProgram("--scene platform --size 540x960 --script " + script, dir + "home");
    ASSERT_EQ(run.status, 0) << run.output;

    std::vector<std::string> edits = linesStartingWith(run.output, "EDITBOX: ");
    const std::vector<std::string> expected = {"EDITBOX: began", "EDITBOX: changed h\xc3\xa9llo",
                                               "EDITBOX: ended h\xc3\xa9llo", "EDITBOX: return"};
    EXPECT_EQ(edits, expected) << run.output;
    EXPECT_EQ(linesStartingWith(run.output, "INPUT: typed text ignored").size(), 0u);

    const std::string address = pv::kWebAddress;
    EXPECT_EQ(linesStartingWith(run.output, "PLATFORM: open URL " + address).size(), 1u) << run.output;
    EXPECT_EQ(linesStartingWith(run.output, "WEBVIEW: finished " + address).size(), 1u) << run.output;
    std::vector<std::string> video = linesStartingWith(run.output, "VIDEO: ");
    EXPECT_LT(indexOf(video, "VIDEO: event 0"), indexOf(video, "VIDEO: event 3")) << run.output;
    EXPECT_NE(indexOf(video, "VIDEO: event 3"), video.size()) << run.output;

    DecodedImage shot = decodePng(typed);
    ASSERT_EQ(shot.width, 540) << "no screenshot at " << typed;
    auto at = [&](int x, int y) { return &shot.rgba[(static_cast<size_t>(y) * shot.width + x) * 4]; };
    // The field: white with dark text in its left part (the text starts at the inset).
    PixelBox field = box(pv::kFieldCentreY, pv::kFieldWidth, pv::kFieldHeight);
    int ink = 0, white = 0;
    for (int y = field.top + 2; y < field.bottom - 2; ++y) {
        for (int x = field.left + 2; x < field.right - 2; ++x) {
            const uint8_t* p = at(x, y);
            ink += p[0] < 100 && p[1] < 100 && p[2] < 100;
            white += p[0] == 255 && p[1] == 255 && p[2] == 255;
        }
    }
    EXPECT_GT(ink, 100) << "no text in the field";
    EXPECT_GT(white, (field.right - field.left) * (field.bottom - field.top) / 2) << "the field is not drawn";
    // The movie view is black, the web view a light panel, the scene around them its own colour.
    PixelBox movie = box(pv::kMovieCentreY, pv::kMovieWidth, pv::kMovieHeight);
    EXPECT_TRUE(
        pixelNear(shot, (movie.left + movie.right) / 2, (movie.top + movie.bottom) / 2, {0, 0, 0}, 0));
    PixelBox web = box(pv::kWebCentreY, pv::kWebWidth, pv::kWebHeight);
    // 0.96 of 255 may round either way in GL.
    EXPECT_TRUE(pixelNear(shot, (web.left + web.right) / 2, (web.top + web.bottom) / 2, {245, 245, 245}, 1));
    EXPECT_TRUE(pixelNear(shot, 10, 10, {236, 232, 220}, 0)) << "the scene's ground";
}

}  // namespace
}  // namespace ge2d::test::e2e
