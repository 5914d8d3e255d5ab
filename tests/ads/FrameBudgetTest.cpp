// What a server can make the engine thread wait for: each case feeds the SDK an input that
// used to stall a frame and counts the work the longest drain did (placements applied, tasks
// run, database calls made), never the time it took.

#include <condition_variable>
#include <mutex>

#include "AdLayerTest.h"
#include "ads/WQCounter.h"
#include "ads/core/WQDatabase.h"

namespace wqtest {
namespace {

class WQSDKFrameBudget : public AdLayerTest {};

TEST_F(WQSDKFrameBudget, AnAnswerOfThousandsOfPlacementsIsAppliedAFewAFrame) {
    // Asking the system for the network kind costs a system call: counted.
    int asked = 0;
    WQEnvironment counting;
    counting.networkKind = [&asked] {
        ++asked;
        return int(kWQNetworkWiFi);
    };
    install(serverSettings(), counting);
    knowSites();
    WQSDK::sharedInstance().wqsdkad = std::make_unique<WQSDKAD>();
    registerFake("vungle");
    // 4,600 placements inside the answer size limit, each preloading a network.
    WQJson info = WQJson::object();
    for (int i = 0; i < 4600; ++i)
        info["p" + std::to_string(i)] = WQJson{{"type", "2"}, {"adcontent", {{"third_vungle", 1}}}};
    const std::string answer = wqjson::compact(WQJson{{"optcode", "true"}, {"info", info}});
    const WQSettings& s = WQRuntime::get().settings();
    ASSERT_LE(answer.size(), s.maxConfigAnswerBytes);
    server.answer("/api.php", 200, answer);
    ad().preload(heard);
    size_t applied = 0, mostAppliedInADrain = 0;
    ASSERT_TRUE(pumpUntil(
        [&] {
            mostAppliedInADrain = std::max(mostAppliedInADrain, ad().adConfigMap.size() - applied);
            applied = ad().adConfigMap.size();
            return !heard->calls.empty();
        },
        120));
    settle();
    ASSERT_EQ(heard->calls.size(), 1u);
    EXPECT_EQ(heard->calls[0].rfind("preloaded:p0,p1,", 0), 0u);
    EXPECT_EQ(ad().adConfigMap.size(), 4600u);
    EXPECT_LE(mostAppliedInADrain, s.configEntriesPerTask);
    EXPECT_LT(asked, 10) << "the network kind asked once an answer, not once a placement";
    // The 4,600 adapter preloads waited their turn too.
    EXPECT_LE(WQRuntime::get().executor().mostPerDrain(), s.drainBudget);
    // Kept on the worker in a file of its own, not in the preference store every write carries.
    EXPECT_FALSE(prefs->getString("kWQSDKAddInfo"));
    const WQJson kept = WQJson::parse(readFile(dir + "caches/kWQSDKAddInfo.json"), nullptr, false);
    EXPECT_EQ(wqjson::member(kept, "info").size(), 4600u);
    EXPECT_EQ(wqjson::text(kept, "__islocal__"), "yes");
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
        server.on("/area.php", [this, answer = std::move(answer)](const RecordedRequest&) {
            std::unique_lock<std::mutex> lock(_mutex);
            _wake.wait(lock, [this] { return _released; });
            return Answer(200, answer);
        });
    }
    ~HeldSiteAnswer() { release(); }
    void release() {
        {
            std::lock_guard<std::mutex> lock(_mutex);
            _released = true;
        }
        _wake.notify_all();
    }

private:
    std::mutex _mutex;
    std::condition_variable _wake;
    bool _released = false;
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
