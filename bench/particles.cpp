// The particle benchmark, on the showcase's own effects (game/app/scenes/ParticleEffects.h),
// headless on Mesa at 720 x 1280 (bench/particles.sh runs it with LP_NUM_THREADS=2 and writes
// bench/results/particles.csv).
//
//  - Emitters/10x1000: ten ring emitters of 1,000 live textured, spinning particles each.
//    engine_cpu_ms: the engine thread's CPU time per frame for the simulation, the quads,
//    their upload (ParticleSystem::update) and the command submission (the visit); goal
//    1.5 ms. render_cpu_ms beside it: the renderer's run (batching into its buffer, and the
//    driver's own work on this thread). frame_ms: the whole frame's wall time up to a pixel
//    read back, so the rasteriser's threads are done.
//  - UpdatePerParticle/N: ParticleSystem::update (gravity mode, no emission, nobody dies)
//    against a plain struct-of-arrays loop doing the same arithmetic, timed in turns in the
//    same run (thread CPU time, medians); ratio = system / plain, goal 1.5.
//  - Streaks/100x32: a hundred streaks of 32 points behind heads on circles. engine_cpu_ms:
//    their updates, the visit and the renderer's run (one strip draw each, straight from
//    client memory); goal 0.5 ms. Beside it, update_visit_cpu_ms (the engine's own work
//    before the renderer runs) and render_cpu_ms (the renderer's run, most of it the
//    driver's vertex processing and triangle setup on this thread).

#include <benchmark/benchmark.h>

#include <GLES2/gl2.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "BenchSupport.h"
#include "director/Director.h"
#include "core/base/AutoreleasePool.h"
#include "core/util/Configuration.h"
#include "game/app/scenes/ParticleEffects.h"
#include "platform/HeadlessGLContext.h"
#include "renderer/GLExtensions.h"
#include "renderer/RenderState.h"
#include "renderer/Renderer.h"
#include "scene/Node.h"

