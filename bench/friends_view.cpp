// Opening the challenge view over a friends list, headless on Mesa at 720 x 1280
// (bench/friends_view.sh runs every case in a process of its own and writes
// bench/results/friends_view.csv).
//
// The view as the game opens it: the game centre reads its journal, the view hook puts the
// panel over the running scene, and the next frame draws it (a pixel read back, so the frame is
// finished). The game's data set and fonts come from the build's staged resources, with the
// Latin face and the whole Chinese collection as the fallback faces, in English.
//  - FriendsView/Latin13: thirteen friends, the names of the daily map's screen tour (accented
//    Latin, Chinese, some too long for a row).
//  - FriendsView/Latin10000: ten thousand friends, those names in turn, the third of them a
//    Latin name of 300,000 bytes.
//  - FriendsView/Chinese13, FriendsView/Chinese10000: the same in Chinese names only (every
//    character from the collection), the long one of 800,000 bytes (a journal of 997,665).
// Every journal lies inside the game's bound (gamedefaults::kMostJournalBytes): a longer one is
// set aside unread and the view opens empty. A case fails (an error, no figures) when its
// journal is over the bound or when the view shows other than its rows: every friend, or the
// first gamedefaults::kMostFriends.
// Counters: open_ms (median over the iterations: the challenge asked, the panel made, its
// first frame drawn), first_open_ms (the process's first: the fallback faces opened), peak_mb
// (the process's peak resident set at the end, so a process runs one case), rows (the name
// rows the view made). The goal: each 10000 case within 3 x the open time and 1.5 x the peak
// of its 13 case.
//
// FRIENDS_VIEW_SHOT=path writes the view's frame as a PNG, to look at what was measured.

#include <benchmark/benchmark.h>

#include <GLES2/gl2.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "core/files/FileWrite.h"
#include "core/files/FileUtils.h"
#include "director/Director.h"
#include "game/data/GameData.h"
#include "game/data/GameLanguage.h"
#include "game/display/SoundManager.h"
#include "game/display/zuDisplay.h"
#include "game/rules/GameDefaults.h"
#include "game/screens/GameCenterPanel.h"
#include "game/screens/zuGameCenter.h"
#include "scene/Scene.h"
#include "scene/SpriteFrameCache.h"
#include "text/FontFreeType.h"
#include "text/Label.h"

