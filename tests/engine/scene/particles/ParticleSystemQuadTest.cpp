// Particles as quads, on the headless GL context: corners, colours, texture coordinates,
// placement by position type, blending, capacity changes, and what reaches the renderer and
// the screen.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "ParticleTestSupport.h"
#include "engine/scene/sprites/SpriteTestSupport.h"
#include "renderer/image/ImageWriter.h"
#include "scene/Node.h"

namespace ge2d::test {

namespace {

// An autoreleased texture with premultiplied alpha, as text and PNG images are loaded.
Texture2D* makePremultipliedTexture(int width, int height) {
    // Opaque white has the same bytes with straight and with premultiplied alpha. What sets this
    // texture apart is therefore how it is initialised, not its pixels.
    const std::vector<uint8_t> bytes = rgbaPixels(width, height, solid(Color4B(255, 255, 255, 255)));
    auto* texture = new Texture2D();
    texture->initWithRenderedText(bytes.data(), width, height, true);
    texture->autorelease();
    return texture;
}

// The midpoint of two opposite corners is the centre at any rotation, so callers need not know how
// the quad is turned.
Vec2 centreOf(const V3F_C4B_T2F_Quad& q) {
    return Vec2((q.bl.vertices.x + q.tr.vertices.x) / 2, (q.bl.vertices.y + q.tr.vertices.y) / 2);
}

}  // namespace

class ParticleQuad : public SpriteGLTest {
protected:
    // A still system with one particle of size 10 at (100, 50), its texture white.
    QuadProbe* oneParticle(float rotation = 0.0f) {
        // There is room for four but one particle is spawned, so its quad is slot 0, where the
        // tests look for it.
        QuadProbe* s = QuadProbe::create(4);
        EXPECT_NE(s, nullptr);
        makeStill(s);
        s->setTexture(makeTexture(8, 8, solid(Color4B(255, 255, 255, 255))));
        s->setSourcePosition(Vec2(100, 50));
        // Start and end spin are equal, so the angle does not depend on the particle's age.
        s->setStartSpin(rotation);
        s->setEndSpin(rotation);
        // The setters have to come first: a particle takes its position, size, colour and spin
        // when it is spawned, and later changes to the system's start values do not reach it.
        s->addParticles(1);
        // A step of zero seconds writes the quads from the particle data without ageing or moving
        // anything.
        s->update(0.0f);
        return s;
    }
};

// Half of size 10 is 5, which puts the unrotated bottom-left corner at (100 - 5, 50 - 5) = (95,
// 45). A clockwise quarter turn takes an offset (x, y) to (y, -x), so (-5, -5) becomes (-5, 5) and
// the corner lands on (95, 55).
TEST_F(ParticleQuad, CornersFollowSizeAndRotation) {
    struct Case {
        float rotation;
        Vec2 bl, br, tl, tr;
    } cases[] = {
        {0, Vec2(95, 45), Vec2(105, 45), Vec2(95, 55), Vec2(105, 55)},
        // Clockwise by a quarter: the bottom-left corner goes to the top left.
        {90, Vec2(95, 55), Vec2(95, 45), Vec2(105, 55), Vec2(105, 45)},
        {180, Vec2(105, 55), Vec2(95, 55), Vec2(105, 45), Vec2(95, 45)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rotation);
        QuadProbe* s = oneParticle(c.rotation);
        const V3F_C4B_T2F_Quad& q = s->getQuads()[0];
        // The tolerance absorbs the rounding of sine and cosine at 90 and 180 degrees. Depth takes
        // no part in the rotation, so it is compared exactly.
        auto near = [](const Vec3& v, const Vec2& expected) {
            EXPECT_NEAR(v.x, expected.x, 1e-4f);
            EXPECT_NEAR(v.y, expected.y, 1e-4f);
            EXPECT_EQ(v.z, 0.0f);
        };
        near(q.bl.vertices, c.bl);
        near(q.br.vertices, c.br);
        near(q.tl.vertices, c.tl);
        near(q.tr.vertices, c.tr);
    }
}

// Channels are scaled by 255 and cut, not rounded: 0.5 gives 127.5 and then 127. When opacity
// modifies RGB, the alpha is multiplied in before the cut, so green is 0.5 * 0.5 * 255 = 63.75,
// then 63. Out of range, 2 gives 510, whose low byte is 254; -1 gives -255, whose low byte is 1;
// and 1.5 gives 382, whose low byte is 126.
TEST_F(ParticleQuad, ColourBytesAreTruncatedLowBits) {
    const float kHuge = 1e10f, kNaN = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        Color4F colour;
        bool opacityModifiesRGB;
        Color4B expected;
    } cases[] = {
        {Color4F(1, 0.5f, 0, 0.5f), true, Color4B(127, 63, 0, 127)},
        {Color4F(1, 0.5f, 0, 0.5f), false, Color4B(255, 127, 0, 127)},
        // Outside 0..1 (particles can overshoot their end colour by a rounding): the low 8
        // bits of the truncated value; beyond any integer, 0.
        {Color4F(2, -1, kHuge, kNaN), false, Color4B(254, 1, 0, 0)},
        {Color4F(1.5f, 0, 0, 1), true, Color4B(126, 0, 0, 255)},
    };
    for (const Case& c : cases) {
        QuadProbe* s = oneParticle();
        s->setOpacityModifyRGB(c.opacityModifiesRGB);
        // The reference is const, but the arrays it leads to can still be written, which lets the
        // test plant colours that the setters would not produce directly.
        const ParticleData& d = s->getParticleData();
        d.colorR[0] = c.colour.r, d.colorG[0] = c.colour.g, d.colorB[0] = c.colour.b,
        d.colorA[0] = c.colour.a;
        // With the deltas cleared, the update turns exactly the planted colours into bytes.
        d.deltaColorR[0] = d.deltaColorG[0] = d.deltaColorB[0] = d.deltaColorA[0] = 0.0f;
        s->update(0.0f);
        const V3F_C4B_T2F_Quad& q = s->getQuads()[0];
        for (const V3F_C4B_T2F* v : {&q.bl, &q.br, &q.tl, &q.tr}) {
            EXPECT_EQ(v->colors, c.expected)
                << c.colour.r << " " << c.colour.g << " " << c.colour.b << " " << c.colour.a << " modify "
                << c.opacityModifiesRGB << ": got " << int(v->colors.r) << " " << int(v->colors.g) << " "
                << int(v->colors.b) << " " << int(v->colors.a);
        }
    }
}

