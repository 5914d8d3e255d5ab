// What a server can make the engine thread wait for: each case feeds the SDK an input that
// used to stall a frame and counts the work the longest drain did (placements applied, tasks
// run, database calls made), never the time it took.

#include <atomic>
#include <functional>
#include <memory>

#include "AdLayerTest.h"
#include "DrainFrees.h"
#include "HeldGate.h"
#include "ads/WQCounter.h"
#include "ads/ad/WQADRequests.h"
#include "ads/core/WQDatabase.h"

namespace wqtest {
namespace {

class WQSDKFrameBudget : public AdLayerTest {};

// 4,600 placements as a server may send them, inside the answer size limit.
std::string answerOfThousands() {
    WQJson info = WQJson::object();
    for (int i = 0; i < 4600; ++i)
        info["p" + std::to_string(i)] = WQJson{{"type", "2"}, {"adcontent", {{"third_vungle", 1}}}};
    return wqjson::compact(WQJson{{"optcode", "true"}, {"info", info}});
}

// Far below the blocks of an answer of thousands (several a value), far above what a drain
// of small tasks frees.
constexpr size_t kFewFrees = 2000;

TEST_F(WQSDKFrameBudget, AnAnswerOfThousandsOfPlacementsIsAppliedAFewAFrame) {
    // Asking the system for the network kind costs a system call: counted.
    std::atomic<int> asked{0};
    WQEnvironment counting;
    counting.networkKind = [&asked] {
        ++asked;
        return int(kWQNetworkWiFi);
    };
    install(serverSettings(), counting);
    knowSites();
    WQSDK::sharedInstance().wqsdkad = std::make_unique<WQSDKAD>();
    registerFake("vungle");
    // 4,600 placements, each preloading a network.
    const std::string answer = answerOfThousands();
    const WQSettings& s = WQRuntime::get().settings();
    ASSERT_LE(answer.size(), s.maxConfigAnswerBytes);
    server.answer("/api.php", 200, answer);
    ad().preload(heard);
    size_t applied = 0, mostAppliedInADrain = 0, mostFreedInADrain = 0;
    ASSERT_TRUE(drainfrees::countsTheControlDrain());
    ASSERT_TRUE(pumpUntil(
        [&] {
            mostAppliedInADrain = std::max(mostAppliedInADrain, ad().adConfigMap.size() - applied);
            applied = ad().adConfigMap.size();
            mostFreedInADrain = std::max(mostFreedInADrain, drainfrees::take());
            return !heard->calls.empty();
        },
        120));
    // Kept by the configuration and freed on the worker: no drain throws thousands away.
    EXPECT_LT(mostFreedInADrain, kFewFrees);
    settle();
    ASSERT_EQ(heard->calls.size(), 1u);
    EXPECT_EQ(heard->calls[0].rfind("preloaded:p0,p1,", 0), 0u);
    EXPECT_EQ(ad().adConfigMap.size(), 4600u);
    EXPECT_LE(mostAppliedInADrain, s.configEntriesPerTask);
    EXPECT_LT(asked.load(), 10) << "the system asked for the network kind once a placement";
    // The 4,600 adapter preloads waited their turn too.
    EXPECT_LE(WQRuntime::get().executor().mostPerDrain(), s.drainBudget);
    // Kept on the worker in a file of its own, not in the preference store every write carries.
    EXPECT_FALSE(prefs.getString("kWQSDKAddInfo"));
    const WQJson kept = WQJson::parse(readFile(dir + "caches/kWQSDKAddInfo.json"), nullptr, false);
    EXPECT_EQ(wqjson::member(kept, "info").size(), 4600u);
    EXPECT_EQ(wqjson::text(kept, "__islocal__"), "yes");
}

TEST_F(WQSDKFrameBudget, AnAnswerOfThousandsToARequestThatKeepsLittleIsFreedOffTheEngineThread) {
    // Any request may meet such an answer: a server that answers every path alike, or a
    // hostile one. What the request keeps of it is small; the rest never reaches a drain.
    struct Case {
        const char* name;
        std::function<std::shared_ptr<WQHttpTaskRequest>()> make;
        const char* path;
    } cases[] = {
        {"promotion list check", [] { return std::make_shared<WQLVPromoPListRequest>(); }, "/api.php"},
        {"plain task", [] { return std::make_shared<WQHttpTaskRequest>(); }, "/api_open.php"}};
    const std::string answer = answerOfThousands();
    ASSERT_TRUE(drainfrees::countsTheControlDrain());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.answer(c.path, 200, answer);
        struct Done : WQHttpTaskRequestDelegate {
            bool done = false;
            void onRequest(const std::shared_ptr<WQHttpTaskRequest>&, const WQJson&) override { done = true; }
            void onRequest(const std::shared_ptr<WQHttpTaskRequest>&, const WQError&) override {
                done = true;
            }
        } heardAnswer;
        auto request = c.make();
        request->delegate = &heardAnswer;
        request->run();
        drainfrees::take();
        size_t mostFreedInADrain = 0;
        ASSERT_TRUE(pumpUntil([&] {
            mostFreedInADrain = std::max(mostFreedInADrain, drainfrees::take());
            return heardAnswer.done;
        }));
        request.reset();
        settle();
        mostFreedInADrain = std::max(mostFreedInADrain, drainfrees::take());
        EXPECT_LT(mostFreedInADrain, kFewFrees);
    }
}

TEST_F(WQSDKFrameBudget, TheSystemsNetworkKindIsReadOnTheWorkerAfterTheFirstReading) {
    // Without the environment's hook the SDK reads the interfaces: system calls, a netlink
    // dump, heap blocks taken and freed each time. An answer asks once, a request's
    // parameters once more: none of it may happen in a drain once the first reading is in.
    WQEnvironment env = environment(settings());
    env.networkKind = nullptr;
    WQRuntime::install(std::move(env));
    EXPECT_GE(WQSDKUtil::isWIFI(), 0);
    ASSERT_TRUE(drainfrees::countsTheControlDrain());
    int answers = 0;
    for (int round = 0; round < 2; ++round) {
        WQRuntime::get().executor().post([&answers] {
            for (int i = 0; i < 100; ++i) answers += WQSDKUtil::isWIFI() >= 0 ? 1 : 0;
        });
        WQRuntime::get().executor().drain();
        // Asking only: nothing taken from the heap, nothing freed.
        EXPECT_EQ(drainfrees::take(), 0u) << "the interfaces were read in the drain";
        // A new reading is due: the worker's, while the drain answers from the last one.
        clock->advance(WQRuntime::get().settings().networkKindRefreshSeconds);
    }
    WQRuntime::get().worker().waitIdle();
    EXPECT_EQ(answers, 200);
}

TEST_F(WQSDKFrameBudget, CountersForADeadServerNeverTouchTheDatabaseOnTheEngineThread) {
    WQSDKUtil::setWqCounterSite("http://127.0.0.1:1");  // nothing listens: every send fails at once
    const uint64_t before = WQDatabase::statementsInDrains();
    for (int i = 0; i < 150; ++i) WQSDK::sendCounter("c" + std::to_string(i), WQJson());
    settle();
    WQCounterHelper& queue = WQCounterHelper::getInstance();
    EXPECT_EQ(queue.count(), 100u);  // kept, the oldest making room
    // Resends that fail again move to the back, still off the engine thread.
    for (int i = 0; i < 5; ++i) WQSDK::sharedInstance().checkCounter();
    settle();
    EXPECT_EQ(queue.count(), 100u);
    EXPECT_EQ(WQDatabase::statementsInDrains(), before);
    // 150 sends and their failures at once: a frame took its budget of them, no more.
    EXPECT_LE(WQRuntime::get().executor().mostPerDrain(), WQRuntime::get().settings().drainBudget);
}

// A host that holds its site answer until the test lets it go.
class HeldSiteAnswer {
public:
    explicit HeldSiteAnswer(TestServer& server, std::string answer) {
        server.on("/area.php", [gate = _gate, answer = std::move(answer)](const RecordedRequest&) {
            gate->wait();
            return Answer(200, answer);
        });
    }
    ~HeldSiteAnswer() { release(); }
    void release() { _gate->open(); }

private:
    std::shared_ptr<HeldGate> _gate = HeldGate::make();
};

class WQSDKStartBudget : public SdkServerTest {};

TEST_F(WQSDKStartBudget, AHostThatHoldsItsSiteAnswerDoesNotHoldTheStart) {
    WQSettings s = serverSettings();
    s.timeoutMs = 600000;  // what a trickling host may take of an ordinary transfer
    s.siteTestTimeoutMs = 300;
    install(s);
    server.answer("/api_client.php", 200, "");
    HeldSiteAnswer held(server, siteAnswer(server.base()));
    bool started = false;
    WQSDK::initSDK("app", "pub", "chan", true, dir + "bundle/none.plist", [&](bool ok) { started = ok; });
    // The start completes while the host still holds its answer: the test gave up on it.
    EXPECT_TRUE(pumpUntil([&] { return started; }, 60));
    EXPECT_EQ(server.count("/area.php"), 1u);
    EXPECT_FALSE(WQSDKUtil::wqSocialSite());
    // The back-off decides when a failed request may test again, not every request.
    EXPECT_FALSE(WQSDKUtil::mayRetestBestSite());
    held.release();
}

}  // namespace
}  // namespace wqtest
