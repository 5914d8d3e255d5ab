// The network adapters: each network's events become event codes, through fake networks.

#include "AdLayerTest.h"
#include "ads/ad/WQSDKADNetworks.h"

namespace wqtest {
namespace {

// Checks how an adapter turns one network's events into the numeric codes its caller gets. A test
// registers a fake network under a name, makes the adapter for that name, calls show() or
// preload() with a recorder, then emits events on the fake and lets them be delivered. recorder()
// joins the codes into one string, so their order, number and errors are compared in one step. The
// fake has to be registered before the adapter is made; without it the adapter stays inert.
class WQSDKADAdapters : public AdLayerTest {
protected:
    // Shared by the recorders of a test, so it is cleared before each sequence that gets compared.
    std::string codes;
    // Codes are separated by spaces, and an error follows its code in brackets: code 5 with {"user
    // cancel", 400} becomes "5(user cancel:400)". The callback captures this and must not run
    // after the fixture is gone.
    WQADCallback recorder() {
        return [this](int32_t code, const std::string&, const WQOptionalError& e) {
            if (!codes.empty()) codes += " ";
            codes += std::to_string(code);
            if (e) codes += "(" + e->domain + ":" + std::to_string(e->code) + ")";
        };
    }
    WQADConfigPtr record(int32_t kind) {
        auto c = std::make_shared<WQSDKADConfig>();
        c->type = kind;
        c->scene = "s";
        return c;
    }
};

// A missing detail is not the same as a false one: willClose with completedView false gives "4 10
// 8", without it only "4 8". For chance a download click leads to 9 even without finished
// playback, while a bare close leads to 10 with "not finish". For nativex a dismissal counts as
// refused unless converted is true or a converted event came with it.
TEST_F(WQSDKADAdapters, NetworkEventsMapToCodes) {
    using Events = std::vector<std::pair<std::string, WQJson>>;
    struct Case {
        const char* network;
        int32_t kind;
        // Emitted in this order after show(). Detail keys must match the spelling used in the
        // rows, didDownlaod included: set to true, it adds the 7.
        Events events;
        const char* codes;
    } cases[] = {
        {"chance",
         5,
         {{"showSucceeded", {}},
          {"playbackFinished", {{"finished", true}}},
          {"closeClicked", {}},
          {"playingExited", {}}},
         "4 6 9 8"},
        {"chance",
         5,
         {{"showSucceeded", {}}, {"closeClicked", {}}, {"playingExited", {}}},
         "4 10(not finish:404) 8"},
        {"chance", 5, {{"showSucceeded", {}}, {"downloadClicked", {}}, {"playingExited", {}}}, "4 7 9 8"},
        {"chance", 5, {{"playingCancelled", {}}}, "5(user cancel:400)"},
        {"vungle", 5, {{"willShow", {}}, {"willClose", {{"completedView", false}}}}, "4 10 8"},
        {"vungle", 5, {{"willShow", {}}, {"willClose", WQJson::object()}}, "4 8"},
        {"vungle",
         4,
         {{"willShow", {}}, {"willClose", {{"completedView", true}, {"didDownlaod", true}}}},
         "4 6 9 7 8"},
        {"unityads",
         5,
         {{"willShow", {}}, {"videoCompleted", {{"skipped", true}}}, {"hidden", {}}},
         "4 10 8"},
        {"unityads",
         5,
         {{"willShow", {}},
          {"videoCompleted", {{"skipped", false}}},
          {"willLeaveApplication", {}},
          {"hidden", {}}},
         "4 6 9 7 8"},
        {"chartboost",
         5,
         {{"rewardedDisplayed", {}}, {"rewardedCompleted", {{"reward", 1}}}, {"rewardedClosed", {}}},
         "4 6 9 8"},
        {"chartboost",
         5,
         {{"rewardedDisplayed", {}}, {"rewardedDismissed", {}}, {"rewardedClosed", {}}},
         "4 10 8"},
        {"chartboost",
         3,
         {{"interstitialDisplayed", {}},
          {"interstitialClicked", {}},
          {"interstitialDismissed", {}},
          {"interstitialClosed", {}}},
         "4 7 8"},
        {"adcolony",
         5,
         {{"started", {}},
          {"attemptFinished", {{"shown", true}}},
          {"reward", {{"success", true}}},
          {"finished", {}}},
         "4 6 9 8"},
        {"adcolony", 5, {{"attemptFinished", {{"shown", false}}}, {"reward", {{"success", false}}}}, "5 10"},
        {"applovin",
         5,
         {{"displayed", {}}, {"playbackEnded", {}}, {"rewardValidated", {}}, {"hidden", {}}},
         "4 6 9 8"},
        {"applovin",
         5,
         {{"rewardValidationFailed", {{"code", -7}}}},
         "10(applovin rewardValidationRequestForAd didFailWithError : -7:500)"},
        {"applovin", 5, {{"rewardRejected", {}}}, "10(applovin server has rejected a reward request:500)"},
        {"nativex", 5, {{"shown", {}}, {"converted", {}}, {"dismissed", {{"converted", true}}}}, "4 9 8"},
        {"nativex",
         5,
         {{"shown", {}}, {"redirected", {}}, {"dismissed", {}}},
         "4 7 10(NativeX converted is NO:500) 8"},
        {"nativex", 5, {{"showFailed", {{"domain", "no fill"}, {"code", 3}}}}, "5(no fill:3)"},
    };
    for (const Case& c : cases) {
        // The expected codes are part of the trace because several rows share a network, and the
        // name alone would not tell which one failed.
        SCOPED_TRACE(std::string(c.network) + " -> " + c.codes);
        auto fake = registerFake(c.network);
        fake->readyAll = true;
        auto adapter = wqMakeNetworkAdapter(c.network, &ad());
        if (std::string(c.network) == "adcolony") {  // readiness comes as an availability event
            fake->emit("availabilityChanged", {{"zone", ""}, {"available", true}});
            // Lets the availability event take effect before show(), which would otherwise find
            // the network not ready.
            settle();
        }
        // Cleared after the set-up events, so the string holds only what show() and the row's
        // events produce.
        codes.clear();
        adapter->show(&ad(), record(c.kind), recorder());
        for (const auto& [event, details] : c.events) fake->emit(event, details);
        settle();
        EXPECT_EQ(codes, c.codes);
    }
}

// Two grounds for refusal: a kind the network does not serve, and a network that is not ready.
// Both report code 5 with an error, and the empty shows list proves that the network was not asked
// to play.
TEST_F(WQSDKADAdapters, KindsANetworkDoesNotServeFailAtOnce) {
    struct Case {
        const char* network;
        int32_t kind;
        const char* codes;
    } cases[] = {
        {"vungle", 3, "5(I am Vungle, I could to play video ad.:500)"},
        {"unityads", 3, "5(I am UnityAds, I could to play video ad.:500)"},
        {"chartboost", 4, "5(I am Chartboost, I could play award ad or 3rdPop ad.:500)"},
        {"adcolony", 1, "5(I am adcolony, I could to play vedio ad.:500)"},
        {"applovin", 3, "5(applovin unknow ad type:500)"},
        {"vungle", 5, "5(isAdPlayable is NO:-1)"},  // not ready
    };
    for (const Case& c : cases) {
        auto fake = registerFake(c.network);
        // Only the row expecting "isAdPlayable is NO" gets a network that is not ready. The others
        // get a ready one, so that the kind alone can be the cause of the refusal.
        fake->readyAll = std::string(c.codes).find("isAdPlayable") == std::string::npos;
        codes.clear();
        wqMakeNetworkAdapter(c.network, &ad())->show(&ad(), record(c.kind), recorder());
        // No settle() before this check: the refusal has to arrive inside show().
        EXPECT_EQ(codes, c.codes) << c.network;
        EXPECT_TRUE(fake->shows.empty()) << c.network;
    }
}

TEST_F(WQSDKADAdapters, ReadinessByKindAndInertWithoutANetwork) {
    auto chartboost = registerFake("chartboost");
    chartboost->readyAll = true;
    auto cb = wqMakeNetworkAdapter("chartboost", &ad());
    EXPECT_FALSE(cb->couldShowAD(*record(kWQADNetworkCrossPromotion)));  // kind 2 is never its
    EXPECT_TRUE(cb->couldShowAD(*record(kWQADRewardedVideo)));
    EXPECT_TRUE(cb->couldShowAD(*record(kWQADInterstitial)));
    // An adapter is made even for a name nobody registered. It answers not ready and reports code
    // 5 on show(), so callers need no special case.
    auto inert = wqMakeNetworkAdapter("applovin", &ad());  // nothing registered
    EXPECT_FALSE(inert->couldShowAD(*record(kWQADRewardedVideo)));
    codes.clear();
    inert->show(&ad(), record(kWQADRewardedVideo), recorder());
    EXPECT_EQ(codes, "5(applovin not ready:500)");
    // AdColony: availability of a zone that is neither of its zones changes nothing.
    WQSDK::setSDKConfig("Z-INC", "AdcolonyIncentivizedZoneId");
    WQSDK::setSDKConfig("Z-INT", "AdcolonyInterstitialZoneId");
    auto colonyFake = registerFake("adcolony");
    auto colony = wqMakeNetworkAdapter("adcolony", &ad());
    colonyFake->emit("availabilityChanged", {{"zone", "Z-OTHER"}, {"available", true}});
    settle();
    EXPECT_FALSE(colony->couldShowAD(*record(kWQADRewardedVideo)));
    EXPECT_FALSE(colony->couldShowAD(*record(kWQADVideo)));
    // Availability is tracked by zone: only an event naming one of the configured zones may change
    // what can be shown.
    colonyFake->emit("availabilityChanged", {{"zone", "Z-INC"}, {"available", true}});
    settle();
    EXPECT_TRUE(colony->couldShowAD(*record(kWQADRewardedVideo)));
    EXPECT_EQ(colonyFake->identifiers["AdcolonyIncentivizedZoneId"], "Z-INC");
    codes.clear();
    colony->show(&ad(), record(kWQADRewardedVideo), recorder());
    // The network is asked for a zone, not a kind: the rewarded kind must select the incentivized
    // zone.
    EXPECT_EQ(colonyFake->shows, (std::vector<std::string>{"Z-INC"}));
}

// The null callback must be neither stored nor called. The event arrives after both shows and
// still reaches the first recorder, once.
TEST_F(WQSDKADAdapters, AShowWithoutCallbackKeepsThePreviousOne) {
    for (const char* network : {"chance", "nativex"}) {
        auto fake = registerFake(network);
        fake->readyAll = true;
        auto adapter = wqMakeNetworkAdapter(network, &ad());
        codes.clear();
        adapter->show(&ad(), record(kWQADRewardedVideo), recorder());
        adapter->show(&ad(), record(kWQADRewardedVideo), nullptr);
        // The two networks name their start event differently, yet both lead to code 4.
        fake->emit(std::string(network) == "chance" ? "showSucceeded" : "shown");
        settle();
        EXPECT_EQ(codes, "4") << network;
    }
}

TEST_F(WQSDKADAdapters, PreloadEventsAndLoads) {
    auto chance = registerFake("chance");
    auto adapter = wqMakeNetworkAdapter("chance", &ad());
    adapter->preload(&ad(), record(kWQADRewardedVideo), recorder());
    adapter->preload(&ad(), record(kWQADRewardedVideo), recorder());
    EXPECT_EQ(chance->loads.size(), 1u);  // loads once
    // Drops whatever preload() itself reported, so that only the code caused by videoReady is
    // compared.
    codes.clear();
    chance->emit("videoReady");
    settle();
    EXPECT_EQ(codes, "3");
    // The preload was for the rewarded kind and the question is about the plain video kind: one
    // loaded video makes both available.
    EXPECT_TRUE(adapter->couldShowAD(*record(kWQADVideo)));
    // Wrapping the expected text in std::string makes this compare characters even if the function
    // returns a char pointer. Code 9 has no text of its own and falls back to "unknow".
    EXPECT_EQ(WQSDKADChartboost::formatCBLoadError(21), std::string("Video Prefetching is not finished"));
    EXPECT_EQ(WQSDKADChartboost::formatCBLoadError(9), std::string("unknow"));
}

}  // namespace
}  // namespace wqtest
