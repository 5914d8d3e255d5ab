// The frame's clears and the camera's depth brush: the frame may clear with fewer GL calls
// and leave the brush undrawn where drawing it would change nothing, but every buffer must
// end the frame as the full sequence leaves it. The buffers are read back with probes: a
// full-screen quad that passes only where depth equals a value and stencil equals 0.
// Counting hooks sit in front of glClear and glDrawElements (see FrameGLQueriesTest.cpp).

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/director/DirectorTestSupport.h"
#include "renderer/FrameBuffer.h"
#include "renderer/GLStateTracker.h"
#include "renderer/GLStateCache.h"
#include "renderer/RenderState.h"
#include "renderer/Renderer.h"
#include "renderer/Texture2D.h"
#include "scene/Camera.h"
#include "scene/ClippingNode.h"
#include "scene/RenderTexture.h"
#include "scene/Sprite.h"

namespace {
int g_clears = 0;
int g_drawElements = 0;
GLbitfield g_clearedBits = 0;  // every buffer a glClear reached since the last reset

template <typename Fn>
Fn realFunction(const char* name) {
    void* symbol = dlsym(RTLD_NEXT, name);
    Fn fn = nullptr;
    std::memcpy(&fn, &symbol, sizeof fn);
    return fn;
}
}  // namespace

extern "C" {
void glClear(GLbitfield mask) {
    static auto real = realFunction<void (*)(GLbitfield)>("glClear");
    ++g_clears;
    g_clearedBits |= mask;
    real(mask);
}
void glDrawElements(GLenum mode, GLsizei count, GLenum type, const void* indices) {
    static auto real = realFunction<void (*)(GLenum, GLsizei, GLenum, const void*)>("glDrawElements");
    ++g_drawElements;
    real(mode, count, type, indices);
}
}

namespace ge2d::test {
namespace {

using FrameClear = DirectorTest;

GLuint compile(GLenum kind, const char* source) {
    const GLuint shader = glCreateShader(kind);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    return shader;
}

GLint integer(GLenum name) {
    GLint value = -1;
    glGetIntegerv(name, &value);
    return value;
}

// Paints `colour` wherever depth equals the window depth of `ndcZ` and stencil equals 0.
// The probe goes to GL behind the tracker's back, so it tells the tracker before (which
// settles a clear it deferred) and after (which reads the switches back).
void probe(float ndcZ, const std::array<float, 4>& colour) {
    invalidateGLStateCache();
    const GLuint program = glCreateProgram();
    const GLuint vs = compile(GL_VERTEX_SHADER,
                              "attribute vec2 a_position; uniform float u_z;"
                              "void main() { gl_Position = vec4(a_position, u_z, 1.0); }");
    const GLuint fs = compile(GL_FRAGMENT_SHADER,
                              "precision mediump float; uniform vec4 u_colour;"
                              "void main() { gl_FragColor = u_colour; }");
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    glBindAttribLocation(program, 0, "a_position");
    glLinkProgram(program);
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    ASSERT_EQ(linked, GL_TRUE) << "probe program";
    glUseProgram(program);
    glUniform1f(glGetUniformLocation(program, "u_z"), ndcZ);
    glUniform4fv(glGetUniformLocation(program, "u_colour"), 1, colour.data());
    bindGLVAO(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    static const float kCorners[] = {-1, -1, 1, -1, -1, 1, 1, 1};
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, kCorners);
    glViewport(0, 0, GLTest::kWidth, GLTest::kHeight);
    glDisable(GL_BLEND);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_EQUAL);
    glDepthMask(GL_FALSE);
    glEnable(GL_STENCIL_TEST);
    glStencilFunc(GL_EQUAL, 0, 0xFF);
    glStencilMask(0);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_STENCIL_TEST);
    glStencilMask(0xFF);
    glDepthFunc(GL_LESS);
    glUseProgram(0);
    glDeleteProgram(program);
    glDeleteShader(vs);
    glDeleteShader(fs);
    invalidateGLStateCache();
}

Texture2D* whiteTexture() {
    const std::vector<uint8_t> pixels(4 * 4 * 4, 255);
    auto* texture = new Texture2D();
    texture->initWithData(pixels.data(), static_cast<ssize_t>(pixels.size()),
                          Texture2D::PixelFormat::RGBA8888, 4, 4, Size(4, 4));
    texture->autorelease();
    return texture;
}