// No particle is ever added here: the coordinates belong to the slots and are filled for the whole
// capacity as soon as a texture is set. The top edge has the smaller v, so the full texture runs
// from 0 at the top to 1 at the bottom.
TEST_F(ParticleQuad, TextureCoordinatesCoverTheRectInEverySlot) {
    QuadProbe* s = QuadProbe::create(3);
    ASSERT_NE(s, nullptr);
    auto check = [&](float left, float top, float right, float bottom) {
        for (int i = 0; i < 3; ++i) {
            const V3F_C4B_T2F_Quad& q = s->getQuads()[i];
            EXPECT_FLOAT_EQ(q.tl.texCoords.u, left) << i;
            EXPECT_FLOAT_EQ(q.tl.texCoords.v, top) << i;
            EXPECT_FLOAT_EQ(q.br.texCoords.u, right) << i;
            EXPECT_FLOAT_EQ(q.br.texCoords.v, bottom) << i;
            EXPECT_FLOAT_EQ(q.bl.texCoords.u, left) << i;
            EXPECT_FLOAT_EQ(q.bl.texCoords.v, bottom) << i;
            EXPECT_FLOAT_EQ(q.tr.texCoords.u, right) << i;
            EXPECT_FLOAT_EQ(q.tr.texCoords.v, top) << i;
        }
    };
    Texture2D* texture = makeTexture(64, 32, solid(Color4B(255, 255, 255, 255)));
    s->setTexture(texture);
    check(0, 0, 1, 1);
    // The rect is in texels of the 64 x 32 texture: left 16 / 64 = 0.25, top 8 / 32 = 0.25, right
    // (16 + 32) / 64 = 0.75, bottom (8 + 16) / 32 = 0.75.
    s->setTextureWithRect(texture, Rect(16, 8, 32, 16));
    check(0.25f, 0.25f, 0.75f, 0.75f);
    {
        LogCapture log;
        // The null is refused with one log line and the former texture stays in place.
        s->setTexture(nullptr);
        EXPECT_EQ(s->getTexture(), texture);
        EXPECT_EQ(log.count("PARTICLES: a null texture refused"), 1u);
    }
}

