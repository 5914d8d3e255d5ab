// The game stage's frame and its build, headless on Mesa at 720 x 1280 (bench/game_frame.sh
// runs it and writes bench/results/game_frame.csv).
//
// The board: a map of our own whose way winds through rows 0, 2, 4 and 6 (39 cells); 40
// towers of the three kinds stand on the rest. Waves of 50 monsters of endless hit points,
// one every 0.6 s at 100 points a second, keep about 50 walking on the way at once; every
// tower fires, so bullets, sparks, explosions and slows are all in play.
//
//  - Frame: the engine thread's CPU time of one GameStage::UpdateStage plus the scene's
//    visit (render commands filled; they are drawn outside the measure); goal 1 ms. Beside
//    it the draw calls and vertices of the last frame, and the mean counts of monsters,
//    towers and bullets.
//  - PlayScreen: the whole in-play screen on a daily map with that board: the frame of the
//    screen (the floaters and the stage's step), the HUD's run coins label changed every
//    frame, and the scene's visit, which now holds the HUD and the floaters too; goal 1.2
//    times Frame's, judged by the two frames' instructions in the same run of
//    bench/game_frame.sh (the ratio of their times moves with the machine's load).
//  - BuildTower: one GameStage::BuildTower on a free cell of row 8, two rows from the way,
//    with the monsters walking (the way and trap searches, the re-path of every monster, the
//    path marks); goal 50 us and 150,000 instructions, judged by the instructions (its time
//    moves with the machine's load). Each built tower is taken down again outside the timing.
//    BuildTowerBeside/50 builds on a cell next to the way instead (row 7, column 3, its tower
//    taken down first; free, it is a dead end off the way's last row): the searches of the
//    monsters that walk past it look at that cell. Those that opened it without stepping
//    from it keep their answers; those that stepped into it search again.

#include <benchmark/benchmark.h>

#include <GLES2/gl2.h>
#include <time.h>

#include <algorithm>
#include <cstdlib>
#include <chrono>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "audio/SimpleAudioEngine.h"
#include "core/base/AutoreleasePool.h"
#include "core/base/Scheduler.h"
#include "core/files/FileUtils.h"
#include "core/util/Configuration.h"
#include "director/Director.h"
#include "director/GLView.h"
#include "game/data/GameData.h"
#include "game/data/GameLanguage.h"
#include "game/stage/GameStage.h"
#include "game/stage/Monster.h"
#include "game/display/SoundManager.h"
#include "game/stage/Tower.h"
#include "game/screens/Hud.h"
#include "game/screens/ScriptedAdService.h"
#include "game/screens/ShellServices.h"
#include "game/screens/zuAgent.h"
#include "game/screens/zuGame.h"
#include "platform/HeadlessGLContext.h"
#include "renderer/GLExtensions.h"
#include "renderer/RenderState.h"
#include "renderer/Renderer.h"
#include "scene/Scene.h"
#include "scene/SpriteFrameCache.h"