// A white 64 x 64 sprite in the middle, at z 0: with depth testing on for 2D it writes
// depth 0.5 there.
Sprite* depthWritingSprite() {
    Sprite* sprite = Sprite::createWithTexture(whiteTexture());
    sprite->setScale(16.0f);
    sprite->setPosition(Vec2(128, 128));
    return sprite;
}

TEST_F(FrameClear, EveryBufferEndsTheFrameAsTheFullClearAndBrushLeaveIt) {
    struct Case {
        const char* name;
        std::function<void(Scene*, Renderer*)> build;
        float expectedNdcDepth;  // everywhere, after the frame
        int clears;              // GL clears in one frame
        int brushDraws;          // draws besides the scene's own
        bool spriteShown;
    };
    const Case cases[] = {
        // Cleared to 1 and nothing drawn: the brush would write 1 over 1.
        {"a blank frame", [](Scene*, Renderer*) {}, 1.0f, 1, 0, false},
        // The first pass writes depth 0.5 under the sprite: the second camera's brush must
        // draw to put 1 back.
        {"a second camera after a pass that wrote depth",
         [](Scene* scene, Renderer* renderer) {
             renderer->setDepthTest(true);
             scene->addChild(depthWritingSprite());
             Camera* second = Camera::create();
             second->setCameraFlag(2);
             second->setDepth(1);
             scene->addChild(second);
         },
         1.0f, 1, 1, true},
        // A brush at the near plane differs from what the clear left: it draws, and its
        // depth test first has the depth clear done that the frame's clear deferred.
        {"a brush of another depth",
         [](Scene* scene, Renderer*) {
             scene->getDefaultCamera()->setBackgroundBrush(CameraBackgroundBrush::createDepthBrush(-1.0f));
         },
         -1.0f, 2, 1, false},
    };
    const std::array<float, 4> green = {0, 1, 0, 1};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RenderState::initialize();
        // The renderer's clear colour is painted over by the default frame buffer's own.
        director->getRenderer()->setClearColor(Color4F(1, 0, 0, 1));
        experimental::FrameBuffer::getDefaultFBO()->setClearColor(Color4F(0, 0, 1, 1));
        Scene* scene = Scene::create();
        c.build(scene, director->getRenderer());
        if (director->getRunningScene())
            director->replaceScene(scene);
        else
            director->runWithScene(scene);
        director->mainLoop();  // the scene enters; programs are made

        g_clears = g_drawElements = 0;
        director->mainLoop();
        const int sceneDraws = static_cast<int>(director->getRenderer()->getDrawnBatches());
        EXPECT_EQ(g_clears, c.clears);
        EXPECT_EQ(g_drawElements - sceneDraws, c.brushDraws);

        // Colour: the default frame buffer's clear colour, and the sprite where it was drawn.
        const std::array<uint8_t, 4> blue = {0, 0, 255, 255}, white = {255, 255, 255, 255};
        EXPECT_EQ(GLTest::readPixel(5, 5), blue);
        EXPECT_EQ(GLTest::readPixel(128, 128), c.spriteShown ? white : blue);
        // Depth and stencil: the probe passes everywhere, under the sprite too.
        probe(c.expectedNdcDepth, green);
        const std::array<uint8_t, 4> probed = {0, 255, 0, 255};
        for (const auto& [x, y] : {std::pair{0, 0}, {255, 0}, {0, 255}, {255, 255}, {128, 128}, {100, 150}})
            EXPECT_EQ(GLTest::readPixel(x, y), probed) << "at " << x << ", " << y;
        director->getRenderer()->setDepthTest(false);
        director->getRenderer()->setClearColor(Color4F(0, 0, 0, 1));
        experimental::FrameBuffer::getDefaultFBO()->setClearColor(Color4F(0, 0, 0, 1));
        RenderState::finalize();
    }
}