namespace {

using namespace ge2d;
namespace fx = kolva::particles;
using Clock = std::chrono::steady_clock;

constexpr int kWidth = 720;
constexpr int kHeight = 1280;
constexpr float kFrame = 1.0f / 60.0f;

bool engineContext() {
    return bench::headlessRenderer(kWidth, kHeight, true, true);
}

using bench::median;
using bench::threadCpuMs;

// Clear, visit and render a root, as the Director's frame does; the pixel read waits for
// the rasteriser.
struct FrameTimes {
    std::vector<double> engine, updateVisit, render, frame;
};

void clearFrame(Renderer* renderer) {
    glViewport(0, 0, kWidth, kHeight);
    glClearColor(fx::kBackground.r / 255.0f, fx::kBackground.g / 255.0f, fx::kBackground.b / 255.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    renderer->submitToGL();
    renderer->clearDrawStats();
}

void finishFrame() {
    uint8_t pixel[4];
    glReadPixels(kWidth / 2, kHeight / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    benchmark::DoNotOptimize(pixel);
}

void report(benchmark::State& state, const FrameTimes& t, Renderer* renderer) {
    state.counters["engine_cpu_ms"] = median(t.engine);
    state.counters["update_visit_cpu_ms"] = median(t.updateVisit);
    state.counters["render_cpu_ms"] = median(t.render);
    state.counters["frame_ms"] = median(t.frame);
    state.counters["draw_calls"] = static_cast<double>(renderer->getDrawnBatches());
    state.counters["vertices"] = static_cast<double>(renderer->getDrawnVertices());
}

// --- ten emitters of a thousand particles ------------------------------------------------------------

void BM_Emitters(benchmark::State& state) {
    if (!engineContext()) {
        state.SkipWithError("no headless GL context");
        return;
    }
    Renderer* renderer = Director::getInstance()->getRenderer();
    constexpr int kEmitters = 10, kParticles = 1000;
    Node* root = Node::create();
    root->retain();
    std::vector<ParticleSystemQuad*> emitters;
    Texture2D* disc = fx::makeDiscTexture();
    for (int i = 0; i < kEmitters; ++i) {
        ParticleSystemQuad* ring = fx::makeRing(disc, kParticles);
        // Spawning a little faster than they die keeps every emitter at its full thousand.
        ring->setEmissionRate(kParticles * 1.1f / ring->getLife());
        ring->setPosition(Vec2(180.0f + 360.0f * static_cast<float>(i % 2), 128.0f + 256.0f * (i / 2)));
        root->addChild(ring);
        emitters.push_back(ring);
    }
    PoolManager::getInstance()->getCurrentPool()->clear();
    std::srand(1);
    // Past one life, so every emitter holds its full thousand.
    for (int f = 0; f < 90; ++f) {
        for (ParticleSystemQuad* e : emitters) e->update(kFrame);
    }
    // Each update spawns before the oldest die, so a full emitter ends it a frame's deaths
    // short of its capacity.
    auto live = [&]() {
        int n = 0;
        for (ParticleSystemQuad* e : emitters) n += e->getParticleCount();
        return n;
    };
    if (live() < kEmitters * kParticles * 95 / 100) {
        state.SkipWithError("the emitters are not full");
        root->release();
        return;
    }
    FrameTimes t;
    for (auto _ : state) {
        const auto start = Clock::now();
        clearFrame(renderer);
        const double cpu0 = threadCpuMs();
        for (ParticleSystemQuad* e : emitters) e->update(kFrame);
        root->visit(renderer, Mat4::IDENTITY, 0);
        const double cpu1 = threadCpuMs();
        renderer->render();
        const double cpu2 = threadCpuMs();
        finishFrame();
        t.engine.push_back(cpu1 - cpu0);
        t.updateVisit.push_back(cpu1 - cpu0);
        t.render.push_back(cpu2 - cpu1);
        t.frame.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    report(state, t, renderer);
    state.counters["live_particles"] = live();
    root->release();
}

// --- per-particle update against a plain loop --------------------------------------------------------

// The same fields and the same arithmetic as a gravity-mode update with no emission and no
// deaths, in one loop over plain arrays.
struct PlainParticles {
    std::vector<float> x, y, dx, dy, radial, tangential, r, g, b, a, dr, dg, db, da, size, dsize, rot, drot,
        ttl;
    int count = 0;

    explicit PlainParticles(const ParticleData& d, int n) : count(n) {
        auto copy = [n](std::vector<float>& to, const float* from) { to.assign(from, from + n); };
        copy(x, d.posx), copy(y, d.posy), copy(dx, d.dirX), copy(dy, d.dirY);
        copy(radial, d.radialAccel), copy(tangential, d.tangentialAccel);
        copy(r, d.colorR), copy(g, d.colorG), copy(b, d.colorB), copy(a, d.colorA);
        copy(dr, d.deltaColorR), copy(dg, d.deltaColorG), copy(db, d.deltaColorB), copy(da, d.deltaColorA);
        copy(size, d.size), copy(dsize, d.deltaSize), copy(rot, d.rotation), copy(drot, d.deltaRotation);
        copy(ttl, d.timeToLive);
    }

    // One fused loop, every array declared unaliased.
    __attribute__((noinline)) int step(float dt, float gx, float gy, float flip) {
        float* __restrict px_ = x.data();
        float* __restrict py_ = y.data();
        float* __restrict vx = dx.data();
        float* __restrict vy = dy.data();
        const float* __restrict ra = radial.data();
        const float* __restrict ta = tangential.data();
        float* __restrict cr = r.data();
        float* __restrict cg = g.data();
        float* __restrict cb = b.data();
        float* __restrict ca = a.data();
        const float* __restrict dcr = dr.data();
        const float* __restrict dcg = dg.data();
        const float* __restrict dcb = db.data();
        const float* __restrict dca = da.data();
        float* __restrict sz = size.data();
        const float* __restrict dsz = dsize.data();
        float* __restrict rt = rot.data();
        const float* __restrict drt = drot.data();
        float* __restrict life = ttl.data();
        int dead = 0;
        for (int i = 0; i < count; ++i) {
            life[i] -= dt;
            dead += life[i] <= 0.0f;
            const float px = px_[i], py = py_[i];
            const float length = std::sqrt(px * px + py * py);
            const float inverse = 1.0f / length;
            const bool has = length >= 2e-37f;
            const float nx = has ? px * inverse : 0.0f, ny = has ? py * inverse : 0.0f;
            vx[i] += (nx * ra[i] - ny * ta[i] + gx) * dt;
            vy[i] += (ny * ra[i] + nx * ta[i] + gy) * dt;
            px_[i] = px + vx[i] * dt * flip;
            py_[i] = py + vy[i] * dt * flip;
            cr[i] += dcr[i] * dt, cg[i] += dcg[i] * dt, cb[i] += dcb[i] * dt, ca[i] += dca[i] * dt;
            sz[i] = std::max(sz[i] + dsz[i] * dt, 0.0f);
            rt[i] += drt[i] * dt;
        }
        return dead;
    }
};

void BM_UpdatePerParticle(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    ParticleSystem* system = ParticleSystem::createWithTotalParticles(n);
    system->retain();
    PoolManager::getInstance()->getCurrentPool()->clear();
    system->setEmitterMode(ParticleSystem::Mode::GRAVITY);
    system->setLife(1e6f);  // nobody dies
    system->setSpeed(50), system->setSpeedVar(20), system->setAngleVar(180);
    system->setPosVar(Vec2(30, 30));
    system->setRadialAccel(5), system->setRadialAccelVar(2);
    system->setTangentialAccel(3), system->setTangentialAccelVar(2);
    system->setGravity(Vec2(0, -10));
    system->setStartColor(Color4F(1, 0.5f, 0.2f, 1)), system->setEndColor(Color4F(0, 0, 1, 0));
    system->setStartSize(10), system->setEndSize(2);
    system->setStartSpin(0), system->setEndSpin(90);
    system->setPositionType(ParticleSystem::PositionType::GROUPED);
    std::srand(1);
    system->addParticles(n);
    system->setEmissionRate(0);
    PlainParticles plain(system->getParticleData(), n);
    const float dt = 1e-4f;  // small steps: the values stay in range however long it runs
    std::vector<double> systemNs, plainNs;
    for (auto _ : state) {
        // Thread CPU time: the machine is shared, and a turn lost to another process must not
        // count against either side.
        const double t0 = threadCpuMs();
        system->update(dt);
        const double t1 = threadCpuMs();
        benchmark::DoNotOptimize(plain.step(dt, 0, -10, 1.0f));
        const double t2 = threadCpuMs();
        benchmark::ClobberMemory();
        systemNs.push_back((t1 - t0) * 1e6 / n);
        plainNs.push_back((t2 - t1) * 1e6 / n);
    }
    if (system->getParticleCount() != n) state.SkipWithError("particles died");
    const double s = median(systemNs), p = median(plainNs);
    state.counters["system_ns_per_particle"] = s;
    state.counters["plain_ns_per_particle"] = p;
    state.counters["ratio"] = p > 0 ? s / p : 0;
    system->release();
}

// --- a hundred streaks --------------------------------------------------------------------------------

void BM_Streaks(benchmark::State& state) {
    if (!engineContext()) {
        state.SkipWithError("no headless GL context");
        return;
    }
    Renderer* renderer = Director::getInstance()->getRenderer();
    constexpr int kStreaks = 100;
    Node* root = Node::create();
    root->retain();
    Texture2D* white = fx::makeWhiteTexture();
    std::vector<MotionStreak*> streaks;
    for (int i = 0; i < kStreaks; ++i) {
        // Fade 0.5 s: 32 points at 60 frames a second.
        MotionStreak* s = MotionStreak::createWithTexture(0.5f, 2.0f, 8.0f, Color3B(90, 255, 130), white);
        root->addChild(s);
        streaks.push_back(s);
    }
    PoolManager::getInstance()->getCurrentPool()->clear();
    int frame = 0;
    // Each head runs round a circle of its own, fast enough to record a point every frame.
    auto moveHeads = [&]() {
        for (int i = 0; i < kStreaks; ++i) {
            const float angle = static_cast<float>(frame) * 0.1f + static_cast<float>(i);
            const Vec2 centre(60.0f + 66.0f * static_cast<float>(i % 10),
                              100.0f + 120.0f * static_cast<float>(i / 10));
            streaks[i]->setPosition(centre + Vec2(std::cos(angle), std::sin(angle)) * 50.0f);
        }
        ++frame;
    };
    for (int f = 0; f < 60; ++f) {
        moveHeads();
        for (MotionStreak* s : streaks) s->update(kFrame);
    }
    FrameTimes t;
    double points = 0;
    for (auto _ : state) {
        moveHeads();
        const auto start = Clock::now();
        clearFrame(renderer);
        const double cpu0 = threadCpuMs();
        for (MotionStreak* s : streaks) s->update(kFrame);
        root->visit(renderer, Mat4::IDENTITY, 0);
        const double cpu1 = threadCpuMs();
        renderer->render();
        const double cpu2 = threadCpuMs();
        finishFrame();
        t.engine.push_back(cpu2 - cpu0);
        t.updateVisit.push_back(cpu1 - cpu0);
        t.render.push_back(cpu2 - cpu1);
        t.frame.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        points = streaks[0]->getPointCount();
    }
    report(state, t, renderer);
    state.counters["points_per_streak"] = points;
    root->release();
}

void registerAll() {
    benchmark::RegisterBenchmark("Emitters/10x1000", BM_Emitters)
        ->Iterations(bench::iterations(200))
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    for (int n : {1000, 10000}) {
        benchmark::RegisterBenchmark("UpdatePerParticle", BM_UpdatePerParticle)
            ->Arg(n)
            ->Iterations(bench::iterations(2000))
            ->Unit(benchmark::kMicrosecond)
            ->UseRealTime();
    }
    benchmark::RegisterBenchmark("Streaks/100x32", BM_Streaks)
        ->Iterations(bench::iterations(300, 40))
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