namespace {

using namespace ge2d;
using Clock = std::chrono::steady_clock;

constexpr int kWidth = 720, kHeight = 1280;
constexpr float kFrame = 1.0f / 60.0f;
constexpr int kMapId = 9001;

std::string resDir() {
    return bench::stagedResources();
}

using bench::readFile;
using bench::SilentAudio;

// The way: rows 0, 2, 4, 6 left and right in turn, joined at the ends; start at cell 0,
// end at the left end of row 6. Every other cell takes a tower; row 8, two rows from the way,
// keeps the last free cells.
bool onWay(int cell) {
    const int column = cell % 9, row = cell / 9;
    if (row % 2 == 0) return row <= 6;
    if (row > 6) return false;
    return (row % 4 == 1) ? column == 8 : column == 0;
}

std::string mapCsv() {
    std::string codes, zeros;
    for (int i = 0; i < 81; ++i) {
        codes += (i ? "|" : "") + std::to_string(onWay(i) ? 3 : 7);
        zeros += i ? "|0" : "0";
    }
    const int end = 6 * 9;  // row 6 runs right to left
    return codes + ",0,1000,5,12,18,0," + std::to_string(end) + ",-1,-1,-1\n" + zeros + "\n" + zeros + "\n" +
           zeros + "\n";
}

std::string wavesCsv() {
    std::string text = "wave,hp,speed,size,coins,count,interval_ms,type\n";
    for (int w = 1; w <= 100; ++w)
        text += std::to_string(w) + ",2000000000,100,100,10,50,600," + std::to_string(w % 9) + "\n";
    return text;
}

// Sets up the engine once; each benchmark makes its own stage.
bool engineReady() {
    static bool ready = false, tried = false;
    if (tried) return ready && bench::headlessContext(kWidth, kHeight);
    tried = true;
    // The game's saves of the run, removed as the program ends.
    static const bench::ScratchFolder scratch("game_frame_");
    if (scratch.path().empty() || !bench::gameScreensReady("t0_0.png")) return false;
    static ge2d::files::OwnFiles runFiles;  // the benchmark's run's
    GameData* data = GameData::CreateInstance(runFiles);
    GameDataServices s;
    // The bench map stands in for its own id and for today's daily map.
    s.readFile = [data](const std::string& name) {
        for (int id : {kMapId, data->dailyMapId}) {
            if (name == "map" + std::to_string(id) + ".csv") return mapCsv();
            if (name == "wave" + std::to_string(id) + ".csv") return wavesCsv();
        }
        return readFile(!name.empty() && name[0] == '/' ? name : resDir() + name);
    };
    s.writablePath = [] { return scratch.path(); };
    s.languageCode = [] { return static_cast<int>(GameLanguage::English); };
    s.messageBox = [](const std::string&, const std::string&, const std::string&, const std::string&,
                      const std::function<void(int)>&) {};
    data->SetServices(s);
    data->LoadAll();
    static SilentAudio audio;
    SoundManager::GetInstance()->SetAudioEngine(&audio);
    ready = true;
    return true;
}

// A running stage with its 40 towers and the waves flowing.
struct Board {
    Scene* scene = nullptr;
    GameStage* stage = nullptr;
    std::vector<int> freeCells;  // beside the way, left free for the build benchmark

    bool make(int towers) {
        Director* director = Director::getInstance();
        GameData* data = GameData::GetInstance();
        data->SetCurrentMapId(kMapId);
        data->ResetRun();
        scene = Scene::create();
        stage = GameStage::create();
        stage->setPosition(Vec2((kWidth - 702) * 0.5f, kHeight - 702 - 255));
        if (!stage->BuildMap(kMapId)) return false;
        scene->addChild(stage);
        stage->StartRun(GameStage::RunStart::Fresh);
        if (director->getRunningScene())
            director->replaceScene(scene);
        else
            director->runWithScene(scene);
        director->setNextScene();
        int built = 0;
        for (int cell = 0; cell < 81; ++cell) {
            if (onWay(cell)) continue;
            if (built >= towers) {
                freeCells.push_back(cell);
                continue;
            }
            bool noWay = false;
            if (stage->BuildTower(cell % 9, cell / 9, 1 + built % 3, 1 + built % 4, noWay)) ++built;
        }
        if (built < towers) return false;
        // Half a minute: the first monsters have nearly walked the way, about 50 are out.
        for (int f = 0; f < 60 * 30; ++f) step();
        return true;
    }
    void step() {
        stage->UpdateStage(kFrame);
        Director::getInstance()->getScheduler()->update(kFrame);
    }
    int bullets() const { return static_cast<int>(stage->GetBullets().size()); }
};

// The in-play screen of today's daily map on the bench map, with the same 40 towers.
struct PlayBoard {
    zuGame* game = nullptr;
    GameStage* stage = nullptr;

