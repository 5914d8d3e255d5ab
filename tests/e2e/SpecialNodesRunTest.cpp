// Runs the program headless on the special-nodes showcase: probes its screenshot inside and
// outside each clip, at the gradient's ends and the timers' edges, and checks that its render
// texture's PNG and JPEG saves were written where no player looks and left nothing behind.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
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

// The scene's scratch folder goes under $TMPDIR: the test's own, for the run.
class ScratchTmp {
public:
    explicit ScratchTmp(const std::string& dir) : _old(std::getenv("TMPDIR")) {
        if (_old) _saved = _old;
        ::mkdir(dir.c_str(), 0755);
        ::setenv("TMPDIR", dir.c_str(), 1);
    }
    ~ScratchTmp() {
        if (_old)
            ::setenv("TMPDIR", _saved.c_str(), 1);
        else
            ::unsetenv("TMPDIR");
    }

private:
    const char* _old;
    std::string _saved;
};

// The names in a folder.
std::vector<std::string> entriesOf(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code missing;
    for (const auto& entry : std::filesystem::directory_iterator(folder, missing))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// "SPECIAL: saved NAME (KIND, N bytes)" with N above zero.
bool savedLine(const std::string& line, const std::string& name, const std::string& kind) {
    const std::string head = "SPECIAL: saved " + name + " (" + kind + ", ";
    if (line.rfind(head, 0) != 0 || line.size() < head.size() + 8) return false;
    const std::string count = line.substr(head.size(), line.size() - head.size() - 7);
    return line.compare(line.size() - 7, 7, " bytes)") == 0 &&
           count.find_first_not_of("0123456789") == std::string::npos && std::stoll(count) > 0;
}

TEST_F(SpecialNodesRun, ScreenshotShowsEveryNodeAndTheRenderTextureSavesPngAndJpeg) {
    const std::string shot = dir + "special.png";
    // Two seconds: the timers, four seconds a sweep, stand near half way; the saves happened
    // one second in.
    const std::string script = writeScript("wait 120\nscreenshot " + shot + "\n");
    const std::string tmp = dir + "tmp";
    RunResult run;
    {
        ScratchTmp scratch(tmp);
        run = runProgram("--scene special --script " + script, dir + "home");
    }
    ASSERT_EQ(run.status, 0) << run.output;
    // Both saves written, each read back as what its name says, in a scratch folder that
    // went with them: nothing in the player's saves, nothing left in $TMPDIR.
    const std::vector<std::string> saved = linesStartingWith(run.output, "SPECIAL:");
    ASSERT_EQ(saved.size(), 2u) << run.output;
    EXPECT_TRUE(savedLine(saved[0], "special_nodes.png", "PNG")) << saved[0];
    EXPECT_TRUE(savedLine(saved[1], "special_nodes.jpg", "JPEG")) << saved[1];
    EXPECT_EQ(entriesOf(dir + "home/data"), std::vector<std::string>{}) << "written into the saves";
    EXPECT_EQ(entriesOf(tmp), std::vector<std::string>{}) << "left in $TMPDIR";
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
}

}  // namespace
