#pragma once
// Shared pieces of the widget suites: a fresh director per test whose GL view is the 256 x 256
// headless surface (design points = pixels, 2D projection) with a running scene, touches fed
// through the GL view's touch handlers (so they reach the widgets through the real event
// dispatcher and its camera walk), a hand-driven millisecond clock for the scroll view,
// frames stepped by hand, pixel reads and textures made from a colour function.

#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/base/AutoreleasePool.h"
#include "core/base/Log.h"
#include "core/base/Scheduler.h"
#include "director/Director.h"
#include "director/GLView.h"
#include "renderer/GLExtensions.h"
#include "renderer/GLStateCache.h"
#include "renderer/RenderState.h"
#include "renderer/Renderer.h"
#include "renderer/Texture2D.h"
#include "renderer/image/ImageWriter.h"
#include "scene/Scene.h"
#include "support/OffscreenDirector.h"
#include "support/LogCapture.h"
#include "support/TestEnv.h"
#include "ui/ScrollView.h"
#include "ui/Widget.h"

namespace ge2d::test {

using Pixel = std::array<uint8_t, 4>;

class UITest : public DirectorGLTest {
protected:
    void SetUp() override {
        DirectorGLTest::SetUp();
        if (HasFatalFailure()) return;
        scene = Scene::create();
        director->runWithScene(scene);
        director->setNextScene();
        ui::ScrollView::setMillisecondClock([this]() { return nowMs; });
        dir = scratchDir();
    }

    void TearDown() override {
        ui::ScrollView::setMillisecondClock(nullptr);
        if (GLView* view = director ? director->getGLView() : nullptr) view->cancelAllTouches();
        DirectorGLTest::TearDown();
    }

    // --- touches, in GL points (origin bottom left) ---------------------------------------------
    void down(float x, float y) { send(&GLView::handleTouchesBegin, x, y); }
    void move(float x, float y) { send(&GLView::handleTouchesMove, x, y); }
    void up(float x, float y) { send(&GLView::handleTouchesEnd, x, y); }
    void cancel(float x, float y) { send(&GLView::handleTouchesCancel, x, y); }
    // Down at `from`, `steps` moves of `msPerStep` each to `to`, then up there.
    void drag(Vec2 from, Vec2 to, int steps, int64_t msPerStep, bool lift = true) {
        down(from.x, from.y);
        for (int i = 1; i <= steps; ++i) {
            nowMs += msPerStep;
            const Vec2 p = from + (to - from) * (static_cast<float>(i) / static_cast<float>(steps));
            move(p.x, p.y);
        }
        if (lift) up(to.x, to.y);
    }

    // --- frames ------------------------------------------------------------------------------------
    // Scheduled updates (automatic scrolls, fades) for `seconds`, in 1/60 s frames.
    void runFor(float seconds) {
        const int frames = static_cast<int>(seconds * 60.0f + 0.5f);
        for (int i = 0; i < frames; ++i) {
            nowMs += 16;
            director->getScheduler()->update(1.0f / 60.0f);
        }
    }
    // Clears to `background`, visits the running scene, draws it. No dirty flags from
    // above, as the director visits: a node sees only its own and its ancestors' changes.
    void renderFrame(const Color4F& background = Color4F(0, 0, 0, 1)) {
        glClearColor(background.r, background.g, background.b, background.a);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        renderer->clearDrawStats();
        scene->visit(renderer, Mat4::IDENTITY, 0);
        renderer->render();
    }
    static Pixel pixel(int x, int y) { return readPixel(x, y); }
    // The whole surface as a PNG in the scratch folder, for a look.
    std::string screenshot(const std::string& name) const {
        std::vector<uint8_t> shot(static_cast<size_t>(kWidth) * kHeight * 4);
        glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, shot.data());
        const std::string path = dir + name + ".png";
        EXPECT_TRUE(writeRGBAToPNG(path, shot.data(), kWidth, kHeight, true)) << path;
        return path;
    }

    Scene* scene = nullptr;
    int64_t nowMs = 1000;
    std::string dir;

private:
    using Handler = void (GLView::*)(int, const intptr_t[], const float[], const float[]);
    void send(Handler handler, float x, float y) {
        const intptr_t ids[1] = {7};
        const float xs[1] = {x};
        const float ys[1] = {static_cast<float>(kHeight) - y};
        (director->getGLView()->*handler)(1, ids, xs, ys);
    }
};

// An autoreleased RGBA8888 texture (not premultiplied), rows from the top.
inline Texture2D* makeTexture(int width, int height, const std::function<Color4B(int x, int y)>& colour) {
    std::vector<uint8_t> bytes(static_cast<size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const Color4B c = colour(x, y);
            uint8_t* p = &bytes[(static_cast<size_t>(y) * width + x) * 4];
            p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = c.a;
        }
    }
    auto* texture = new Texture2D();
    texture->initWithData(bytes.data(), static_cast<ssize_t>(bytes.size()), Texture2D::PixelFormat::RGBA8888,
                          width, height, Size(static_cast<float>(width), static_cast<float>(height)));
    texture->autorelease();
    return texture;
}

inline std::string describe(const Pixel& p) {
    return "(" + std::to_string(p[0]) + ", " + std::to_string(p[1]) + ", " + std::to_string(p[2]) + ", " +
           std::to_string(p[3]) + ")";
}

// Records a widget's touch events and clicks as text ("began", "moved", "ended",
// "canceled", "click").
struct TouchJournal {
    std::vector<std::string> events;
    void attach(ui::Widget* widget) {
        widget->addTouchEventListener([this](Ref*, ui::Widget::TouchEventType type) {
            static const char* const kNames[] = {"began", "moved", "ended", "canceled"};
            events.push_back(kNames[static_cast<int>(type)]);
        });
        widget->addClickEventListener([this](Ref*) { events.push_back("click"); });
    }
    // Runs of the same event collapsed to one ("moved" x 4 -> "moved").
    std::vector<std::string> collapsed() const {
        std::vector<std::string> out;
        for (const std::string& e : events) {
            if (out.empty() || out.back() != e) out.push_back(e);
        }
        return out;
    }
};

}  // namespace ge2d::test