// A new context knows nothing of GL (what the tracker forgets): its first frame reads the
// bound frame buffer once and clears as every later frame does, in one GL clear, and the
// camera's depth brush, which would write what that clear left, stays undrawn.
TEST_F(FrameClear, TheFirstFrameOfANewContextClearsOnceAndLeavesTheBrushUndrawn) {
    RenderState::initialize();
    director->runWithScene(Scene::create());
    director->mainLoop();  // the scene enters
    invalidateGLStateCache();
    g_clears = g_drawElements = 0;
    director->mainLoop();
    EXPECT_EQ(g_clears, 1);
    EXPECT_EQ(g_drawElements, 0) << "the depth brush drew";
    probe(1.0f, {0, 1, 0, 1});
    const std::array<uint8_t, 4> probed = {0, 255, 0, 255};
    for (const auto& [x, y] : {std::pair{0, 0}, {255, 255}, {128, 128}})
        EXPECT_EQ(GLTest::readPixel(x, y), probed) << "depth and stencil as cleared, at " << x << ", " << y;
    RenderState::finalize();
}

// A 2D frame leaves depth and stencil as the last clear did, so the next frame need not
// clear them again; whenever anything could have written them since (a depth test, a
// clipping node's stencil, a clear of them outside the frame, other clear values, GL state
// changed behind the engine's back) they must be cleared again, but only a draw with a
// depth or stencil test reads them, so GL clears them only when such a test is switched
// on. Each case runs frames with an action before each, checks in which frames GL cleared
// depth and stencil, then probes that every buffer ends as the full clear leaves it.
TEST_F(FrameClear, DepthAndStencilAreClearedAgainWheneverAnythingCouldHaveWrittenThem) {
    using Action = std::function<void(Scene*, Renderer*)>;
    const Action nothing = [](Scene*, Renderer*) {};
    struct Case {
        const char* name;
        std::vector<std::pair<Action, bool>> frames;  // the action before it, GL cleared depth and stencil
    };
    const Case cases[] = {
        {"2D frames", {{nothing, false}, {nothing, false}}},
        {"depth tested 2D for a frame",
         {{[](Scene* scene, Renderer* renderer) {
               renderer->setDepthTest(true);
               scene->addChildWithName(depthWritingSprite(), 0, "sprite");
           },
           true},
          {[](Scene*, Renderer* renderer) { renderer->setDepthTest(false); }, false},
          {nothing, false}}},
        {"a clipping node for a frame",
         {{[](Scene* scene, Renderer*) {
               ClippingNode* clip = ClippingNode::create(depthWritingSprite());
               clip->addChild(depthWritingSprite());
               scene->addChildWithName(clip, 0, "clip");
           },
           true},
          {[](Scene* scene, Renderer*) { scene->removeChildByName("clip"); }, false},
          {nothing, false}}},
        {"a stencil clear between frames",
         {{[](Scene* scene, Renderer*) {
               RenderTexture* texture = RenderTexture::create(16, 16);
               scene->addChild(texture);
               texture->clearStencil(7);  // reaches the bound frame buffer: the window's
           },
           false},
          {nothing, false}}},
        {"another stencil clear value for a frame",
         {{[](Scene*, Renderer*) { experimental::FrameBuffer::getDefaultFBO()->setClearStencil(1); }, false},
          {[](Scene*, Renderer*) { experimental::FrameBuffer::getDefaultFBO()->setClearStencil(0); }, false},
          {nothing, false}}},
        // Telling the tracker settles the deferred clear at once; the frames after it defer
        // theirs again.
        {"GL changed behind the engine's back",
         {{[](Scene*, Renderer*) { invalidateGLStateCache(); }, false}, {nothing, false}, {nothing, false}}},
    };
    const GLbitfield depthStencil = GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RenderState::initialize();
        experimental::FrameBuffer::getDefaultFBO()->setClearColor(Color4F(0, 0, 1, 1));
        Scene* scene = Scene::create();
        if (director->getRunningScene())
            director->replaceScene(scene);
        else
            director->runWithScene(scene);
        // The scene enters, programs are made, the tracker learns the bound frame buffer.
        director->mainLoop();
        director->mainLoop();
        for (size_t f = 0; f < c.frames.size(); ++f) {
            c.frames[f].first(scene, director->getRenderer());
            g_clearedBits = 0;
            director->mainLoop();
            EXPECT_EQ((g_clearedBits & depthStencil) == depthStencil, c.frames[f].second) << "frame " << f;
            EXPECT_TRUE(g_clearedBits & GL_COLOR_BUFFER_BIT) << "frame " << f;
        }
        const std::array<uint8_t, 4> blue = {0, 0, 255, 255}, white = {255, 255, 255, 255};
        EXPECT_EQ(GLTest::readPixel(5, 5), blue);
        EXPECT_EQ(GLTest::readPixel(128, 128), scene->getChildByName("sprite") ? white : blue);
        probe(1.0f, {0, 1, 0, 1});
        const std::array<uint8_t, 4> probed = {0, 255, 0, 255};
        for (const auto& [x, y] : {std::pair{0, 0}, {255, 255}, {128, 128}, {100, 150}})
            EXPECT_EQ(GLTest::readPixel(x, y), probed) << "at " << x << ", " << y;
        experimental::FrameBuffer::getDefaultFBO()->setClearColor(Color4F(0, 0, 0, 1));
        RenderState::finalize();
    }
}