    bool make(int towers) {
        static ScriptedAdService adverts;
        adverts.Configure("none");
        ShellServices::Get().ads = &adverts;
        Director* director = Director::getInstance();
        GameData* data = GameData::GetInstance();
        data->SetCurrentMapId(data->dailyMapId);
        game = zuGame::create();
        if (!game) return false;
        // Stepped by hand below, so the scheduler must not step it a second time.
        game->unscheduleUpdate();
        stage = game->GetStage();
        if (director->getRunningScene())
            director->replaceScene(game->GetScene());
        else
            director->runWithScene(game->GetScene());
        director->setNextScene();
        int built = 0;
        for (int cell = 0; cell < 81 && built < towers; ++cell) {
            if (onWay(cell)) continue;
            bool noWay = false;
            if (stage->BuildTower(cell % 9, cell / 9, 1 + built % 3, 1 + built % 4, noWay)) ++built;
        }
        if (built < towers) return false;
        // Half a minute, as the bare board: the monsters are out and the floaters have risen.
        for (int f = 0; f < 60 * 30; ++f) step();
        return true;
    }
    void step() {
        game->update(kFrame);
        Director::getInstance()->getScheduler()->update(kFrame);
    }
};

using bench::median;
using bench::threadCpuMs;

// The measured frames, kept out of line so that bench/game_frame.sh can count their
// instructions alone under callgrind (--toggle-collect).
__attribute__((noinline)) void StageFrame(GameStage* stage, Scene* scene, Renderer* renderer) {
    stage->UpdateStage(kFrame);
    scene->visit(renderer, Mat4::IDENTITY, 0);
}

__attribute__((noinline)) void PlayFrame(zuGame* game, GameData* data, Hud* hud, Scene* scene,
                                         Renderer* renderer) {
    game->update(kFrame);
    // A coin a frame: the run coins label is set, and pops, every frame.
    data->AddRunCoins(1);
    hud->UpdateWaveLabel();
    scene->visit(renderer, Mat4::IDENTITY, 0);
}

// Frames (or builds) a benchmark runs: GAME_FRAME_ITERATIONS, or `fallback`.
int64_t iterations(int64_t fallback) {
    const char* text = std::getenv("GAME_FRAME_ITERATIONS");
    const long long n = text ? std::atoll(text) : 0;
    return n > 0 ? n : fallback;
}

void BM_Frame(benchmark::State& state) {
    if (!engineReady()) {
        state.SkipWithError(
            ("no scratch folder under $TMPDIR, no headless GL context or no game resources in " + resDir())
                .c_str());
        return;
    }
    Board board;
    if (!board.make(40)) {
        state.SkipWithError("the board cannot be built");
        return;
    }
    Director* director = Director::getInstance();
    Renderer* renderer = director->getRenderer();
    std::vector<double> cpu;
    double monsters = 0, bullets = 0;
    glViewport(0, 0, kWidth, kHeight);
    for (auto _ : state) {
        const double begin = threadCpuMs();
        StageFrame(board.stage, board.scene, renderer);
        cpu.push_back(threadCpuMs() - begin);
        // The commands are drawn outside the measure (the renderer keeps no others); actions
        // and particles run as the frame's scheduler does.
        state.PauseTiming();
        renderer->clearDrawStats();
        glClear(GL_COLOR_BUFFER_BIT);
        renderer->render();
        director->getScheduler()->update(kFrame);
        monsters += static_cast<double>(board.stage->GetMonsters().size());
        bullets += board.bullets();
        state.ResumeTiming();
    }
    // The draw calls of the last frame.
    uint8_t pixel[4];
    glReadPixels(kWidth / 2, kHeight / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    benchmark::DoNotOptimize(pixel);
    state.counters["frame_cpu_ms"] = median(cpu);
    state.counters["draw_calls"] = static_cast<double>(renderer->getDrawnBatches());
    state.counters["vertices"] = static_cast<double>(renderer->getDrawnVertices());
    const double frames = static_cast<double>(std::max<size_t>(cpu.size(), 1));
    state.counters["monsters"] = monsters / frames;
    state.counters["towers"] = static_cast<double>(board.stage->GetTowers().size());
    state.counters["bullets"] = bullets / frames;
    PoolManager::getInstance()->getCurrentPool()->clear();
}
BENCHMARK(BM_Frame)->Name("Frame/50x40")->Iterations(iterations(1200))->Unit(benchmark::kMillisecond);

void BM_PlayScreen(benchmark::State& state) {
    if (!engineReady()) {
        state.SkipWithError(
            ("no scratch folder under $TMPDIR, no headless GL context or no game resources in " + resDir())
                .c_str());
        return;
    }
    PlayBoard board;
    if (!board.make(40)) {
        state.SkipWithError("the in-play screen cannot be built");
        return;
    }
    Director* director = Director::getInstance();
    Renderer* renderer = director->getRenderer();
    GameData* data = GameData::GetInstance();
    Hud* hud = board.game->GetHud();
    Scene* scene = board.game->GetScene();
    std::vector<double> cpu;
    double monsters = 0, bullets = 0, floaters = 0;
    glViewport(0, 0, kWidth, kHeight);
    for (auto _ : state) {
        const double begin = threadCpuMs();
        PlayFrame(board.game, data, hud, scene, renderer);
        cpu.push_back(threadCpuMs() - begin);
        state.PauseTiming();
        renderer->clearDrawStats();
        glClear(GL_COLOR_BUFFER_BIT);
        renderer->render();
        director->getScheduler()->update(kFrame);
        monsters += static_cast<double>(board.stage->GetMonsters().size());
        bullets += static_cast<double>(board.stage->GetBullets().size());
        floaters += static_cast<double>(board.game->GetFloaters().size());
        state.ResumeTiming();
    }
    uint8_t pixel[4];
    glReadPixels(kWidth / 2, kHeight / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    benchmark::DoNotOptimize(pixel);
    state.counters["frame_cpu_ms"] = median(cpu);
    state.counters["draw_calls"] = static_cast<double>(renderer->getDrawnBatches());
    state.counters["vertices"] = static_cast<double>(renderer->getDrawnVertices());
    const double frames = static_cast<double>(std::max<size_t>(cpu.size(), 1));
    state.counters["monsters"] = monsters / frames;
    state.counters["towers"] = static_cast<double>(board.stage->GetTowers().size());
    state.counters["bullets"] = bullets / frames;
    state.counters["floaters"] = floaters / frames;
    ShellServices::Get().ads = nullptr;
    PoolManager::getInstance()->getCurrentPool()->clear();
}
BENCHMARK(BM_PlayScreen)
    ->Name("PlayScreen/daily")
    ->Iterations(iterations(1200))
    ->Unit(benchmark::kMillisecond);

void BM_BuildTower(benchmark::State& state, bool besideTheWay) {
    if (!engineReady()) {
        state.SkipWithError(
            ("no scratch folder under $TMPDIR, no headless GL context or no game resources in " + resDir())
                .c_str());
        return;
    }
    Board board;
    if (!board.make(40) || board.freeCells.empty()) {
        state.SkipWithError("the board cannot be built");
        return;
    }
    if (besideTheWay) {
        constexpr int kBeside = 66;  // row 7, column 3: under the way's last row
        Tower* tower = board.stage->GetTowerAt(kBeside);
        if (!tower) {
            state.SkipWithError("no tower beside the way to take down");
            return;
        }
        tower->BeDestory();
        board.step();
        board.freeCells = {kBeside};
    }
    std::vector<double> us;
    size_t next = 0;
    double monsters = 0;
    for (auto _ : state) {
        const int cell = board.freeCells[next++ % board.freeCells.size()];
        bool noWay = false;
        const auto begin = Clock::now();
        const bool built = board.stage->BuildTower(cell % 9, cell / 9, 1, 1, noWay);
        const double elapsed = std::chrono::duration<double, std::micro>(Clock::now() - begin).count();
        state.SetIterationTime(elapsed * 1e-6);
        us.push_back(elapsed);
        if (!built) {
            state.SkipWithError("a build beside the way was refused");
            break;
        }
        // Down again, and a frame on, so the monsters keep walking between builds.
        board.stage->GetTowerAt(cell)->BeDestory();
        board.step();
        monsters += static_cast<double>(board.stage->GetMonsters().size());
    }
    state.counters["build_us"] = median(us);
    state.counters["monsters"] = monsters / static_cast<double>(std::max<size_t>(us.size(), 1));
    PoolManager::getInstance()->getCurrentPool()->clear();
}
BENCHMARK_CAPTURE(BM_BuildTower, far, false)
    ->Name("BuildTower/50")
    ->Iterations(iterations(2000))
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_BuildTower, beside, true)
    ->Name("BuildTowerBeside/50")
    ->Iterations(iterations(2000))
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace
