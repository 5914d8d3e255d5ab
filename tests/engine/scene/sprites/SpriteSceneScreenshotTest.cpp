// End to end: images packed by the sheet packer, the sheet loaded by the frame cache, a
// scene of sprites (trimmed, turned, flipped, rotated, half transparent, batched) drawn
// headless, saved as a screenshot and checked at pixel probes. The rasteriser is
// deterministic, so every probe is exact.

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "SpriteTestSupport.h"
#include "renderer/image/ImageWriter.h"
#include "scene/Scene.h"
#include "scene/Sprite.h"
#include "scene/SpriteBatchNode.h"
#include "scene/SpriteFrame.h"
#include "scene/SpriteFrameCache.h"

namespace ge2d::test {

using SpriteSceneScreenshot = SpriteGLTest;

TEST_F(SpriteSceneScreenshot, PackedSheetDrawsAsLaidOut) {
    const Color4B red(255, 0, 0, 255), blue(0, 0, 255, 255), clear(0, 0, 0, 0);
    ASSERT_TRUE(writePng(dir + "art/red.png", 20, 30,
                         [&](int x, int y) { return x >= 4 && x < 14 && y >= 6 && y < 18 ? red : clear; }));
    ASSERT_TRUE(writePng(dir + "art/blue.png", 8, 8, solid(blue)));
    ASSERT_TRUE(writePng(dir + "art/arrow.png", 4, 8, [&](int, int y) { return y < 4 ? red : blue; }));
    ASSERT_EQ(runBuildTool("sheetpack", {"--rotate", dir + "art", dir + "scene"}), 0);
    SpriteFrameCache::getInstance()->addSpriteFramesWithFile("scene.plist");

    Scene* scene = Scene::create();
    auto add = [&](const char* frame, Vec2 position, float scale, int z) {
        Sprite* s = Sprite::createWithSpriteFrameName(frame);
        EXPECT_NE(s, nullptr) << frame;
        s->setPosition(position);
        s->setScale(scale);
        scene->addChildWithZOrder(s, z);
        return s;
    };
    add("blue.png", Vec2(64, 64), 8, 0);                       // 32..96 square
    add("red.png", Vec2(64, 64), 1, 1);                        // red block 58..68 x 61..73
    add("arrow.png", Vec2(160, 64), 4, 2)->setRotation(90);    // 144..176 x 56..72, red right
    add("arrow.png", Vec2(220, 64), 4, 3)->setFlippedY(true);  // 212..228 x 48..80, red below
    add("blue.png", Vec2(64, 180), 4, 4)->setOpacity(128);     // 48..80 x 164..196, half
    SpriteBatchNode* batch = SpriteBatchNode::createWithTexture(
        SpriteFrameCache::getInstance()->getSpriteFrameByName("blue.png")->getTexture());
    for (int i = 0; i < 3; ++i) {
        Sprite* s = Sprite::createWithSpriteFrameName("blue.png");
        s->setPosition(Vec2(150.0f + 30.0f * i, 220));
        s->setScale(2);
        batch->addChild(s);
    }
    scene->addChildWithZOrder(batch, 5);

    // All sheet sprites share one material: one draw for them, one for the batch.
    EXPECT_EQ(renderFrame(scene), 2);

    std::vector<uint8_t> shot(static_cast<size_t>(kWidth) * kHeight * 4);
    glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, shot.data());
    EXPECT_TRUE(writeRGBAToPNG(dir + "screenshot.png", shot.data(), kWidth, kHeight, true));

    using Px = std::array<uint8_t, 4>;
    const Px R{255, 0, 0, 255}, B{0, 0, 255, 255}, none{0, 0, 0, 0}, halfB{0, 0, 128, 128};
    struct Probe {
        int x, y;
        Px expected;
        const char* what;
    } probes[] = {
        {40, 40, B, "panel"},
        {90, 90, B, "panel corner"},
        {60, 70, R, "trimmed block over the panel"},
        {52, 64, B, "trimmed transparent part shows the panel"},
        {170, 64, R, "turned arrow: red on the right"},
        {150, 64, B, "turned arrow: blue on the left"},
        {160, 52, none, "turned arrow is short"},
        {220, 56, R, "flipped arrow: red below"},
        {220, 74, B, "flipped arrow: blue above"},
        {64, 180, halfB, "half-transparent sprite"},
        {150, 220, B, "batched 1"},
        {180, 220, B, "batched 2"},
        {210, 220, B, "batched 3"},
        {165, 220, none, "between batched sprites"},
        {128, 128, none, "empty"},
    };
    for (const Probe& p : probes) {
        const size_t i = (static_cast<size_t>(p.y) * kWidth + p.x) * 4;
        EXPECT_EQ((Px{shot[i], shot[i + 1], shot[i + 2], shot[i + 3]}), p.expected) << p.what;
    }
}

}  // namespace ge2d::test