// The clear a frame deferred is done whole when a test first needs it, with the values of
// the frame's clear, whatever scissor, write masks and clear values are set by then, and it
// leaves them so; a test in another frame buffer does not have it done there.
TEST_F(FrameClear, ADeferredClearIsDoneWholeWhenATestFirstNeedsIt) {
    RenderState::initialize();
    Renderer* renderer = director->getRenderer();
    // Depth 0.5 under the sprite, then a 2D frame whose clear of it is deferred.
    Scene* scene = Scene::create();
    renderer->setDepthTest(true);
    scene->addChildWithName(depthWritingSprite(), 0, "sprite");
    director->runWithScene(scene);
    director->mainLoop();
    director->mainLoop();
    renderer->setDepthTest(false);
    scene->removeChildByName("sprite");
    director->mainLoop();
    GLStateTracker& gl = glStateTracker();
    ASSERT_TRUE(gl.depthStencilClearDeferred());

    GLuint texture = 0, framebuffer = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 16, 16, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glGenFramebuffers(1, &framebuffer);
    const GLuint window = gl.framebuffer();
    gl.bindFramebuffer(framebuffer, 0);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    gl.setScissorTest(true);
    glScissor(0, 0, 8, 8);
    gl.setDepthWrite(false);
    gl.setStencilMask(0);
    gl.setClearDepth(0.25f);
    gl.setClearStencil(5);
    g_clearedBits = 0;
    gl.setDepthTest(true);
    EXPECT_EQ(g_clearedBits, 0u) << "cleared in another frame buffer";
    gl.bindFramebuffer(window, 8);
    EXPECT_EQ(g_clearedBits, GLbitfield(GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT))
        << "not cleared on going back to the window's frame buffer with the test on";
    EXPECT_FALSE(gl.depthStencilClearDeferred());
    // What was set stays set.
    EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
    GLboolean depthWrite = GL_TRUE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthWrite);
    EXPECT_EQ(depthWrite, GL_FALSE);
    EXPECT_EQ(integer(GL_STENCIL_WRITEMASK), 0);
    EXPECT_EQ(integer(GL_STENCIL_CLEAR_VALUE), 5);
    GLfloat clearDepth = 0;
    glGetFloatv(GL_DEPTH_CLEAR_VALUE, &clearDepth);
    EXPECT_FLOAT_EQ(clearDepth, 0.25f);

    gl.setDepthTest(false);
    gl.setScissorTest(false);
    gl.setDepthWrite(true);
    gl.setStencilMask(~0u);
    gl.setClearDepth(1.0f);
    gl.setClearStencil(0);
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteTextures(1, &texture);
    // Depth 1 and stencil 0 everywhere, under the sprite and outside the scissor box too.
    probe(1.0f, {0, 1, 0, 1});
    const std::array<uint8_t, 4> probed = {0, 255, 0, 255};
    for (const auto& [x, y] : {std::pair{0, 0}, {255, 255}, {128, 128}, {100, 150}})
        EXPECT_EQ(GLTest::readPixel(x, y), probed) << "at " << x << ", " << y;
    RenderState::finalize();
}

// The probe itself tells depths apart: after a frame whose brush wrote 1, a probe at the
// near plane paints nothing.
TEST_F(FrameClear, TheProbeFailsOnAnotherDepth) {
    RenderState::initialize();
    director->runWithScene(Scene::create());
    director->mainLoop();
    director->mainLoop();
    probe(-1.0f, {0, 1, 0, 1});
    const std::array<uint8_t, 4> black = {0, 0, 0, 255};
    EXPECT_EQ(GLTest::readPixel(128, 128), black);
    RenderState::finalize();
}

}  // namespace
}  // namespace ge2d::test
