// The level list of 200 levels while the player drags it up and down, headless on Mesa at
// 720 x 1280 (bench/level_list.sh runs it and writes bench/results/level_list.csv).
//
// Thirty levels passed with three stars, the 31st open, the rest locked; four tickets of five,
// so the countdown runs. Each frame the list is dragged 40 points (turning at either end),
// the scheduler steps (the scroll view, the countdown) and the scene is visited.
//
//  - Frame: the engine thread's CPU time of the drag, the scheduler's step and the visit
//    (render commands filled; they are drawn outside the measure); goal 2 ms a frame (12 %
//    of 16.7 ms). Beside it the draw calls and vertices of the last frame.
//
// LEVEL_LIST_SHOT=path writes the last frame as a PNG, to look at what was measured.

#include <benchmark/benchmark.h>

#include <GLES2/gl2.h>
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "game/data/GameLanguage.h"
#include "audio/SimpleAudioEngine.h"
#include "core/base/AutoreleasePool.h"
#include "core/base/MissJournal.h"
#include "core/base/Scheduler.h"
#include "core/files/FileUtils.h"
#include "core/util/Configuration.h"
#include "director/Director.h"
#include "director/GLView.h"
#include "game/data/GameData.h"
#include "game/rules/GameDefaults.h"
#include "game/data/ProfileLayout.h"
#include "game/display/SoundManager.h"
#include "game/display/zuDisplay.h"
#include "game/screens/LevelLayer.h"
#include "platform/HeadlessGLContext.h"
#include "renderer/GLExtensions.h"
#include "renderer/RenderState.h"
#include "renderer/Renderer.h"
#include "scene/Scene.h"
#include "scene/SpriteFrameCache.h"
#include "ui/Layout.h"
#include "ui/ScrollView.h"

namespace {

using namespace ge2d;

constexpr int kWidth = 720, kHeight = 1280;
constexpr float kFrame = 1.0f / 60.0f;
constexpr float kDrag = 40.0f;

std::string resDir() {
    return bench::stagedResources();
}

using bench::readFile;
using bench::SilentAudio;

bool engineReady() {
    static bool ready = false, tried = false;
    if (tried) return ready && bench::headlessContext(kWidth, kHeight);
    tried = true;
    // The game's saves of the run, removed as the program ends.
    static const bench::ScratchFolder scratch("level_list_");
    if (scratch.path().empty() || !bench::gameScreensReady("level_res_0.png")) return false;
    const std::string& folder = scratch.path();
    // The profile: 30 levels passed with three stars, the 31st open, 4 of 5 tickets.
    std::string profile(gamedefaults::kProfileSize, '\0');
    for (int k = 1; k <= 30; ++k) profile[size_t(profile::kLevelStateBase + k)] = 4;
    profile[size_t(profile::kLevelStateBase + 31)] = 1;
    profile[size_t(profile::kTickets)] = 4;
    profile[size_t(profile::kTicketCap)] = 5;
    const int32_t now = static_cast<int32_t>(time(nullptr)) - 100;
    std::memcpy(&profile[size_t(profile::kTicketTime)], &now, 4);
    std::ofstream(folder + gamedefaults::kProfileName, std::ios::binary) << profile;

    static ge2d::files::OwnFiles runFiles;  // the benchmark's run's
    GameData* data = GameData::CreateInstance(runFiles);
    GameDataServices s;
    s.readFile = [](const std::string& name) {
        return readFile(!name.empty() && name[0] == '/' ? name : resDir() + name);
    };
    s.writablePath = [] { return scratch.path(); };
    s.languageCode = [] { return static_cast<int>(GameLanguage::English); };
    s.messageBox = [](const std::string&, const std::string&, const std::string&, const std::string&,
                      const std::function<void(int)>&) {};
    data->SetServices(s);
    data->LoadAll();
    data->levelCount = 200;
    zuDisplay::GetInstance()->SetLanguageCode(static_cast<int>(GameLanguage::English));
    static SilentAudio audio;
    SoundManager::GetInstance()->SetAudioEngine(&audio);
    ready = true;
    return true;
}

using bench::median;
using bench::threadCpuMs;

void BM_Frame(benchmark::State& state) {
    if (!engineReady()) {
        state.SkipWithError(
            ("no scratch folder under $TMPDIR, no headless GL context or no game resources in " + resDir())
                .c_str());
        return;
    }
    Director* director = Director::getInstance();
    Renderer* renderer = director->getRenderer();
    Scene* scene = Scene::create();
    LevelLayer* list = LevelLayer::create();
    if (!list) {
        state.SkipWithError("the level list cannot be made");
        return;
    }
    // As the main menu holds it: laid out around the screen centre.
    list->setPosition(Vec2(kWidth / 2.0f, kHeight / 2.0f));
    scene->addChild(list);
    if (director->getRunningScene())
        director->replaceScene(scene);
    else
        director->runWithScene(scene);
    director->setNextScene();
    ui::ScrollView* scroll = list->GetScrollView();
    ui::Layout* inner = scroll->getInnerContainer();
    const float lowest = scroll->getContentSize().height - inner->getContentSize().height;
    float drag = -kDrag;
    std::vector<double> cpu;
    double travel = 0;
    glViewport(0, 0, kWidth, kHeight);
    for (auto _ : state) {
        const float y = inner->getPositionY();
        if (y <= lowest + 1) drag = kDrag;
        if (y >= -1) drag = -kDrag;
        const double begin = threadCpuMs();
        scroll->scrollChildren(0, drag);
        director->getScheduler()->update(kFrame);
        scene->visit(renderer, Mat4::IDENTITY, 0);
        cpu.push_back(threadCpuMs() - begin);
        state.PauseTiming();
        travel += std::abs(inner->getPositionY() - y);
        renderer->clearDrawStats();
        glClear(GL_COLOR_BUFFER_BIT);
        renderer->render();
        state.ResumeTiming();
    }
    if (const char* shot = std::getenv("LEVEL_LIST_SHOT")) bench::writeShot(shot, kWidth, kHeight);
    state.counters["frame_cpu_ms"] = median(cpu);
    state.counters["draw_calls"] = static_cast<double>(renderer->getDrawnBatches());
    state.counters["vertices"] = static_cast<double>(renderer->getDrawnVertices());
    state.counters["buttons"] = static_cast<double>(inner->getChildrenCount());
    // Points moved a frame: near 40 unless the drag is stuck at an end.
    state.counters["travel"] = travel / static_cast<double>(std::max<size_t>(cpu.size(), 1));
    state.counters["misses"] = static_cast<double>(missJournal().size());
    PoolManager::getInstance()->getCurrentPool()->clear();
}
BENCHMARK(BM_Frame)
    ->Name("LevelList/200")
    ->Iterations(bench::iterations(1800, 10))
    ->Unit(benchmark::kMillisecond);

}  // namespace
