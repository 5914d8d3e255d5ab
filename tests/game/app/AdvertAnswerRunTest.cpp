// The game on a run of the in-play screen, its SDK online against a loopback server whose
// advert configuration holds 4,600 placements of the demo network (and which answers the
// promotion-list check with it too, as a server that answers every path alike): the answer is
// applied and its adverts preloaded while the game steps its frames, and no frame's drain did
// more than a few tasks' work. The work is counted, tasks by the SDK's probe of its longest
// drain and the heap blocks a drain freed, so the test holds on a busy machine; the probe's
// processor time is printed beside it (a Release build's figure is the one that counts).

#include <algorithm>
#include <cstdio>

#include "AppSession.h"
#include "DrainFrees.h"
#include "ads/WQSDK.h"
#include "ads/ad/WQSDKAD.h"
#include "game/app/PlayStart.h"
#include "game/app/adverts/AdHost.h"
#include "game/app/adverts/AdvertChoice.h"
#include "game/screens/zuAgent.h"

namespace kolva::test {
namespace {

class AdvertAnswerRun : public AppSession {};

TEST_F(AdvertAnswerRun, AnAnswerOfThousandsOfPlacementsIsAppliedWithinTheDrainBudget) {
    ASSERT_TRUE(wqtest::drainfrees::countsTheControlDrain());
    answerEverything();
    WQJson info = WQJson::object();
    for (int i = 0; i < 4600; ++i)
        info["p" + std::to_string(i)] = WQJson{{"type", "2"}, {"adcontent", {{"third_unityads", 1}}}};
    server.answer("/api.php", 200, wqjson::compact(WQJson{{"optcode", "true"}, {"info", info}}));
    ASSERT_TRUE(chooseAdverts("sdk"));
    launch(levelFourRun, runSettings(true));
    ASSERT_NE(zuAgent::GetCurrentGame(), nullptr) << "no run on screen";
    auto applied = [] {
        if (!AdHost::isRunning() || !WQSDK::sharedInstance().wqsdkad) return size_t(0);
        return WQSDK::sharedInstance().wqsdkad->adConfigMap.size();
    };
    size_t mostFreedInAFrame = 0;
    ASSERT_TRUE(framesUntil(
        [&] {
            mostFreedInAFrame = std::max(mostFreedInAFrame, wqtest::drainfrees::take());
            return applied() == 4600 && !logLines("ADS: preloaded").empty();
        },
        6000))
        << applied() << " placements applied";
    EXPECT_GE(server.count("/api.php"), 1u);
    const WQExecutor& ex = WQRuntime::get().executor();
    const size_t budget = WQRuntime::get().settings().drainBudget;
    EXPECT_LE(ex.mostPerDrain(), budget);
    EXPECT_LE(ex.longestDrainTasks(), budget);
    // Thousands of values are parsed, copied and freed on the workers, never in a frame.
    EXPECT_LT(mostFreedInAFrame, 2000u);
    std::printf(
        "longest drain of the run: %.3f ms of processor time, %zu tasks (most tasks in a drain %zu)\n",
        ex.longestDrainMs(), ex.longestDrainTasks(), ex.mostPerDrain());
}

}  // namespace
}  // namespace kolva::test