namespace {

using namespace ge2d;
using Clock = std::chrono::steady_clock;

constexpr int kWidth = 720, kHeight = 1280;

const char* const kLatinNames[] = {"陳小龍",
                                   "Zoë",
                                   "Ana 李",
                                   "Bartholomew_the_Unstoppable_Destroyer_of_Worlds",
                                   "欧阳诸葛司马上官慕容长孙宇文令狐皇甫东方西门",
                                   "Renée 龍 Ångström-Wiśniewska-Kowalczyk 陳",
                                   "Maximiliana von Hohenzollern",
                                   "Bo",
                                   "林",
                                   "Krzysztof Brzęczyszczykiewicz",
                                   "Ólafur",
                                   "王小明",
                                   "Last Friend"};
const char* const kChineseNames[] = {
    "陳小龍", "王小明", "林",     "欧阳诸葛司马上官慕容长孙宇文令狐皇甫东方西门",
    "李娜",   "张伟",   "刘洋",   "赵敏",
    "孙悟空", "周杰",   "吴彦祖", "郑秀文",
    "黄飞鸿"};

// The game's folder in the run (its profile, the game centre's journal), removed as the
// program ends; empty when none could be made.
std::string folder() {
    static const bench::ScratchFolder made("friends_view_");
    return made.path();
}

bool engineReady() {
    static bool ready = false, tried = false;
    if (tried) return ready && bench::headlessContext(kWidth, kHeight);
    tried = true;
    if (folder().empty() || !bench::gameScreensReady("btn_close.png")) return false;
    const std::string res = bench::stagedResources();
    const std::string collection = std::string(GE_BENCH_BINARY_DIR) + "/bin/res/system_cjk.ttc";
    if (!FileUtils::getInstance()->isFileExist(collection)) return false;
    FontFreeType::setFallbackFonts({res + "arlrdbd.ttf", collection});

    static ge2d::files::OwnFiles runFiles;  // the benchmark's run's
    GameData* data = GameData::CreateInstance(runFiles);
    GameDataServices s;
    s.readFile = [res](const std::string& name) {
        return bench::readFile(!name.empty() && name[0] == '/' ? name : res + name);
    };
    s.writablePath = [] { return folder(); };
    s.languageCode = [] { return static_cast<int>(GameLanguage::English); };
    s.messageBox = [](const std::string&, const std::string&, const std::string&, const std::string&,
                      const std::function<void(int)>&) {};
    data->SetServices(s);
    data->LoadAll();
    zuDisplay::GetInstance()->SetLanguageCode(static_cast<int>(GameLanguage::English));
    static bench::SilentAudio audio;
    SoundManager::GetInstance()->SetAudioEngine(&audio);

    zuGameCenter::Create(runFiles, folder() + "gamecenter.txt");
    zuGameCenter::SetViewHook([](const GameCenterView& view) {
        GameCenterPanel::Present(Director::getInstance()->getRunningScene(), view);
    });
    zuGameCenter::GetInstance()->authenticateLocalUser();
    ready = true;
    return true;
}

struct Friends {
    const char* const* names;
    size_t kinds;
    int count;
    const char* longUnit;  // the long name: this over and over
    size_t longBytes;      // 0: none
};

const Friends kLatin13{kLatinNames, std::size(kLatinNames), 13, nullptr, 0};
const Friends kLatin10000{kLatinNames, std::size(kLatinNames), 10000, "Bartholomew_the_Unstoppable_", 300000};
const Friends kChinese13{kChineseNames, std::size(kChineseNames), 13, nullptr, 0};
const Friends kChinese10000{kChineseNames, std::size(kChineseNames), 10000, "欧阳诸葛司马上官慕容", 800000};

// The name rows the view shows for the case.
int rowsShown(const Friends& friends) {
    return std::min(friends.count, gamedefaults::kMostFriends);
}

// The journal of the case, the table's names in turn, the third one the long name, if any;
// empty with *why when it is over the game's bound or cannot be written.
bool writeJournal(const Friends& friends, std::string* why) {
    std::string journal;
    for (int i = 0; i < friends.count; ++i) {
        journal += "friend ";
        if (i == 2 && friends.longBytes > 0) {
            const std::string unit = friends.longUnit;
            std::string name;
            while (name.size() + unit.size() <= friends.longBytes) name += unit;
            journal += name;
        } else {
            journal += friends.names[size_t(i) % friends.kinds];
        }
        journal += "\n";
    }
    if (journal.size() > gamedefaults::kMostJournalBytes) {
        *why = "the journal of " + std::to_string(journal.size()) + " bytes is over the game's bound of " +
               std::to_string(gamedefaults::kMostJournalBytes) + ": the view would open empty";
        return false;
    }
    if (!files::writeFileAtomically(folder() + "gamecenter.txt", journal, "BENCH", 0600, why)) {
        *why = "cannot write the journal (" + *why + ")";
        return false;
    }
    return true;
}

void drawFrame(Director* director) {
    director->mainLoop();
    uint8_t pixel[4];
    glReadPixels(kWidth / 2, kHeight / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    benchmark::DoNotOptimize(pixel);
}

int nameRows(Node* panel) {
    int rows = 0;
    for (Node* child : panel->getChildren()) {
        if (dynamic_cast<Label*>(child) && child->getName() == zuDisplay::kAsIsName) ++rows;
        rows += nameRows(child);
    }
    return rows;
}

double peakMb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void BM_FriendsView(benchmark::State& state, const Friends& friends) {
    if (!engineReady()) {
        state.SkipWithError(
            ("no scratch folder under $TMPDIR, no headless GL context, or no game resources in " +
             bench::stagedResources() + " and bin/res/system_cjk.ttc: build first")
                .c_str());
        return;
    }
    Director* director = Director::getInstance();
    if (director->getRunningScene())
        director->replaceScene(Scene::create());
    else
        director->runWithScene(Scene::create());
    drawFrame(director);
    std::string why;
    if (!writeJournal(friends, &why)) {
        state.SkipWithError(why.c_str());
        return;
    }
    zuGameCenter* centre = zuGameCenter::GetInstance();
    std::vector<double> ms;
    int rows = 0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        centre->showChallenge("score", 12840, GameData::GetInstance()->GetText("challenge_msg"));
        drawFrame(director);
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        state.PauseTiming();
        auto* panel = dynamic_cast<GameCenterPanel*>(
            director->getRunningScene()->getChildByName(GameCenterPanel::kName));
        if (!panel) {
            state.SkipWithError("the challenge showed no view");
            break;
        }
        rows = nameRows(panel);
        if (rows != rowsShown(friends)) {
            const std::string shown = "the view showed " + std::to_string(rows) + " name rows, not " +
                                      std::to_string(rowsShown(friends));
            state.SkipWithError(shown.c_str());
            break;
        }
        if (const char* shot = std::getenv("FRIENDS_VIEW_SHOT")) bench::writeShot(shot, kWidth, kHeight);
        panel->Close();
        drawFrame(director);
        state.ResumeTiming();
    }
    state.counters["open_ms"] = bench::median(ms);
    if (!ms.empty()) state.counters["first_open_ms"] = ms.front();
    state.counters["peak_mb"] = peakMb();
    state.counters["rows"] = rows;
}

}  // namespace

BENCHMARK_CAPTURE(BM_FriendsView, Latin13, kLatin13)->Iterations(7)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FriendsView, Latin10000, kLatin10000)->Iterations(7)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FriendsView, Chinese13, kChinese13)->Iterations(7)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FriendsView, Chinese10000, kChinese10000)->Iterations(7)->Unit(benchmark::kMillisecond);
