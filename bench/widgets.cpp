// Widgets, headless on Mesa at 720 x 1280 (bench/widgets.sh runs it with LP_NUM_THREADS=2
// and writes bench/results/widgets.csv):
//  - ScrollDrag/200: a clipping vertical scroll view (bounce on, as the level list makes it)
//    of 200 touchable rows, each a nine-slice panel and two sprites, held by a finger that
//    sweeps up and down through the real touch path (GL view, event dispatcher, the row's
//    widget, the scroll view's interception). engine_cpu_ms: the engine thread's CPU time per
//    frame for the touch move, the scheduled updates and the visit that submits the commands;
//    goal 1 ms. render_cpu_ms beside it: the renderer's run (batching and the driver's work on
//    this thread); frame_ms: the frame's wall time up to a pixel read back.
//  - NineSliceRebuild/100: a hundred nine-slice sprites given a new preferred size each frame,
//    then visited (the pieces are rebuilt at the visit). engine_cpu_ms: setPreferredSize and
//    the visit, goal 0.5 ms; render_cpu_ms and frame_ms as above.

#include <benchmark/benchmark.h>

#include <GLES2/gl2.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "BenchSupport.h"
#include "core/base/AutoreleasePool.h"
#include "core/base/Scheduler.h"
#include "core/util/Configuration.h"
#include "director/Director.h"
#include "director/GLView.h"
#include "platform/HeadlessGLContext.h"
#include "renderer/GLExtensions.h"
#include "renderer/RenderState.h"
#include "renderer/Renderer.h"
#include "renderer/Texture2D.h"
#include "scene/Scene.h"
#include "scene/Sprite.h"
#include "ui/Scale9Sprite.h"
#include "ui/ScrollView.h"
#include "ui/Widget.h"

