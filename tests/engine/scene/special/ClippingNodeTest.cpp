// Clipping nodes on the real stencil buffer of the headless surface (depth 24, stencil 8).

#include <functional>
#include <string>
#include <vector>

#include "SpecialNodeTestSupport.h"
#include "renderer/GLStateTracker.h"
#include "scene/ClippingNode.h"
#include "scene/DrawNode.h"
#include "scene/Layer.h"
#include "scene/Sprite.h"

namespace ge2d::test {
namespace {

// Red is what clipRed paints; black is expected wherever no child got through.
const Pixel kRed{255, 0, 0, 255};
const Pixel kBlack{0, 0, 0, 255};

class ClippingNodes : public SpecialNodeGLTest {
protected:
    // A filled rectangle from (x0, y0) to (x1, y1).
    static DrawNode* box(float x0, float y0, float x1, float y1) {
        DrawNode* node = DrawNode::create();
        const Vec2 corners[] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
        // Green is neither of the expected colours, so a stencil that reached the colour buffer
        // would fail a probe.
        node->drawPolygon(corners, 4, Color4F(0, 1, 0, 1), 0, Color4F(0, 0, 0, 0));
        return node;
    }
    // A clipping node whose one child paints the whole surface red.
    static ClippingNode* clipRed(Node* stencil) {
        ClippingNode* clip = ClippingNode::create(stencil);
        clip->addChild(LayerColor::createWithColor(Color4B(255, 0, 0, 255)));
        return clip;
    }
    // Each probe is x, y, the expected pixel and a label for the failure message. EXPECT_EQ lets
    // the remaining probes run after a miss, so one run shows the whole pattern.
    void expectProbes(const std::vector<std::tuple<int, int, Pixel, const char*>>& probes) {
        for (const auto& [x, y, expected, what] : probes)
            EXPECT_EQ(pixel(x, y), expected)
                << what << " at " << x << "," << y << ": " << describe(pixel(x, y));
    }
};

TEST_F(ClippingNodes, ChildrenDrawOnlyWhereASpriteStencilDrawsOrWhereItDoesNotWhenInverted) {
    Sprite* stencil =
        Sprite::createWithTexture(makeTexture(64, 64, [](int, int) { return Color4B(9, 9, 9, 255); }));
    stencil->setPosition(Vec2(128, 128));  // 96..160 each way
    ClippingNode* clip = clipRed(stencil);
    EXPECT_FALSE(clip->isInverted());
    EXPECT_EQ(clip->getAlphaThreshold(), 1.0f);

    renderFrame(clip);
    screenshot("sprite_stencil");
    // The near probes sit one or two pixels from the edges at 96 and 160, so a shifted or wrongly
    // sized stencil shows up. The sprite's own dark grey must not appear inside.
    expectProbes({{128, 128, kRed, "inside"},
                  {97, 97, kRed, "inside a corner"},
                  {94, 128, kBlack, "left of it"},
                  {128, 161, kBlack, "above it"},
                  {10, 10, kBlack, "far away"}});
    // The layer is shared by all clipping nodes and is -1 when none is being drawn. A level left
    // open here would carry over into the next clip.
    EXPECT_EQ(ClippingNode::getStencilLayer(), -1);

    // The same node is drawn again, so inverting has to take effect on a clip that has already
    // been rendered.
    clip->setInverted(true);
    renderFrame(clip);
    screenshot("sprite_stencil_inverted");
    expectProbes({{128, 128, kBlack, "inside"}, {94, 128, kRed, "left of it"}, {10, 10, kRed, "far away"}});
}

TEST_F(ClippingNodes, NestedClippingDrawsOnlyWhereBothStencilsDraw) {
    ClippingNode* outer = ClippingNode::create(box(40, 40, 160, 160));
    // The boxes overlap only in 100..160 each way. The red layer covers the whole surface, so only
    // the two stencils can limit it.
    ClippingNode* inner = clipRed(box(100, 100, 220, 220));
    outer->addChild(inner);

    renderFrame(outer);
    screenshot("nested");
    expectProbes({{130, 130, kRed, "inside both"},
                  {60, 60, kBlack, "inside the outer only"},
                  {200, 200, kBlack, "inside the inner only"},
                  {20, 230, kBlack, "inside neither"}});
    EXPECT_EQ(ClippingNode::getStencilLayer(), -1);
}

TEST_F(ClippingNodes, AlphaThresholdCutsTheStencilAtTheTexturesAlpha) {
    // Four upright strips of alpha 255, 128, 127 and 0.
    const uint8_t alphas[] = {255, 128, 127, 0};
    Texture2D* texture =
        makeTexture(64, 16, [&](int x, int) { return Color4B(255, 255, 255, alphas[x / 16]); });
    // Without smoothing, a pixel takes the alpha of a single texel. Blending would produce values
    // between the neighbouring strips and blur the cut between 128 and 127.
    texture->setAliasTexParameters();
    struct Case {
        // A threshold of 0.5 corresponds to 127.5 out of 255, so 128 is kept and 127 is cut. At 1
        // the alpha is not looked at, and even the strip with alpha 0 lets the children through.
        float threshold;
        Pixel strips[4];
    } cases[] = {
        {1.0f, {kRed, kRed, kRed, kRed}},      // the whole quad clips
        {0.5f, {kRed, kRed, kBlack, kBlack}},  // alpha at most 0.5 (127 / 255) does not
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.threshold);
        Sprite* stencil = Sprite::createWithTexture(texture);
        stencil->setPosition(Vec2(128, 128));  // x 96..160, y 120..136
        ClippingNode* clip = clipRed(stencil);
        clip->setAlphaThreshold(c.threshold);
        renderFrame(clip);
        screenshot(c.threshold < 1 ? "alpha_half" : "alpha_one");
        // Each strip is 16 pixels wide from x = 96, so 104, 120, 136 and 152 are the middles of
        // the four strips.
        for (int i = 0; i < 4; ++i) EXPECT_EQ(pixel(104 + 16 * i, 128), c.strips[i]) << "strip " << i;
        EXPECT_EQ(pixel(128, 140), kBlack) << "above the quad";
    }
}

TEST_F(ClippingNodes, WithoutChildrenNothingIsDrawnNotEvenTheStencil) {
    // The stencil covers the whole surface but there is no child to clip, so the visit has to end
    // before it opens a stencil layer.
    ClippingNode* clip = ClippingNode::create(box(0, 0, 256, 256));
    EXPECT_FALSE(clip->hasContent());
    EXPECT_EQ(renderFrame(clip), 0);
    EXPECT_EQ(ClippingNode::getStencilLayer(), -1);
}

TEST_F(ClippingNodes, TheStencilStateInForceBeforeTheNodeIsInForceAfterIt) {
    struct State {
        bool test;
        GLint writeMask, func, ref, valueMask, fail, depthFail, depthPass;
        GLboolean depthWrite;
    };
    auto read = [] {
        State s{};
        s.test = glIsEnabled(GL_STENCIL_TEST) == GL_TRUE;
        glGetIntegerv(GL_STENCIL_WRITEMASK, &s.writeMask);
        glGetIntegerv(GL_STENCIL_FUNC, &s.func);
        glGetIntegerv(GL_STENCIL_REF, &s.ref);
        glGetIntegerv(GL_STENCIL_VALUE_MASK, &s.valueMask);
        glGetIntegerv(GL_STENCIL_FAIL, &s.fail);
        glGetIntegerv(GL_STENCIL_PASS_DEPTH_FAIL, &s.depthFail);
        glGetIntegerv(GL_STENCIL_PASS_DEPTH_PASS, &s.depthPass);
        glGetBooleanv(GL_DEPTH_WRITEMASK, &s.depthWrite);
        return s;
    };
    // The first row equals the GL defaults for an 8-bit stencil. The second differs in every field
    // but func and fail, so a node that simply reset the state to defaults would pass the first
    // case and fail this one.
    const State cases[] = {
        {false, 0xFF, GL_ALWAYS, 0, 0xFF, GL_KEEP, GL_KEEP, GL_KEEP, GL_TRUE},
        {true, 0x30, GL_ALWAYS, 5, 0xF0, GL_KEEP, GL_INCR, GL_DECR, GL_FALSE},
    };
    for (const State& before : cases) {
        SCOPED_TRACE(before.test ? "stencil test on" : "stencil test off");
        if (before.test)
            glEnable(GL_STENCIL_TEST);
        else
            glDisable(GL_STENCIL_TEST);
        glStencilMask(static_cast<GLuint>(before.writeMask));
        glStencilFunc(static_cast<GLenum>(before.func), before.ref, static_cast<GLuint>(before.valueMask));
        glStencilOp(static_cast<GLenum>(before.fail), static_cast<GLenum>(before.depthFail),
                    static_cast<GLenum>(before.depthPass));
        glDepthMask(before.depthWrite);
        glStateTracker().invalidate();  // set behind the engine's back: it reads GL once

        // Two nested clips, so the inner one has to hand back the outer one's state before the
        // outer one can restore the state set above.
        ClippingNode* outer = ClippingNode::create(box(40, 40, 200, 200));
        outer->addChild(clipRed(box(60, 60, 180, 180)));
        outer->visit(renderer, Mat4::IDENTITY, Node::FLAGS_TRANSFORM_DIRTY);
        renderer->render();
        EXPECT_EQ(pixel(120, 120), kRed);

        const State after = read();
        EXPECT_EQ(after.test, before.test);
        // GL may report mask bits above the eight that the stencil buffer has, so only the low
        // eight are compared.
        EXPECT_EQ(after.writeMask & 0xFF, before.writeMask);
        EXPECT_EQ(after.func, before.func);
        EXPECT_EQ(after.ref, before.ref);
        EXPECT_EQ(after.valueMask & 0xFF, before.valueMask);
        EXPECT_EQ(after.fail, before.fail);
        EXPECT_EQ(after.depthFail, before.depthFail);
        EXPECT_EQ(after.depthPass, before.depthPass);
        EXPECT_EQ(after.depthWrite, before.depthWrite);
    }
    // The second case leaves the test on and the write mask at 0x30. glClear obeys that mask, so
    // later stencil clears would reach only two of the eight bits.
    glDisable(GL_STENCIL_TEST);
    glStencilMask(0xFF);
}

TEST_F(ClippingNodes, ChildrenWithoutAStencilDrawUnclippedAndSaySoOnce) {
    // Created before the first frame, because the message is expected there and not in the second
    // one.
    LogCapture logs;
    ClippingNode* clip = clipRed(nullptr);
    for (int frame = 0; frame < 2; ++frame) {
        renderFrame(clip);
        EXPECT_EQ(pixel(10, 10), kRed);
        EXPECT_EQ(pixel(250, 250), kRed);
    }
    size_t said = 0;
    // Each line adds 1 if it contains the text and 0 if not.
    for (const std::string& line : LogCapture::lines()) said += line.find("no stencil") != std::string::npos;
    EXPECT_EQ(said, 1u);  // once per process, and no other test here leaves a clip without a stencil
}

TEST_F(ClippingNodes, LevelsPastTheStencilBitsClipNothingButTheEnclosingLevelsStillDo) {
    GLint bits = 0;
    glGetIntegerv(GL_STENCIL_BITS, &bits);
    // The eight levels below are built to use up exactly this many bits, so another depth would
    // make the probes meaningless.
    ASSERT_EQ(bits, 8) << "the headless surface should have an 8-bit stencil";
    // Eight levels clip to 32..224; a ninth, with a small stencil, would clip to 120..136.
    ClippingNode* outermost = ClippingNode::create(box(32, 32, 224, 224));
    ClippingNode* level = outermost;
    // Starts at 1 because the outermost node is already the first level; seven more make eight.
    for (int i = 1; i < 8; ++i) {
        ClippingNode* next = ClippingNode::create(box(32, 32, 224, 224));
        level->addChild(next);
        level = next;
    }
    // The only node with something to paint. Its red reaching (50, 50) shows that its own stencil
    // is ignored, and black at (10, 10) shows that the eight around it still hold.
    ClippingNode* ninth = clipRed(box(120, 120, 136, 136));
    level->addChild(ninth);

    renderFrame(outermost);
    screenshot("ninth_level");
    expectProbes({{128, 128, kRed, "inside every stencil"},
                  {50, 50, kRed, "outside only the ninth: it clips nothing"},
                  {10, 10, kBlack, "outside the eight"}});
    // The level that found no free bit must leave the layer balanced too.
    EXPECT_EQ(ClippingNode::getStencilLayer(), -1);
}

}  // namespace
}  // namespace ge2d::test
