// Runs the program headless on the text showcase: every label is made, the paragraph
// wraps and aligns right, each logged letter rectangle holds ink and everything outside
// the rectangles (and the statistics corner) is background.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "ProgramRun.h"

namespace {

using namespace ge2d::test::e2e;
using ge2d::test::DecodedImage;
using ge2d::test::decodePng;

// One letter as the program logged it; x and y are its lower left corner, and line is the row that
// the wrap check groups by.
struct LetterBox {
    std::string label;
    int index;
    int line;
    float x, y, w, h;  // design points, origin bottom left
};

using TextSceneRun = ProgramRun;

}  // namespace

TEST_F(TextSceneRun, LettersHoldInkAndTheRestIsBackground) {
    const std::string shot = dir + "text.png";
    std::ofstream(dir + "script.txt") << "wait 10\nscreenshot " << shot << "\n";
    const RunResult run =
        runProgram("--scene text --size 540x960 --script " + dir + "script.txt", dir + "home");
    const std::string& output = run.output;
    ASSERT_EQ(run.status, 0) << output;
    EXPECT_EQ(output.find("could not be made"), std::string::npos) << output;

    std::vector<LetterBox> boxes;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        LetterBox b;
        char name[32];
        // The width 31 leaves room for the closing NUL in name. Only a line that fills all seven
        // fields becomes a box, so other log lines are passed over.
        if (std::sscanf(line.c_str(), "TEXT: %31s %d %f %f %f %f line %d", name, &b.index, &b.x, &b.y, &b.w,
                        &b.h, &b.line) == 7) {
            b.label = name;
            boxes.push_back(b);
        }
    }
    std::map<std::string, int> perLabel;
    for (const LetterBox& b : boxes) ++perLabel[b.label];
    // Indexing the map gives 0 for a label that was never logged, so a missing label fails here
    // with its name.
    for (const char* label : {"latin", "simplified", "traditional", "paragraph", "number", "charmap",
                              "outlined", "shadowed", "stroked"})
        EXPECT_GT(perLabel[label], 0) << label << " logged no letters\n" << output;
    EXPECT_EQ(perLabel["simplified"], 6);
    EXPECT_EQ(perLabel["number"], 10);

    // The paragraph wraps into rows whose right edges line up.
    std::map<int, float> rowRight;
    for (const LetterBox& b : boxes)
        if (b.label == "paragraph") {
            float& right = rowRight[b.line];
            right = std::max(right, b.x + b.w);
        }
    // This must stop the test on failure, since the next line reads the first row and an empty map
    // has none.
    ASSERT_GE(rowRight.size(), 3u) << "the paragraph wraps";
    const float firstRight = rowRight.begin()->second;
    for (const auto& row : rowRight) EXPECT_NEAR(row.second, firstRight, 4.0f) << "row " << row.first;

    const DecodedImage image = decodePng(shot);
    ASSERT_TRUE(image.ok()) << image.error;
    const std::vector<uint8_t>& px = image.rgba;
    const int width = image.width, height = image.height;
    ASSERT_EQ(width, 540);
    // The factor is 0.75: a letter at x 100 with width 40 covers pixel columns 75 up to 105.
    const float scale = 540.0f / 720.0f;  // pixels per design point
    auto pixel = [&](int x, int y) { return &px[(static_cast<size_t>(y) * width + x) * 4]; };
    auto isBackground = [&](int x, int y) { return colourWithin(pixel(x, y), {30, 34, 48}, 0); };

    for (const LetterBox& b : boxes) {
        const int x0 = static_cast<int>(b.x * scale), x1 = static_cast<int>((b.x + b.w) * scale);
        // Image rows count down from the top while boxes count up from the bottom, so a box's top
        // edge gives the smaller row. With height 960, y 100 and h 40 give rows 855 up to 885.
        const int y0 = height - static_cast<int>((b.y + b.h) * scale),
                  y1 = height - static_cast<int>(b.y * scale);
        int ink = 0;
        // Clamping keeps a box that is partly off the screen from reading outside the pixels; one
        // wholly outside counts no ink and fails.
        for (int y = std::max(y0, 0); y < std::min(y1, height); ++y)
            for (int x = std::max(x0, 0); x < std::min(x1, width); ++x) ink += !isBackground(x, y);
        EXPECT_GT(ink, 0) << b.label << " letter " << b.index;
    }

    const float margin = 10;  // outlines, shadows, strokes reach past the boxes
    int checked = 0;
    for (int y = 0; y < height; y += 3) {
        for (int x = 0; x < width; x += 3) {
            // The way back from pixels to design points: in a 960-row image, pixel (300, 660) is
            // (400, 400).
            const float dx = x / scale, dy = (height - y) / scale;
            if (dx < 300 && dy < 110) continue;  // the statistics
            bool inside = false;
            for (const LetterBox& b : boxes)
                inside |= dx >= b.x - margin && dx <= b.x + b.w + margin && dy >= b.y - margin &&
                          dy <= b.y + b.h + margin;
            if (inside) continue;
            ++checked;
            ASSERT_TRUE(isBackground(x, y)) << "ink outside every letter at pixel " << x << "," << y;
        }
    }
    // A 540x960 image gives 57600 samples; this floor keeps the background check from passing
    // because boxes covered nearly everything.
    EXPECT_GT(checked, 10000);

    // The statistics are drawn in their corner.
    int statsInk = 0;
    // The bottom 80 rows, 200 pixels wide, lie within the 300 by 110 point corner skipped above.
    for (int y = height - 80; y < height; ++y)
        for (int x = 0; x < 200; ++x) statsInk += !isBackground(x, y);
    EXPECT_GT(statsInk, 100);
}