// The emitter spawns at (50, 50) in a parent at the origin; then the parent moves to
// (100, 0) and the emitter within it to (80, 50). Free particles stay where they were in the
// world, relative ones where they were in the parent, grouped ones go with the emitter.
TEST_F(ParticleQuad, PlacementAfterTheEmitterMoves) {
    struct Case {
        ParticleSystem::PositionType type;
        Vec2 world;
    } cases[] = {
        {ParticleSystem::PositionType::FREE, Vec2(50, 50)},
        {ParticleSystem::PositionType::RELATIVE, Vec2(150, 50)},
        {ParticleSystem::PositionType::GROUPED, Vec2(180, 50)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.type));
        Node* parent = Node::create();
        QuadProbe* s = QuadProbe::create(2);
        makeStill(s);
        s->setTexture(makeTexture(8, 8, solid(Color4B(255, 255, 255, 255))));
        s->setPositionType(c.type);
        s->setPosition(Vec2(50, 50));
        parent->addChild(s);
        // The particle must exist before the two moves that follow, since the position types
        // differ only in how they treat movement after the spawn.
        s->addParticles(1);
        parent->setPosition(Vec2(100, 0));
        s->setPosition(Vec2(80, 50));
        s->update(0.0f);
        // Quad corners are in the emitter's own space, so they are taken back to the world for
        // comparison. The emitter ends at world x 100 + 80 = 180: the grouped particle is there,
        // the relative one at 50 + 100 = 150, and the free one still at 50.
        const Vec2 world = s->convertToWorldSpace(centreOf(s->getQuads()[0]));
        EXPECT_NEAR(world.x, c.world.x, 1e-3f);
        EXPECT_NEAR(world.y, c.world.y, 1e-3f);
    }
}

TEST_F(ParticleQuad, OneCommandForTheLiveParticlesOnly) {
    QuadProbe* s = QuadProbe::create(10);
    makeStill(s);
    s->setTexture(makeTexture(8, 8, solid(Color4B(255, 255, 255, 255))));
    EXPECT_EQ(renderFrame(s), 0) << "no live particles: no command";
    s->addParticles(3);
    s->update(0.0f);
    EXPECT_EQ(renderFrame(s), 1);
    // A quad is drawn as two triangles, so three live particles give 18 vertices; the seven unused
    // slots add none.
    EXPECT_EQ(renderer->getDrawnVertices(), 3 * 6);
}

// Adding and updating particles works without a texture; it is drawing that is skipped. Two frames
// are rendered to show that the message comes once and not once per frame.
TEST_F(ParticleQuad, WithoutATextureNothingIsDrawnAndOneLineLogged) {
    QuadProbe* s = QuadProbe::create(10);
    makeStill(s);
    s->addParticles(3);
    s->update(0.0f);
    LogCapture log;
    EXPECT_EQ(renderFrame(s), 0);
    EXPECT_EQ(renderFrame(s), 0);
    EXPECT_EQ(log.count("PARTICLES: <ParticleSystemQuad | Tag = -1, Total Particles = 10> has no texture"),
              1u);
}

TEST_F(ParticleQuad, CapacityChanges) {
    QuadProbe* s = QuadProbe::create(50);
    ASSERT_NE(s, nullptr);
    // The 4 passed here returns as the divisor of the emission rate below: 30 / 4 = 7.5 after
    // lowering and 80 / 4 = 20 after raising.
    makeStill(s, 4.0f);
    s->setTexture(makeTexture(8, 8, solid(Color4B(255, 255, 255, 255))));
    s->addParticles(20);
    s->update(0.0f);
    // Makes sure that slot 0 holds real colours; without this, the later check for cleared quads
    // could pass on storage that was never written.
    ASSERT_NE(s->getQuads()[0].bl.colors, Color4B());

    // Lowering keeps the storage and its contents.
    const V3F_C4B_T2F_Quad* before = s->getQuads();
    // Taken by value, so the comparison after the change is against the old contents and not
    // against the same memory.
    const V3F_C4B_T2F_Quad kept = before[0];
    // The total drops to 30 while the room for 50 stays, which is why the quad pointer must not
    // change.
    s->setTotalParticles(30);
    EXPECT_EQ(s->getTotalParticles(), 30);
    EXPECT_EQ(s->allocated(), 50);
    EXPECT_EQ(s->getQuads(), before);
    EXPECT_EQ(std::memcmp(&s->getQuads()[0], &kept, sizeof kept), 0);
    EXPECT_FLOAT_EQ(s->getEmissionRate(), 30.0f / 4.0f);

    // Raising past it makes new storage: quads cleared but for their texture coordinates.
    s->setTotalParticles(80);
    EXPECT_EQ(s->getTotalParticles(), 80);
    EXPECT_EQ(s->allocated(), 80);
    EXPECT_FLOAT_EQ(s->getEmissionRate(), 80.0f / 4.0f);
    for (int i = 0; i < 80; ++i) {
        const V3F_C4B_T2F_Quad& q = s->getQuads()[i];
        ASSERT_EQ(q.bl.colors, Color4B()) << i;
        ASSERT_EQ(q.tr.vertices.x, 0.0f) << i;
        ASSERT_EQ(q.br.texCoords.u, 1.0f) << i;
        ASSERT_EQ(q.br.texCoords.v, 1.0f) << i;
    }
    // Both restart the system: every live particle goes at the next update.
    EXPECT_TRUE(s->isActive());
    // With the rate at zero, the update cannot emit replacements, so a count of 0 means that the
    // old particles are gone.
    s->setEmissionRate(0.0f);
    s->update(0.0f);
    EXPECT_EQ(s->getParticleCount(), 0);
}

