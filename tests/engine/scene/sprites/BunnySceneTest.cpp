// The sprite benchmark's scene: its sprites stay in the box, and a frame of them costs as
// many draw calls as the renderer's batch limit forces (one per 16384 sprites).

#include <gtest/gtest.h>

#include <filesystem>

#include "SpriteTestSupport.h"
#include "bench/BunnyScene.h"
#include "renderer/Renderer.h"

namespace ge2d::test {

class BunnySceneTest : public SpriteGLTest {
protected:
    void SetUp() override {
        SpriteGLTest::SetUp();
        if (HasFatalFailure()) return;
        std::filesystem::create_directories(dir + "art");
        ASSERT_TRUE(bunnymark::writeSpriteImages(dir + "art"));
        ASSERT_EQ(runBuildTool("sheetpack", {"--no-trim", dir + "art", dir + "bunnies"}), 0);
        SpriteFrameCache::getInstance()->addSpriteFramesWithFile("bunnies.plist");
    }
};

TEST_F(BunnySceneTest, DrawCallsFollowTheBatchLimit) {
    constexpr int kQuadsPerBatch = Renderer::VBO_SIZE / 4;
    struct Case {
        int sprites;
        ssize_t drawCalls;
    } cases[] = {{100, 1}, {kQuadsPerBatch, 1}, {kQuadsPerBatch + 1, 2}};
    for (const Case& c : cases) {
        bunnymark::BunnyField* field =
            bunnymark::BunnyField::create(c.sprites, kWidth, kHeight, bunnymark::kDot);
        ASSERT_NE(field, nullptr);
        field->step();
        EXPECT_EQ(renderFrame(field), c.drawCalls) << c.sprites << " sprites";
        EXPECT_EQ(renderer->getDrawnVertices(), static_cast<ssize_t>(c.sprites) * 6)
            << c.sprites << " sprites";
    }
}

TEST_F(BunnySceneTest, BunniesStayInTheBoxAndShow) {
    bunnymark::BunnyField* field = bunnymark::BunnyField::create(50, kWidth, kHeight, bunnymark::kBunny, 7);
    ASSERT_NE(field, nullptr);
    for (int frame = 0; frame < 300; ++frame) field->step();
    for (const bunnymark::Bunny& b : field->simulation().bunnies()) {
        EXPECT_GE(b.x, bunnymark::kBunny.width * 0.5f);
        EXPECT_LE(b.x, kWidth - bunnymark::kBunny.width * 0.5f);
        EXPECT_GE(b.y, bunnymark::kBunny.height * 0.5f);
        EXPECT_LE(b.y, kHeight - bunnymark::kBunny.height * 0.5f);
    }
    // The same seed gives the same frames.
    bunnymark::BunnySim again(50, kWidth, kHeight, bunnymark::kBunny, 7);
    for (int frame = 0; frame < 300; ++frame) again.step();
    EXPECT_EQ(again.bunnies().back().x, field->simulation().bunnies().back().x);

    // The first bunny's body is white where the simulation put it.
    renderFrame(field);
    const bunnymark::Bunny& first = field->simulation().bunnies().front();
    const auto px = readPixel(static_cast<int>(first.x), static_cast<int>(first.y) - 8);
    EXPECT_EQ(px[3], 255);
    EXPECT_GT(px[0], 200);
}

}  // namespace ge2d::test
