// A frame never asks GL for its state: the render queues, the state blocks and the camera's
// depth brush read the GL state tracker instead. This program puts a counting hook in
// front of GL's query calls (its definitions win over the GL library's at link time).

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/director/DirectorTestSupport.h"
#include "renderer/CustomCommand.h"
#include "renderer/GLStateCache.h"
#include "renderer/GLStateTracker.h"
#include "renderer/RenderState.h"
#include "renderer/Renderer.h"
#include "renderer/Texture2D.h"
#include "scene/Camera.h"
#include "scene/ClippingNode.h"
#include "scene/DrawNode.h"
#include "scene/Layer.h"
#include "scene/ProgressTimer.h"
#include "scene/RenderTexture.h"
#include "scene/Sprite.h"

namespace {
std::atomic<int> g_queries{0};

template <typename Fn>
Fn realGL(const char* name) {
    static_assert(sizeof(Fn) == sizeof(void*), "a plain function pointer");
    void* symbol = dlsym(RTLD_NEXT, name);
    Fn fn = nullptr;
    std::memcpy(&fn, &symbol, sizeof fn);
    return fn;
}
}  // namespace

extern "C" {
GLboolean glIsEnabled(GLenum cap) {
    static auto real = realGL<GLboolean (*)(GLenum)>("glIsEnabled");
    ++g_queries;
    return real(cap);
}
void glGetBooleanv(GLenum name, GLboolean* data) {
    static auto real = realGL<void (*)(GLenum, GLboolean*)>("glGetBooleanv");
    ++g_queries;
    real(name, data);
}
void glGetIntegerv(GLenum name, GLint* data) {
    static auto real = realGL<void (*)(GLenum, GLint*)>("glGetIntegerv");
    ++g_queries;
    real(name, data);
}
void glGetFloatv(GLenum name, GLfloat* data) {
    static auto real = realGL<void (*)(GLenum, GLfloat*)>("glGetFloatv");
    ++g_queries;
    real(name, data);
}
}

namespace ge2d::test {
namespace {

using FrameGLQueries = DirectorTest;

Texture2D* whiteTexture() {
    const std::vector<uint8_t> pixels(4 * 4 * 4, 255);
    auto* texture = new Texture2D();
    texture->initWithData(pixels.data(), static_cast<ssize_t>(pixels.size()),
                          Texture2D::PixelFormat::RGBA8888, 4, 4, Size(4, 4));
    texture->autorelease();
    return texture;
}

TEST_F(FrameGLQueries, AFrameAsksGLNothing) {
    RenderState::initialize();
    Scene* scene = Scene::create();
    for (int i = 0; i < 3; ++i) {
        Sprite* sprite = Sprite::createWithTexture(whiteTexture());
        sprite->setPosition(Vec2(40.0f * i + 20, 50));
        sprite->setGlobalZOrder(static_cast<float>(i - 1));  // the negative, zero and positive lists
        scene->addChild(sprite);
    }
    // A second camera clears depth with its brush, inside the frame.
    Camera* camera = Camera::create();
    camera->setCameraFlag(2);
    camera->setDepth(1);
    camera->setBackgroundBrush(CameraBackgroundBrush::createDepthBrush(1.0f));
    scene->addChild(camera);
    director->runWithScene(scene);
    director->getRenderer()->setDepthTest(true);
    director->mainLoop();  // the scene enters; programs and buffers are made

    g_queries = 0;
    for (int frame = 0; frame < 3; ++frame) director->mainLoop();
    EXPECT_EQ(g_queries.load(), 0);
    EXPECT_GT(director->getRenderer()->getDrawnBatches(), 0) << "the frames drew something";

    // The hook sees queries: reading the switches back (outside any frame) makes some.
    invalidateGLStateCache();
    EXPECT_GT(g_queries.load(), 0);
    director->getRenderer()->setDepthTest(false);
    RenderState::finalize();
}

// Clipping saves and restores the stencil, render textures the frame buffer and the clear
// values: all from the tracker, inside the frame.
TEST_F(FrameGLQueries, ClippingAndRenderTexturesAskGLNothingEither) {
    RenderState::initialize();
    Scene* scene = Scene::create();
    auto square = [](float x0, float x1) {
        DrawNode* node = DrawNode::create();
        const Vec2 corners[] = {{x0, x0}, {x1, x0}, {x1, x1}, {x0, x1}};
        node->drawPolygon(corners, 4, Color4F(1, 1, 1, 1), 2, Color4F(0, 0, 1, 1));
        return node;
    };
    ClippingNode* outer = ClippingNode::create(square(20, 200));
    ClippingNode* inner = ClippingNode::create(square(60, 120));
    inner->setInverted(true);
    inner->addChild(LayerColor::createWithColor(Color4B(255, 0, 0, 255)));
    outer->addChild(inner);
    scene->addChild(outer);
    ProgressTimer* timer = ProgressTimer::create(Sprite::createWithTexture(whiteTexture()));
    timer->setPercentage(40);
    timer->setPosition(Vec2(200, 200));
    scene->addChild(timer);
    // A render texture with a depth-stencil buffer, drawing a clipped child every frame.
    RenderTexture* rt =
        RenderTexture::create(64, 64, Texture2D::PixelFormat::RGBA8888, GL_DEPTH24_STENCIL8_OES);
    ClippingNode* inTexture = ClippingNode::create(square(8, 40));
    inTexture->addChild(LayerColor::createWithColor(Color4B(0, 255, 0, 255)));
    rt->addChild(inTexture);
    rt->setAutoDraw(true);
    rt->setClearFlags(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    rt->setPosition(Vec2(220, 40));
    scene->addChild(rt);
    director->runWithScene(scene);
    director->mainLoop();  // the scene enters; programs, buffers, and the frame buffer read once

    g_queries = 0;
    for (int frame = 0; frame < 3; ++frame) director->mainLoop();
    EXPECT_EQ(g_queries.load(), 0);
    // Clipping, a fan, the texture's clear and clipping, its sprite: all drawn.
    EXPECT_GE(director->getRenderer()->getDrawnBatches(), 10);
    RenderState::finalize();
}

}  // namespace
}  // namespace ge2d::test
