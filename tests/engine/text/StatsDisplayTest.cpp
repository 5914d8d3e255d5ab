// The director's frame statistics drawn with the text layer's atlas labels and the
// built-in digits image.

#include <gtest/gtest.h>

#include "TextTestSupport.h"
#include "director/StatsDisplay.h"
#include "renderer/image/Image.h"
#include "text/StatsLabels.h"

namespace ge2d::test {

class StatsDisplayTest : public TextGLTest {
protected:
    // The text services are registered before the labels are created, and the clock is in place
    // before the first frame. The clock reads the fixture's own time, so no test waits for or
    // depends on real time.
    void SetUp() override {
        TextGLTest::SetUp();
        text::registerTextServices();
        director->setFrameClock([this](double* seconds) {
            *seconds = now;
            return true;
        });
        director->setDisplayStats(true);
        director->createStatsLabel();
    }
    void TearDown() override {
        director->setDisplayStats(false);
        // The clock function holds a pointer to this fixture, so it has to go before the fixture
        // does.
        director->setFrameClock(nullptr);
        StatsDisplay::get()->releaseLabels();
        TextGLTest::TearDown();
    }
    // One frame of 1/60 s whose work takes `cost` seconds; the counts the scene drew.
    void frame(double cost, ssize_t drawCalls, ssize_t vertices) {
        // The clock moves to the start of the frame here and by the cost after drawing. With equal
        // costs, starts lie 1/60 s apart: 0.0127 + 0.004 for a cost of 0.004.
        now += 1.0 / 60 - cost;
        director->calculateDeltaTime();
        // Clearing comes before the counts are added, and the counts before showStats, which puts
        // them into the texts.
        renderer->clearDrawStats();
        renderer->addDrawnBatches(drawCalls);
        renderer->addDrawnVertices(vertices);
        director->showStats();
        renderer->render();
        now += cost;
        director->calculateMPF();
    }
    static std::string line(StatsDisplay::Line l) { return StatsDisplay::get()->getString(l); }
    double now = 1000.0;
};

TEST_F(StatsDisplayTest, BuiltInImageIsTheDigitGrid) {
    auto* image = new Image();
    ASSERT_TRUE(image->initWithImageData(statsDigitsImage(), static_cast<ssize_t>(statsDigitsImageSize())));
    EXPECT_EQ(image->getWidth(), 999);
    EXPECT_EQ(image->getHeight(), 54);
    // The outer rows and columns stay clear: texts that read past the grid (spaces) draw
    // nothing there.
    const unsigned char* p = image->getData();
    const bool rgba = image->hasAlpha();
    // The loop below steps four bytes per pixel and reads the fourth as alpha, so an image without
    // alpha must stop the test here.
    ASSERT_TRUE(rgba);
    int ink = 0;
    for (int y = 0; y < 54; ++y)
        for (int x = 0; x < 999; ++x) {
            const unsigned char a = p[(static_cast<size_t>(y) * 999 + x) * 4 + 3];
            if (y == 0 || y == 53 || x == 0 || x == 998) {
                EXPECT_EQ(a, 0) << x << "," << y;
            }
            if (y >= 32) {
                EXPECT_EQ(a, 0) << "below the cells " << x << "," << y;
            }
            ink += a > 0;
        }
    // Guards against an empty image, which would pass all the checks for clear pixels.
    EXPECT_GT(ink, 1000);
    image->release();
}

TEST_F(StatsDisplayTest, RateEverySeventhFrameCountsOnlyOnChange) {
    ASSERT_TRUE(StatsDisplay::get()->hasLabels());
    EXPECT_EQ(line(StatsDisplay::FRAME_RATE), "00.0");
    frame(0.004, 0, 0);  // the first delta is 0
    EXPECT_EQ(line(StatsDisplay::DRAW_CALLS), "000") << "counts of 0 leave the first texts";
    EXPECT_EQ(line(StatsDisplay::VERTICES), "00000");

    std::vector<int> changes;
    std::string shown = line(StatsDisplay::FRAME_RATE);
    // Every frame is alike, yet the text still changes at 14 and 21: the figures shown are
    // smoothed and approach their final values step by step.
    for (int i = 1; i <= 21; ++i) {
        frame(0.004, 0, 0);
        if (line(StatsDisplay::FRAME_RATE) != shown) {
            changes.push_back(i);
            shown = line(StatsDisplay::FRAME_RATE);
        }
    }
    EXPECT_EQ(changes, (std::vector<int>{7, 14, 21}));

    // The counts show in the very frame they change, without waiting for the seventh.
    frame(0.004, 5, 120);
    EXPECT_EQ(line(StatsDisplay::DRAW_CALLS), "GL calls:     5");
    EXPECT_EQ(line(StatsDisplay::VERTICES), "GL verts:   120");
    // Enough frames for the smoothed figures to settle on 60 frames per second and a cost of 0.004
    // s.
    for (int i = 0; i < 200; ++i) frame(0.004, 5, 120);
    EXPECT_EQ(line(StatsDisplay::FRAME_RATE), "60.0 / 0.004");

    // A rebuild keeps the texts.
    director->createStatsLabel();
    EXPECT_EQ(line(StatsDisplay::FRAME_RATE), "60.0 / 0.004");
    EXPECT_EQ(line(StatsDisplay::DRAW_CALLS), "GL calls:     5");
}

}  // namespace ge2d::test