namespace {

using namespace ge2d;
using Clock = std::chrono::steady_clock;

constexpr int kWidth = 720;
constexpr int kHeight = 1280;
constexpr float kFrame = 1.0f / 60.0f;
constexpr int kPanel = 48, kPanelInset = 16;

// The scroll view's finger clock, stepped a frame at a time.
int64_t g_nowMs = 1000;

Director* engine() {
    static bool clockSet = false;
    Director* director = bench::headlessDirector({kWidth, kHeight});
    if (director && !clockSet) {
        clockSet = true;
        ui::ScrollView::setMillisecondClock([]() { return g_nowMs; });
    }
    return director;
}

// A fresh running scene for one benchmark.
Scene* runScene(Director* director) {
    Scene* scene = Scene::create();
    if (director->getRunningScene())
        director->replaceScene(scene);
    else
        director->runWithScene(scene);
    director->setNextScene();
    return scene;
}

using bench::median;
using bench::threadCpuMs;

Texture2D* makeTexture(int width, int height, Color4B (*pixel)(int, int)) {
    std::vector<uint8_t> bytes(static_cast<size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const Color4B c = pixel(x, y);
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

// A white panel with a dark rim and transparent corners.
Color4B panelPixel(int x, int y) {
    const bool corner = (x < 3 || x >= kPanel - 3) && (y < 3 || y >= kPanel - 3);
    if (corner) return Color4B(0, 0, 0, 0);
    const bool rim = x < 4 || y < 4 || x >= kPanel - 4 || y >= kPanel - 4;
    return rim ? Color4B(70, 70, 80, 255) : Color4B(255, 255, 255, 255);
}

Color4B iconPixel(int x, int y) {
    const int dx = x - 16, dy = y - 16;
    return dx * dx + dy * dy <= 15 * 15 ? Color4B(240, 190, 60, 255) : Color4B(0, 0, 0, 0);
}

ui::Scale9Sprite* makePanel(Texture2D* texture, const Size& size) {
    ui::Scale9Sprite* panel = ui::Scale9Sprite::create();
    if (!panel || !panel->initWithSprite(
                      Sprite::createWithTexture(texture), Rect::ZERO,
                      Rect(kPanelInset, kPanelInset, kPanel - 2 * kPanelInset, kPanel - 2 * kPanelInset)))
        return nullptr;
    panel->setPreferredSize(size);
    return panel;
}

void clearFrame(Renderer* renderer) {
    glViewport(0, 0, kWidth, kHeight);
    glClearColor(0.98f, 0.97f, 0.93f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    renderer->clearDrawStats();
}

void finishFrame() {
    uint8_t pixel[4];
    glReadPixels(kWidth / 2, kHeight / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    benchmark::DoNotOptimize(pixel);
}

struct FrameTimes {
    std::vector<double> engine, render, frame;
};

void report(benchmark::State& state, const FrameTimes& t, Renderer* renderer) {
    state.counters["engine_cpu_ms"] = median(t.engine);
    state.counters["render_cpu_ms"] = median(t.render);
    state.counters["frame_ms"] = median(t.frame);
    state.counters["draw_calls"] = static_cast<double>(renderer->getDrawnBatches());
    state.counters["vertices"] = static_cast<double>(renderer->getDrawnVertices());
}

// One touch through the GL view, in GL points (origin bottom left).
using Handler = void (GLView::*)(int, const intptr_t[], const float[], const float[]);
void touch(Director* director, Handler handler, float x, float y) {
    const intptr_t ids[1] = {3};
    const float xs[1] = {x};
    const float ys[1] = {static_cast<float>(kHeight) - y};
    (director->getGLView()->*handler)(1, ids, xs, ys);
}

// --- a scroll view of 200 rows during a drag ---------------------------------------------------

void BM_ScrollDrag(benchmark::State& state) {
    Director* director = engine();
    if (!director) {
        state.SkipWithError("no headless GL context");
        return;
    }
    Renderer* renderer = director->getRenderer();
    const int rows = static_cast<int>(state.range(0));
    constexpr float kViewX = 60, kViewY = 200, kViewW = 600, kViewH = 800, kRowW = 560, kRowH = 100,
                    kStep = 120;
    Scene* scene = runScene(director);
    Texture2D* panelTexture = makeTexture(kPanel, kPanel, panelPixel);
    Texture2D* iconTexture = makeTexture(32, 32, iconPixel);
    ui::ScrollView* list = ui::ScrollView::create();
    list->setDirection(ui::ScrollView::Direction::VERTICAL);
    list->setBounceEnabled(true);
    list->setScrollBarEnabled(false);
    list->setContentSize(Size(kViewW, kViewH));
    list->setPosition(Vec2(kViewX, kViewY));
    list->setInnerContainerSize(Size(kViewW, rows * kStep));
    int clicks = 0;
    for (int i = 0; i < rows; ++i) {
        ui::Widget* row = ui::Widget::create();
        row->setContentSize(Size(kRowW, kRowH));
        row->setAnchorPoint(Vec2::ZERO);
        row->setPosition(Vec2((kViewW - kRowW) / 2, (rows - 1 - i) * kStep + (kStep - kRowH) / 2));
        row->setTouchEnabled(true);
        row->addClickEventListener([&clicks](Ref*) { ++clicks; });
        ui::Scale9Sprite* panel = makePanel(panelTexture, Size(kRowW, kRowH));
        if (!panel) {
            state.SkipWithError("cannot make the nine-slice panel");
            return;
        }
        panel->setAnchorPoint(Vec2::ZERO);
        panel->setColor(Color3B(static_cast<uint8_t>(120 + i % 4 * 40), 140, 230));
        row->addChild(panel);
        for (int k = 0; k < 2; ++k) {
            Sprite* icon = Sprite::createWithTexture(iconTexture);
            icon->setPosition(Vec2(40.0f + k * 480.0f, kRowH / 2));
            row->addChild(icon);
        }
        list->addChild(row);
    }
    scene->addChild(list);
    list->jumpToPercentVertical(50);
    PoolManager::getInstance()->getCurrentPool()->clear();

    // The finger goes down on a row and sweeps 5 points a frame between y 400 and 800.
    float fingerY = 600, speed = 5;
    touch(director, &GLView::handleTouchesBegin, 360, fingerY);
    FrameTimes t;
    for (auto _ : state) {
        const auto start = Clock::now();
        clearFrame(renderer);
        const double cpu0 = threadCpuMs();
        g_nowMs += 16;
        fingerY += speed;
        if (fingerY > 800 || fingerY < 400) speed = -speed;
        touch(director, &GLView::handleTouchesMove, 360, fingerY);
        director->getScheduler()->update(kFrame);
        scene->visit(renderer, Mat4::IDENTITY, 0);
        const double cpu1 = threadCpuMs();
        renderer->render();
        const double cpu2 = threadCpuMs();
        finishFrame();
        t.engine.push_back(cpu1 - cpu0);
        t.render.push_back(cpu2 - cpu1);
        t.frame.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    report(state, t, renderer);
    touch(director, &GLView::handleTouchesEnd, 360, fingerY);
    if (clicks != 0) state.SkipWithError("a drag clicked a row");
    state.counters["content_y"] = list->getInnerContainerPosition().y;
    scene->removeAllChildren();
    PoolManager::getInstance()->getCurrentPool()->clear();
}

// --- a hundred nine-slice rebuilds ------------------------------------------------------------

void BM_NineSliceRebuild(benchmark::State& state) {
    Director* director = engine();
    if (!director) {
        state.SkipWithError("no headless GL context");
        return;
    }
    Renderer* renderer = director->getRenderer();
    const int count = static_cast<int>(state.range(0));
    Scene* scene = runScene(director);
    Texture2D* panelTexture = makeTexture(kPanel, kPanel, panelPixel);
    std::vector<ui::Scale9Sprite*> panels;
    for (int i = 0; i < count; ++i) {
        ui::Scale9Sprite* panel = makePanel(panelTexture, Size(100, 60));
        if (!panel) {
            state.SkipWithError("cannot make the nine-slice panel");
            return;
        }
        panel->setPosition(Vec2(70.0f + (i % 5) * 145.0f, 64.0f + (i / 5) * 60.0f));
        scene->addChild(panel);
        panels.push_back(panel);
    }
    PoolManager::getInstance()->getCurrentPool()->clear();
    FrameTimes t;
    int frame = 0;
    for (auto _ : state) {
        const float grow = static_cast<float>(frame++ % 20);
        const auto start = Clock::now();
        clearFrame(renderer);
        const double cpu0 = threadCpuMs();
        for (size_t i = 0; i < panels.size(); ++i)
            panels[i]->setPreferredSize(Size(100.0f + grow + static_cast<float>(i % 7), 40.0f + grow));
        scene->visit(renderer, Mat4::IDENTITY, 0);
        const double cpu1 = threadCpuMs();
        renderer->render();
        const double cpu2 = threadCpuMs();
        finishFrame();
        t.engine.push_back(cpu1 - cpu0);
        t.render.push_back(cpu2 - cpu1);
        t.frame.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    report(state, t, renderer);
    scene->removeAllChildren();
    PoolManager::getInstance()->getCurrentPool()->clear();
}

void registerAll() {
    benchmark::RegisterBenchmark("ScrollDrag", BM_ScrollDrag)
        ->Arg(200)
        ->Iterations(bench::iterations(300))
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("NineSliceRebuild", BM_NineSliceRebuild)
        ->Arg(100)
        ->Iterations(bench::iterations(300))
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
}

}  // namespace

int main(int argc, char** argv) {
    setenv("LP_NUM_THREADS", "2", 0);
    benchmark::Initialize(&argc, argv);
    registerAll();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
