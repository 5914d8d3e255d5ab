// Special nodes, headless on Mesa at 720 x 1280, each frame ended by reading back one pixel:
//  - Sprites/Unclipped, Sprites/Clipped and Sprites/ClippedWhole: the bunnymark's 1,000
//    moving 26 x 37 sprites, bare and inside a clipping node whose stencil (a draw node) is a
//    disc over the middle of the screen, or the whole screen (every sprite inside: the
//    clipping's full cost, nothing culled). Goal: a clipped frame at most 1.3 x the unclipped.
//  - Save/RenderTexture and Save/Bare: a 720 x 1020 render texture read back and saved as
//    PNG (RenderTexture::saveToFile, run by the renderer: read-back, row flip, Image, libpng,
//    temporary file, flush, sync, rename) against a bare glReadPixels of the same frame buffer
//    and libpng writing the same rows to a file. Goal: at most 1.2 x. The files go to a
//    scratch folder under $TMPDIR that the program removes as it ends.
// Counters: median_ms (median wall time of one iteration), draw_calls and vertices (frames).
// bench/special_nodes.sh runs both pairs interleaved and writes bench/results/special_nodes.csv.

#include <benchmark/benchmark.h>

#include <GLES2/gl2.h>
#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <system_error>
#include <vector>

#include "BenchSupport.h"
#include "BunnyScene.h"
#include "director/Director.h"
#include "director/GLView.h"
#include "core/files/FileUtils.h"
#include "core/util/Configuration.h"
#include "platform/HeadlessGLContext.h"
#include "renderer/GLExtensions.h"
#include "renderer/RenderState.h"
#include "renderer/Renderer.h"
#include "renderer/Texture2D.h"
#include "scene/ClippingNode.h"
#include "scene/DrawNode.h"
#include "scene/Layer.h"
#include "scene/RenderTexture.h"
#include "scene/Sprite.h"