// The limit is 16384 quads: with four vertices each they make 65536, the most that indices from 0
// to 65535 can address. Zero-sized and in-between values are not tried here; the refused ones are
// one above the limit and -1.
TEST_F(ParticleQuad, CapacityBeyondSixteenBitIndicesIsRefused) {
    LogCapture log;
    EXPECT_EQ(ParticleSystemQuad::createWithTotalParticles(ParticleSystemQuad::kMaxCapacity + 1), nullptr);
    EXPECT_EQ(ParticleSystemQuad::createWithTotalParticles(-1), nullptr);
    EXPECT_EQ(log.count("PARTICLES: capacity"), 2u);

    QuadProbe* s = QuadProbe::create(ParticleSystemQuad::kMaxCapacity);
    ASSERT_NE(s, nullptr);
    // Lowering to 10 first separates the two numbers checked below: after the refusal the total
    // must still be 10 and the allocation still the maximum.
    s->setTotalParticles(10);
    s->setTotalParticles(ParticleSystemQuad::kMaxCapacity + 1);
    EXPECT_EQ(s->getTotalParticles(), 10);
    EXPECT_EQ(s->allocated(), ParticleSystemQuad::kMaxCapacity);
    // One line is from the failed creation at the top and one from the refused setter; the line
    // for -1 carries another number and does not match.
    EXPECT_EQ(log.count("PARTICLES: capacity 16385 refused"), 2u);
}

TEST_F(ParticleQuad, DrawnParticlesOnScreen) {
    // A 16 x 16 disc; two red particles side by side, one half transparent.
    QuadProbe* s = QuadProbe::create(4);
    makeStill(s);
    s->setTexture(makeTexture(16, 16, [](int x, int y) {
        // The pixel indices run from 0 to 15, so the middle lies at 7.5; 64 is the square of the
        // radius, 8.
        const float dx = x - 7.5f, dy = y - 7.5f;
        return dx * dx + dy * dy <= 64 ? Color4B(255, 255, 255, 255) : Color4B(0, 0, 0, 0);
    }));
    // The 16-texel texture is stretched to 64 pixels, so the disc has a radius of 32 on screen and
    // each quad reaches 32 pixels from its centre.
    s->setStartSize(64.0f);
    s->setStartColor(Color4F(1, 0, 0, 1));
    s->setEndColor(Color4F(1, 0, 0, 1));
    s->setSourcePosition(Vec2(64, 128));
    s->addParticles(1);
    // The first particle has already taken opaque red, so these changes affect the second one
    // alone.
    s->setStartColor(Color4F(1, 0, 0, 0.5f));
    s->setEndColor(Color4F(1, 0, 0, 0.5f));
    s->setSourcePosition(Vec2(192, 128));
    s->addParticles(1);
    s->update(0.0f);
    EXPECT_EQ(renderFrame(s), 1);

    std::vector<uint8_t> shot(static_cast<size_t>(kWidth) * kHeight * 4);
    glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, shot.data());
    EXPECT_TRUE(writeRGBAToPNG(dir + "particles.png", shot.data(), kWidth, kHeight, true));
    using Px = std::array<uint8_t, 4>;
    // Straight-alpha texture: blended with (SRC_ALPHA, ONE_MINUS_SRC_ALPHA) over clear black.
    // Half alpha is the byte 127; red and alpha both get it as a factor: 127 and 127²/255.
    EXPECT_EQ(readPixel(64, 128), (Px{255, 0, 0, 255}));
    EXPECT_EQ(readPixel(192, 128), (Px{127, 0, 0, 63}));
    // An offset of 30 both ways is still within the quad's half side of 32, but about 42 from the
    // centre, beyond the disc's radius of 32. The next check goes 30 in one direction only and
    // stays inside.
    EXPECT_EQ(readPixel(64 + 30, 128 + 30), (Px{0, 0, 0, 0})) << "corner of the quad, outside the disc";
    EXPECT_EQ(readPixel(64, 128 + 30), (Px{255, 0, 0, 255})) << "inside the disc";
    // The left quad ends at x = 96 and the right one starts at 160, so 128 shows the clear colour.
    EXPECT_EQ(readPixel(128, 128), (Px{0, 0, 0, 0})) << "between the two";
}