namespace {

using namespace ge2d;
using Clock = std::chrono::steady_clock;

constexpr int kWidth = 720;
constexpr int kHeight = 1280;
constexpr int kSprites = 1000;
constexpr int kSaveWidth = 720;
constexpr int kSaveHeight = 1020;
constexpr int kWarmup = 10;

// SPECIAL_NODES_FRAMES=n: n iterations of each benchmark and no warm-up (for counted runs).
int iterations(int fallback) {
    const char* text = std::getenv("SPECIAL_NODES_FRAMES");
    return text ? std::max(1, std::atoi(text)) : fallback;
}

int warmup(int fallback) {
    return std::getenv("SPECIAL_NODES_FRAMES") ? 0 : fallback;
}

Director* engine() {
    return bench::headlessDirector({kWidth, kHeight});
}

using bench::median;

void finishFrame() {
    uint8_t pixel[4];
    glReadPixels(kWidth / 2, kHeight / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    benchmark::DoNotOptimize(pixel);
}

// --- sprites, bare and clipped -------------------------------------------------------------------

Texture2D* bunnyTexture() {
    const bunnymark::SpriteKind& kind = bunnymark::kBunny;
    std::vector<uint8_t> bytes(static_cast<size_t>(kind.width) * kind.height * 4);
    for (int y = 0; y < kind.height; ++y)
        for (int x = 0; x < kind.width; ++x) {
            const Color4B c = bunnymark::bunnyPixel(x, y);
            uint8_t* p = &bytes[(static_cast<size_t>(y) * kind.width + x) * 4];
            p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = c.a;
        }
    auto* texture = new Texture2D();
    texture->initWithData(bytes.data(), static_cast<ssize_t>(bytes.size()), Texture2D::PixelFormat::RGBA8888,
                          kind.width, kind.height, Size(kind.width, kind.height));
    texture->autorelease();
    return texture;
}

// The bunnymark's simulation moving plain sprites of one texture.
class Field : public Node {
public:
    static Field* create() {
        auto* field = new Field();
        Texture2D* texture = bunnyTexture();
        for (size_t i = 0; i < field->_sim.bunnies().size(); ++i) {
            Sprite* sprite = Sprite::createWithTexture(texture);
            field->addChild(sprite);
            field->_sprites.push_back(sprite);
        }
        field->autorelease();
        return field;
    }
    void step() {
        _sim.step();
        const auto& bunnies = _sim.bunnies();
        for (size_t i = 0; i < bunnies.size(); ++i) _sprites[i]->setPositionXY(bunnies[i].x, bunnies[i].y);
    }

private:
    Field() : _sim(kSprites, kWidth, kHeight, bunnymark::kBunny) {}
    bunnymark::BunnySim _sim;
    std::vector<Sprite*> _sprites;
};

DrawNode* disc(float cx, float cy, float radius) {
    std::vector<Vec2> points;
    for (int i = 0; i < 64; ++i) {
        const float angle = 6.2831855f * static_cast<float>(i) / 64.0f;
        points.emplace_back(cx + radius * std::cos(angle), cy + radius * std::sin(angle));
    }
    DrawNode* node = DrawNode::create();
    node->drawPolygon(points.data(), static_cast<int>(points.size()), Color4F(1, 1, 1, 1), 0, Color4F());
    return node;
}

// The Director's frame for a bare scene: clear colour and depth, visit, render.
__attribute__((noinline)) void spriteFrame(Field* field, Node* root, Renderer* renderer) {
    field->step();
    glViewport(0, 0, kWidth, kHeight);
    glClearColor(0.1f, 0.1f, 0.1f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    renderer->submitToGL();
    renderer->clearDrawStats();
    root->visit(renderer, Mat4::IDENTITY, 0);
    renderer->render();
    finishFrame();
}

enum class Clip { NONE, DISC, WHOLE };

DrawNode* wholeScreen() {
    const Vec2 corners[] = {{0, 0}, {kWidth, 0}, {kWidth, kHeight}, {0, kHeight}};
    DrawNode* node = DrawNode::create();
    node->drawPolygon(corners, 4, Color4F(1, 1, 1, 1), 0, Color4F());
    return node;
}

void BM_Sprites(benchmark::State& state, Clip clipping) {
    Director* director = engine();
    if (!director) {
        state.SkipWithError("no headless GL context");
        return;
    }
    Renderer* renderer = director->getRenderer();
    Field* field = Field::create();
    Node* root = field;
    if (clipping != Clip::NONE) {
        ClippingNode* clip = ClippingNode::create(
            clipping == Clip::DISC ? disc(kWidth / 2.0f, kHeight / 2.0f, 340) : wholeScreen());
        clip->addChild(field);
        root = clip;
    }
    root->retain();
    for (int i = 0; i < warmup(kWarmup); ++i) spriteFrame(field, root, renderer);
    std::vector<double> ms;
    for (auto _ : state) {
        const auto start = Clock::now();
        spriteFrame(field, root, renderer);
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    state.counters["median_ms"] = median(ms);
    state.counters["draw_calls"] = static_cast<double>(renderer->getDrawnBatches());
    state.counters["vertices"] = static_cast<double>(renderer->getDrawnVertices());
    root->release();
}

// --- read-back and PNG save ----------------------------------------------------------------------------

// The saves' folder under $TMPDIR, made on first use and removed whole when the program ends
// (the script starts a process for every benchmark and repetition); empty when none can be
// made.
const std::string& scratchFolder() {
    static const bench::ScratchFolder scratch("ge2d-bench-special-");
    return scratch.path();
}

// A 720 x 1020 texture with some structure for the encoder: a gradient, discs and sprites.
RenderTexture* filledTexture(Renderer* renderer) {
    RenderTexture* rt = RenderTexture::create(kSaveWidth, kSaveHeight);
    Node* content = Node::create();
    LayerGradient* gradient =
        LayerGradient::createWithColors(Color4B(20, 40, 200, 255), Color4B(250, 200, 40, 255), Vec2(1, 1));
    gradient->setContentSize(Size(kSaveWidth, kSaveHeight));
    content->addChild(gradient);
    for (int i = 0; i < 12; ++i) content->addChild(disc(60.0f + 55 * i, 80.0f + 70 * i, 40.0f + 3 * i));
    Field* field = Field::create();
    for (int i = 0; i < 40; ++i) field->step();
    content->addChild(field);
    rt->beginWithClearColor(0, 0, 0, 0);
    content->visit(renderer, Mat4::IDENTITY, Node::FLAGS_TRANSFORM_DIRTY);
    rt->end();
    renderer->render();
    return rt;
}

bool writePng(const std::string& path, const std::vector<uint8_t>& bottomUp, int width, int height) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        std::fclose(file);
        return false;
    }
    std::vector<png_bytep> rows(static_cast<size_t>(height));
    for (int y = 0; y < height; ++y)
        rows[static_cast<size_t>(y)] = const_cast<png_bytep>(
            &bottomUp[static_cast<size_t>(height - 1 - y) * static_cast<size_t>(width) * 4]);
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return std::fclose(file) == 0;
}

void BM_Save(benchmark::State& state, bool bare) {
    Director* director = engine();
    if (!director) {
        state.SkipWithError("no headless GL context");
        return;
    }
    if (scratchFolder().empty()) {
        state.SkipWithError("no scratch folder under $TMPDIR");
        return;
    }
    Renderer* renderer = director->getRenderer();
    FileUtils::getInstance()->setWritablePath(scratchFolder());
    RenderTexture* rt = filledTexture(renderer);
    rt->retain();
    std::vector<uint8_t> pixels(static_cast<size_t>(kSaveWidth) * kSaveHeight * 4);
    bool ok = true;
    auto once = [&] {
        if (bare) {
            glBindFramebuffer(GL_FRAMEBUFFER, rt->getFrameBuffer());
            glPixelStorei(GL_PACK_ALIGNMENT, 1);
            glReadPixels(0, 0, kSaveWidth, kSaveHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
            ok = writePng(scratchFolder() + "bare.png", pixels, kSaveWidth, kSaveHeight) && ok;
        } else {
            rt->saveToFile("engine.png", true,
                           [&](RenderTexture*, const std::string& path) { ok = !path.empty() && ok; });
            renderer->render();
        }
    };
    for (int i = 0; i < warmup(2); ++i) once();
    std::vector<double> ms;
    for (auto _ : state) {
        const auto start = Clock::now();
        once();
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    if (!ok) state.SkipWithError("a save failed");
    state.counters["median_ms"] = median(ms);
    rt->release();
}

BENCHMARK_CAPTURE(BM_Sprites, Unclipped, Clip::NONE)
    ->Name("Sprites/Unclipped")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(iterations(200));
BENCHMARK_CAPTURE(BM_Sprites, Clipped, Clip::DISC)
    ->Name("Sprites/Clipped")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(iterations(200));
BENCHMARK_CAPTURE(BM_Sprites, ClippedWhole, Clip::WHOLE)
    ->Name("Sprites/ClippedWhole")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(iterations(200));
BENCHMARK_CAPTURE(BM_Save, Bare, true)
    ->Name("Save/Bare")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(iterations(20));
BENCHMARK_CAPTURE(BM_Save, RenderTexture, false)
    ->Name("Save/RenderTexture")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(iterations(20));

}  // namespace