using ParticleBlend = ParticleQuad;

// The alias lets this test run under a suite name of its own on the same fixture. Each row sets
// its texture first, then applies its action, then compares the resulting blend pair and flags.
TEST_F(ParticleBlend, BlendFollowsTheTexture) {
    enum Kind { NONE, STRAIGHT, PREMULTIPLIED };
    const BlendFunc kOne{GL_ONE, GL_ONE};
    struct Case {
        const char* what;
        Kind texture;
        std::function<void(ParticleSystem*)> act;  // after the texture is set
        BlendFunc blend;
        bool opacityModifiesRGB;
    } cases[] = {
        {"no texture", NONE, nullptr, BlendFunc::ALPHA_PREMULTIPLIED, false},
        {"straight alpha", STRAIGHT, nullptr, BlendFunc::ALPHA_NON_PREMULTIPLIED, false},
        {"premultiplied", PREMULTIPLIED, nullptr, BlendFunc::ALPHA_PREMULTIPLIED, true},
        {"additive", PREMULTIPLIED, [](ParticleSystem* s) { s->setBlendAdditive(true); }, BlendFunc::ADDITIVE,
         true},
        {"additive off, no texture", NONE,
         [](ParticleSystem* s) { s->setBlendAdditive(true), s->setBlendAdditive(false); },
         BlendFunc::ALPHA_PREMULTIPLIED, false},
        {"additive off, straight", STRAIGHT,
         [](ParticleSystem* s) { s->setBlendAdditive(true), s->setBlendAdditive(false); },
         BlendFunc::ALPHA_NON_PREMULTIPLIED, false},
        {"additive off, premultiplied", PREMULTIPLIED,
         [](ParticleSystem* s) { s->setBlendAdditive(true), s->setBlendAdditive(false); },
         BlendFunc::ALPHA_PREMULTIPLIED, true},
        // An own blend pair is kept; with a texture, opacity no longer modifies RGB.
        {"own pair", PREMULTIPLIED, [&](ParticleSystem* s) { s->setBlendFunc(kOne); }, kOne, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QuadProbe* s = QuadProbe::create(1);
        if (c.texture == STRAIGHT) s->setTexture(makeTexture(4, 4, solid(Color4B(255, 255, 255, 255))));
        if (c.texture == PREMULTIPLIED) s->setTexture(makePremultipliedTexture(4, 4));
        // Rows without an action hold an empty std::function, which must be skipped because
        // calling it would throw. In the rows that switch additive on and off again, the pair is
        // chosen anew from the texture, or is the premultiplied one when there is none.
        if (c.act) c.act(s);
        EXPECT_EQ(s->getBlendFunc(), c.blend);
        EXPECT_EQ(s->isOpacityModifyRGB(), c.opacityModifiesRGB);
        EXPECT_EQ(s->isBlendAdditive(), c.blend == BlendFunc::ADDITIVE);
    }

    // An additive pair set before the texture stays additive.
    QuadProbe* s = QuadProbe::create(1);
    // The order is the reverse of the table's: a straight-alpha texture set on a fresh system
    // would select the non-premultiplied pair, but here it must leave the additive one alone.
    s->setBlendAdditive(true);
    s->setTexture(makeTexture(4, 4, solid(Color4B(255, 255, 255, 255))));
    EXPECT_EQ(s->getBlendFunc(), BlendFunc::ADDITIVE);
}

}  // namespace ge2d::test
