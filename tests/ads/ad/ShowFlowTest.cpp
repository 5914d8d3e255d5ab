// The ad layer: loading the configuration, choosing a network and the show flow with its
// counters and delegate calls, driven through fake networks.

#include <algorithm>

#include "AdLayerTest.h"
#include "ads/ad/WQPictureCache.h"
#include "ads/ad/WQSDKADWqcpad.h"

namespace wqtest {
namespace {

// Runs the ad layer from configuration to closed advert, with fake networks in place of real ones.
// A test registers fakes, hands in a configuration, makes fakes ready and asks for a show; the
// events a fake emits then lead to delegate calls and counter requests, which are compared after
// settle(). Replacing the shared ad object stands for an app restart: its state in memory goes,
// while the kept configuration copy stays. Fakes are mostly registered before the configuration is
// loaded, because loading already starts networks.
WQJson rewarded(const WQJson& adcontent, const WQJson& extra = WQJson::object()) {
    WQJson c = {{"type", "2"}, {"isab", "1"}, {"scene", "s"}, {"adcontent", adcontent}};
    // Assigned after the defaults, so a key in the extra fields replaces the one set above.
    for (const auto& [k, v] : extra.items()) c[k] = v;
    return c;
}

class WQSDKADLoading : public AdLayerTest {};

TEST_F(WQSDKADLoading, ServerDownFallsBackToThePlacementListsOfTheConfiguration) {
    auto unity = registerFake("unityads");
    auto vungle = registerFake("vungle");
    auto adcolony = registerFake("adcolony");
    WQSDK::setSDKConfig("a,b", "CPAdScenes");
    ad().preloadDelegate = heard;
    // Calls the completion handler directly with an error, so the failure path runs without a
    // request being made.
    ad().onRequest(std::make_shared<WQHttpTaskRequest>(), WQError{"offline", -1004});
    settle();
    ASSERT_EQ(ad().adConfigMap.size(), 2u);
    for (const char* key : {"a", "b"}) {
        const WQSDKADConfig& c = *ad().adConfigMap.at(key);
        EXPECT_EQ(c.type, kWQADNetworkCrossPromotion);
        // The lists name placements but no weights, so each record gets the default ones, and
        // these decide which three networks start.
        EXPECT_EQ(c.adcontent, (WQJson{{"unityads", "40"}, {"vungle", "40"}, {"adcolony", "20"}}));
        EXPECT_EQ(c.isab, 1);
    }
    EXPECT_EQ(ad().countryId.value_or(""), "-1");
    EXPECT_TRUE(unity->started && vungle->started && adcolony->started);
    // The delegate hears the placement names joined by commas, in key order.
    EXPECT_EQ(heard->calls, (std::vector<std::string>{"preloaded:a,b"}));
    EXPECT_TRUE(ad().hasPreloaded);
    // A second start, still offline, loads the fallback the first one kept: the country is
    // still unknown ("-1"), not a country the server sent as empty, and the counters say so.
    WQSDK::sharedInstance().wqsdkad = std::make_unique<WQSDKAD>();
    ad().onRequest(std::make_shared<WQHttpTaskRequest>(), WQError{"offline", -1004});
    settle();
    ASSERT_EQ(ad().adConfigMap.size(), 2u);
    EXPECT_EQ(ad().countryId.value_or("<none>"), "-1");
    ad().reportADRejected("a");
    settle();
    // The counter takes the country from the reloaded fallback, so an empty value here would mean
    // that "-1" was lost on the way through storage.
    EXPECT_EQ(counters("ad_addeny").at(0)["country_id"], "-1");
}

TEST_F(WQSDKADLoading, OnlyTheWholeListIsTrimmed) {
    // The text is first trimmed to "a, b" and then split at the comma, so the inner space stays
    // and the second placement is named " b". It sorts before "a", as a space comes before
    // letters.
    WQSDK::setSDKConfig(" a, b ", "IncentivizedAdScenes");
    WQJson info = WQJson::object();
    ad().makeAdConfig("IncentivizedAdScenes", "2", "2024-01-02 10:20:30", info);
    std::vector<std::string> keys;
    for (const auto& [k, v] : info.items()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{" b", "a"}));
    EXPECT_EQ(info["a"]["addtime"], "2024-01-02 10:20:30");
}

TEST_F(WQSDKADLoading, ACachedCopyIsUsedAndNotCachedAgainAndNothingLeftFails) {
    configure(
        {{"optcode", "true"}, {"country_id", 86}, {"info", {{"s", rewarded({{"third_vungle", "5"}})}}}});
    // The country came as the number 86 and is held as text.
    EXPECT_EQ(ad().countryId.value_or(""), "86");
    ad().reportADRejected("s");  // every counter carries the country id from now on
    settle();
    EXPECT_EQ(counters("ad_addeny").at(0)["country_id"], "86");
    const std::string keptPath = dir + "caches/kWQSDKAddInfo.json";
    const std::string cached = readFile(keptPath);
    // The kept copy carries a mark that the server's answer did not have.
    EXPECT_EQ(WQJson::parse(cached, nullptr, false)["__islocal__"], "yes");
    // Next start, no server: the cached copy is loaded and stored unchanged.
    WQSDK::sharedInstance().wqsdkad = std::make_unique<WQSDKAD>();
    ad().preloadDelegate = heard;
    ad().onRequest(std::make_shared<WQHttpTaskRequest>(), WQError{"offline", -1004});
    settle();
    EXPECT_EQ(ad().adConfigMap.count("s"), 1u);
    // Compared as whole text: storing the copy again could change it even if the values stayed
    // equal.
    EXPECT_EQ(readFile(keptPath), cached);
    // No cache and no lists: the preload delegate hears the failure.
    std::remove(keptPath.c_str());
    WQSDK::sharedInstance().wqsdkad = std::make_unique<WQSDKAD>();
    heard->calls.clear();
    ad().preloadDelegate = heard;
    ad().onRequest(std::make_shared<WQHttpTaskRequest>(), WQError{"offline", -1004});
    settle();
    EXPECT_EQ(heard->calls, (std::vector<std::string>{"preloadFailed::offline:-1004"}));
    // A response without "info" counts as a failure.
    EXPECT_FALSE(ad().hasPreloaded);
}

TEST_F(WQSDKADLoading, OnCellularOnlyTheNoWifiNetworksPreload) {
    // Only a connection known to be cellular leaves the Wi-Fi networks out; one that cannot
    // be determined counts as Wi-Fi.
    struct Case {
        const char* name;
        int kind;
        bool unityStarted;
    } cases[] = {{"cellular", kWQNetworkCellular, false},
                 {"wifi", kWQNetworkWiFi, true},
                 {"undetermined", kWQNetworkUnknown, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WQSDK::sharedInstance().wqsdkad = std::make_unique<WQSDKAD>();
        // New fakes for each case, so that a network started by the case before does not count as
        // started here.
        auto vungle = registerFake("vungle");
        auto unity = registerFake("unityads");
        // The kind must be set before configuring, because the choice of networks to start is made
        // while the configuration loads.
        switchNetworkKind(c.kind);
        configure({{"info",
                    {{"s", rewarded({{"third_unityads", "50"}},
                                    {{"adcontent_nowifi", {{"third_vungle", "100"}}}})}}}});
        EXPECT_TRUE(vungle->started);
        EXPECT_EQ(unity->started, c.unityStarted);
        EXPECT_TRUE(ad().getSDK("vungle"));
        // On cellular unityads has no adapter at all, rather than an idle one.
        EXPECT_EQ(bool(ad().getSDK("unityads")), c.unityStarted);
    }
}

TEST_F(WQSDKADLoading, OnlyTheFirstRewardedPlacementPreloadsTheLevelList) {
    auto chance = registerFake("chance");
    auto applovin = registerFake("applovin");
    // The list names only chance while both placements weigh applovin, so a started applovin would
    // mean that the weights were read in spite of the list.
    configure(
        {{"level", {{"level", {"third_chance"}}, {"lastTime", "1"}, {"duration", 60}}},
         {"info",
          {{"r1", rewarded({{"third_applovin", "10"}})}, {"r2", rewarded({{"third_applovin", "10"}})}}}});
    EXPECT_TRUE(chance->started);
    EXPECT_FALSE(applovin->started);  // both rewarded placements follow the level list
}

TEST_F(WQSDKADLoading, TheConfigurationRequestCarriesItsParameters) {
    WQSDK::sharedInstance().userRegisterDate = "2024-01-02 10:20:30";
    // Each pair becomes a request parameter of its own, the hash as its name and the number as its
    // value.
    ad().setWqcpad("hashA", 2);
    ad().setWqcpad("hashB", 5);
    server.answer("/api.php", 200, R"({"optcode":"true","info":{}})");
    ad().preload(nullptr);
    settle();
    ASSERT_EQ(server.count("/api.php"), 1u);
    const RecordedRequest r = server.requests("/api.php")[0];
    // Looked up in the raw query because the escaping is what is checked: the space must travel as
    // %20 and each colon as %3A.
    EXPECT_NE(r.query.find("register_time=2024-01-02%2010%3A20%3A30"), std::string::npos) << r.query;
    EXPECT_EQ(r.param("hashA"), "2");
    EXPECT_EQ(r.param("hashB"), "5");
    EXPECT_EQ(r.param("c"), "adsense");
    EXPECT_EQ(r.param("scene"), "0");
    EXPECT_EQ(r.param("iswifi"), "1");
    // A second preload while preloaded only logs.
    ad().preload(nullptr);
    settle();
    EXPECT_EQ(server.count("/api.php"), 1u);
}

TEST_F(WQSDKADLoading, TheConfigurationRequestSaysWhichNetworkItGoesOver) {
    server.answer("/api.php", 200, R"({"optcode":"true","info":{}})");
    // An undetermined connection is reported as "2", although the choice of networks treats it as
    // Wi-Fi. A reading outside the known kinds, such as 7, is reported the same way.
    struct Case {
        const char* name;
        int kind;
        const char* iswifi;
    } cases[] = {{"cellular", kWQNetworkCellular, "0"},
                 {"wifi", kWQNetworkWiFi, "1"},
                 {"undetermined", kWQNetworkUnknown, "2"},
                 {"a reading of no known kind", 7, "2"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.clear();
        switchNetworkKind(c.kind);
        WQSDK::sharedInstance().wqsdkad = std::make_unique<WQSDKAD>();
        ad().preload(nullptr);
        settle();
        ASSERT_EQ(server.count("/api.php"), 1u);
        EXPECT_EQ(server.requests("/api.php")[0].param("iswifi"), c.iswifi);
    }
}

// A valid configuration text of exactly `bytes` bytes whose one placement is "s"; `fields`
// join the answer's own (a kept copy carries "__islocal__").
std::string configOfSize(size_t bytes, const WQJson& fields = WQJson::object()) {
    WQJson config = {{"optcode", "true"}, {"info", {{"s", rewarded({})}}}, {"pad", ""}};
    for (const auto& [k, v] : fields.items()) config[k] = v;
    // Measured with an empty pad. Each 'x' then adds exactly one byte, as it needs no escaping.
    // The size asked for must not be below this one, or the unsigned subtraction wraps to a huge
    // length.
    const size_t bare = wqjson::compact(config).size();
    config["pad"] = std::string(bytes - bare, 'x');
    return wqjson::compact(config);
}

TEST_F(WQSDKADLoading, AnAnswerOrAKeptCopyPastTheLimitIsRefusedWhole) {
    // The shipped limit at its edge: a configuration of 256 KiB is taken, a byte more counts
    // as none (the placement lists take over), whether it comes as an answer or a kept copy.
    constexpr size_t kLimit = 256 * 1024;
    // The lists offer "a" while the configurations hold "s", so the name the delegate hears tells
    // which source was used.
    WQSDK::setSDKConfig("a", "IncentivizedAdScenes");
    const WQJson kept = {{"__islocal__", "yes"}};
    // The answer "{}" has no "info" and so counts as a failure, which makes the kept copy the next
    // source. If that copy is too large as well, the placement lists are all that remains.
    struct Case {
        const char* name;
        std::string answer, kept;
        const char* heard;
    } cases[] = {
        {"answer at the limit", configOfSize(kLimit), "", "preloaded:s"},
        {"answer a byte over", configOfSize(kLimit + 1), "", "preloaded:a"},
        {"kept copy at the limit", "{}", configOfSize(kLimit, kept), "preloaded:s"},
        {"kept copy a byte over", "{}", configOfSize(kLimit + 1, kept), "preloaded:a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.answer("/api.php", 200, c.answer);
        // An accepted answer is kept, so without this the "s" from the first case would be there
        // as a copy for the second, which expects "a".
        prefs.remove("kWQSDKAddInfo");
        if (!c.kept.empty()) prefs.setString("kWQSDKAddInfo", c.kept);
        WQSDK::sharedInstance().wqsdkad = std::make_unique<WQSDKAD>();
        heard->calls.clear();
        ad().preload(heard);
        settle();
        EXPECT_EQ(heard->calls, (std::vector<std::string>{c.heard}));
        // Only what fits is kept, never anything past the limit.
        EXPECT_LE(prefs.getString("kWQSDKAddInfo").value_or("").size(), kLimit);
    }
}

class WQSDKADChoice : public AdLayerTest {};

TEST_F(WQSDKADChoice, WeightedDrawSingleCandidateRegistryFallbackAndCellular) {
    auto vungle = registerFake("vungle");
    auto unity = registerFake("unityads");
    auto adcolony = registerFake("adcolony");
    auto chance = registerFake("chance");
    configure(
        {{"info",
          {{"w", rewarded({{"third_vungle", "0"}, {"third_unityads", "100"}})},
           {"z", rewarded({{"third_vungle", "0"}, {"third_adcolony", "0"}})},
           {"d", rewarded({{"third_vungle", "1"}, {"third_unityads", "3"}})},
           {"c", rewarded({{"third_vungle", "100"}}, {{"adcontent_nowifi", {{"third_chance", "100"}}}})}}}});
    vungle->readyAll = unity->readyAll = true;
    // A share of 0 gives vungle no range, so unityads is chosen four times out of four, whatever
    // number is drawn.
    randoms = {0, 9999, 5000, 123456789};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(ad().randomAD(*ad().adConfigMap["w"])->name(), "unityads");
    // Shares 300 (unityads) and 100 (vungle): each range ends before its last share, and the
    // draw is taken modulo their sum.
    randoms = {299, 300, 399, 400};
    // The draws above moved the position in the list of numbers; it has to go back to the start
    // for the new list to be read from 299.
    randomIndex = 0;
    // With 0 to 299 for unityads and 300 to 399 for vungle, 299 is the last draw for the first and
    // 300 the first for the second. 400 modulo 400 is 0 and falls to unityads again.
    const char* drawn[] = {"unityads", "vungle", "vungle", "unityads"};
    for (size_t i = 0; i < std::size(drawn); ++i) {
        const std::shared_ptr<IWQSDKAD> chosen = ad().randomAD(*ad().adConfigMap["d"]);
        EXPECT_EQ(chosen ? chosen->name() : "none", drawn[i]) << randoms[i];
    }
    unity->readyAll = false;
    EXPECT_EQ(ad().randomAD(*ad().adConfigMap["w"])->name(), "vungle");  // the single candidate, share 0
    // {vungle 0, adcolony 0}: no draw; show falls back to the registry's first ready adapter.
    adcolony->sink("availabilityChanged", {{"zone", ""}, {"available", true}});
    settle();
    EXPECT_FALSE(ad().randomAD(*ad().adConfigMap["z"]));
    ad().show("z");
    settle();
    EXPECT_EQ(ad().adSDK->name(), "vungle");
    // On cellular only the no-Wi-Fi weights count; on a connection that cannot be
    // determined the Wi-Fi ones do.
    chance->emit("videoReady");
    settle();
    switchNetworkKind(kWQNetworkUnknown);
    // Both networks are ready here, so the result depends only on which set of weights is read.
    EXPECT_EQ(ad().randomAD(*ad().adConfigMap["c"])->name(), "vungle");
    switchNetworkKind(kWQNetworkCellular);
    EXPECT_EQ(ad().randomAD(*ad().adConfigMap["c"])->name(), "chance");
    chance->emit("videoRequestFailed");
    settle();
    // Vungle is still ready, but it stands only in the Wi-Fi weights, so on cellular it does not
    // step in for chance.
    EXPECT_FALSE(ad().randomAD(*ad().adConfigMap["c"]));
}

TEST_F(WQSDKADChoice, BackfillLetsAReadyCrossPromotionServeWhenNoNetworkCan) {
    registerFake("unityads");  // never ready
    configure({{"info", {{"r", rewarded({{"third_unityads", "100"}})}}}});
    auto cp = std::make_shared<WQSDKADWqcpad>(&ad());
    // The picture is what makes this adapter ready to serve; it is put in by hand so that nothing
    // needs to be downloaded.
    cp->imageData = WQCPADPictureInfo{40, 20};  // its picture in hand
    ad().wqcpSDKMap["cp"] = cp;
    // A reference into the map, so changing backfill below takes effect in the ad layer without
    // another load.
    WQSDKADConfig& r = *ad().adConfigMap.at("r");
    struct Case {
        int backfill;
        bool served;
    } cases[] = {{0, false}, {1, true}, {2, true}, {-1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE("backfill " + std::to_string(c.backfill));
        r.backfill = c.backfill;
        // Both questions must get the same answer: if couldShow() said yes where randomAD() finds
        // nothing, the host would offer an advert that cannot be shown. Positive values switch the
        // backfill on, while 0 and -1 leave it off.
        EXPECT_EQ(ad().couldShow("r"), c.served);
        const std::shared_ptr<IWQSDKAD> chosen = ad().randomAD(r);
        EXPECT_EQ(chosen ? chosen->name() : "none", c.served ? "wqcpad" : "none");
    }
}

TEST_F(WQSDKADChoice, ALevelListIsFollowedAndAdvancedByEachShow) {
    auto unity = registerFake("unityads");
    auto vungle = registerFake("vungle");
    configure(
        {{"level", {{"level", {"third_unityads", "third_vungle"}}, {"lastTime", "1"}, {"duration", 3600}}},
         {"info", {{"r", rewarded({{"third_vungle", "100"}})}}}});
    // Both are ready and the placement's own weights name only vungle, so unityads being asked
    // first shows that the level list goes before the weights.
    unity->readyAll = vungle->readyAll = true;
    // A show that fails leaves the list as it was.
    unity->refuseShow = true;
    ad().show("r");
    settle();
    EXPECT_EQ(ad().adRecord->adList(), (std::vector<std::string>{"unityads", "vungle"}));
    unity->refuseShow = false;
    // The fake reports willShow as part of its show. That start, not the call to show(), is what
    // uses up the entry: the refused attempt before it left both in place.
    unity->onShow = {{"willShow", {}}};
    ad().show("r");
    settle();
    // Two, because the refused attempt reached the adapter as well.
    EXPECT_EQ(unity->shows.size(), 2u);
    EXPECT_EQ(ad().adRecord->adList(), (std::vector<std::string>{"vungle"}));
    // The pending index is cleared once its entry is removed, so a later start cannot remove the
    // one that moved into its place.
    EXPECT_EQ(ad().adLevelIndex, -1);
    ad().show("r");
    settle();
    EXPECT_EQ(vungle->shows.size(), 1u);
    EXPECT_EQ(unity->shows.size(), 2u);
}

TEST_F(WQSDKADChoice, CouldShowStartsAMissingNetworkOnWifi) {
    configure({{"info", {{"r", rewarded({{"third_nativex", "100"}})}}}});
    // Registered after the configuration was loaded, so the network is first started by the
    // couldShow() call below.
    auto nativex = registerFake("nativex");
    nativex->readyAll = true;
    ad().adSDKMap.clear();
    // The fake is ready, yet the answer is no, because the ad layer has no adapter for it at this
    // moment. The call itself sets off the start, and the next one, after settle(), finds it.
    EXPECT_FALSE(ad().couldShow("r"));  // starts it
    settle();
    EXPECT_TRUE(ad().couldShow("r"));
    EXPECT_FALSE(ad().couldShow("missing"));
}

class WQSDKADShow : public AdLayerTest {};

TEST_F(WQSDKADShow, AMissingRecordIsCountedAndReachesTheHost) {
    // An empty "info" is still a valid configuration, so the failure tested first is the unknown
    // placement and not the lack of a preload.
    configure({{"info", WQJson::object()}});
    ad().show("nope");
    settle();
    const std::string text = "Can not to show AD because : Scene nope AD Config is nil";
    const auto views = counters("ad_adview");
    ASSERT_EQ(views.size(), 1u);
    EXPECT_EQ(views[0]["display"], "0");
    EXPECT_EQ(views[0]["error"], text);
    // With no record and no chosen network there is nothing to name, so both fields carry "0"
    // instead of being left out.
    EXPECT_EQ(views[0]["platform"], "0");
    EXPECT_EQ(views[0]["adtype"], "0");
    // The empty field after "showFailed" is the network's place: none had been chosen. When an
    // adapter fails, its name stands there.
    EXPECT_EQ(heard->calls, (std::vector<std::string>{"showFailed::" + text + ":500"}));
    // Before any configuration a show is a failure too.
    WQSDK::sharedInstance().wqsdkad = std::make_unique<WQSDKAD>();
    ad().adDelegate = heard;
    heard->calls.clear();
    ad().show("nope");
    settle();
    ASSERT_EQ(heard->calls.size(), 1u);
    EXPECT_NE(heard->calls[0].find("You have not preloaded"), std::string::npos);
}

TEST_F(WQSDKADShow, ARewardedShowFromOfferToReward) {
    auto unity = registerFake("unityads");
    configure({{"info", {{"r", rewarded({{"third_unityads", "100"}}, {{"env", 3}, {"toappid", "T9"}})}}}});
    unity->readyAll = true;
    // Announcing the offer first is what makes the show count as requested by the host, with
    // is_auto "0".
    ad().reportADPreShow("r");
    ad().show("r");
    unity->emit("willShow");
    // The play time is sent in whole seconds and cut, not rounded: 31.7 becomes "31".
    clock->advance(31.7);
    // A video that was not skipped gives two delegate calls, completion and then reward. The close
    // follows only with "hidden".
    unity->emit("videoCompleted", {{"skipped", false}});
    unity->emit("hidden");
    settle();
    EXPECT_EQ(heard->calls, (std::vector<std::string>{"showSuccess:unityads", "complete:unityads",
                                                      "award:unityads", "close:unityads"}));
    EXPECT_EQ(counters("ad_adshow")[0]["is_auto"], "0");
    const WQJson view = counters("ad_adview")[0];
    // The adtype is "2", the type as sent, not the kind 5 it is loaded as. The number 3 in env
    // arrives as text, and cp_appid is filled from toappid.
    const WQJson expected = {{"platform", "5"}, {"scene", "r"}, {"adtype", "2"}, {"cp_appid", "T9"},
                             {"display", "1"},  {"error", ""},  {"env", "3"}};
    for (const auto& [k, v] : expected.items()) EXPECT_EQ(view[k], v) << k;
    ASSERT_EQ(counters("ad_adcomplete").size(), 1u);
    EXPECT_EQ(counters("ad_adcomplete")[0]["platform"], "5");
    const auto finish = counters("ad_adfinish");
    ASSERT_EQ(finish.size(), 1u);
    EXPECT_EQ(finish[0]["playtime"], "31");
    EXPECT_EQ(finish[0]["bykill"], "no");
    EXPECT_EQ(finish[0]["adname"], "unityads");
    // Declined offers are counted; a show without a prior report counts as automatic.
    ad().reportADRejected("r");
    ad().show("r");
    settle();
    EXPECT_EQ(counters("ad_addeny").size(), 1u);
    // The announcement made at the start was used up by the first show, so this second one counts
    // as automatic.
    EXPECT_EQ(counters("ad_adshow").back()["is_auto"], "1");
}

TEST_F(WQSDKADShow, OffersShownOrDeclinedAreCountedOnlyForAPlacementWithARecord) {
    configure({{"info", {{"r", rewarded({{"third_unityads", "100"}}, {{"env", 3}, {"toappid", "T9"}})}}}});
    struct Case {
        const char* name;
        void (WQSDKAD::*report)(const std::string&);
        const char* scene;
        const char* counter;
        size_t counted;
    } cases[] = {
        {"declined", &WQSDKAD::reportADRejected, "r", "ad_addeny", 1},
        {"declined without record", &WQSDKAD::reportADRejected, "nope", "ad_addeny", 0},
        {"shown", &WQSDKAD::reportADPreShow, "r", "ad_adshow", 1},
        {"shown without record", &WQSDKAD::reportADPreShow, "nope", "ad_adshow", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.clear();
        // A counted "shown" case leaves this flag set, and the case after it, for a placement
        // without a record, expects it to be false.
        ad().hasCallPreShow = false;
        (ad().*c.report)(c.scene);
        settle();
        const auto sent = counters(c.counter);
        ASSERT_EQ(sent.size(), c.counted);
        // Only a counted offer makes the next show one the host announced.
        EXPECT_EQ(ad().hasCallPreShow, c.counted && std::string(c.counter) == "ad_adshow");
        if (!c.counted) continue;
        const WQJson expected = {{"scene", "r"}, {"adtype", "2"}, {"cp_appid", "T9"}, {"env", "3"}};
        for (const auto& [k, v] : expected.items()) EXPECT_EQ(sent[0][k], v) << k;
        // No network has been chosen when an offer is shown or declined, so the counter must not
        // name one.
        EXPECT_FALSE(sent[0].contains("platform"));
    }
}

TEST_F(WQSDKADShow, BackgroundDuringAShowCountsItAsKilledOnce) {
    auto unity = registerFake("unityads");
    configure({{"info", {{"r", rewarded({{"third_unityads", "100"}})}}}});
    unity->readyAll = true;
    ad().show("r");
    unity->emit("willShow");
    settle();
    clock->advance(5);
    // Going to the background sends the finish at once, with the 5 seconds played so far, and ends
    // the timing. The "hidden" that follows therefore finds no running show and adds no second
    // finish.
    ad().onEnterBackground();
    unity->emit("hidden");
    settle();
    const auto finish = counters("ad_adfinish");
    ASSERT_EQ(finish.size(), 1u);
    EXPECT_EQ(finish[0]["bykill"], "yes");
    EXPECT_EQ(finish[0]["playtime"], "5");
    // A close without a start sends nothing either.
    ad().show("r");
    clock->advance(5);
    unity->emit("hidden");
    settle();
    EXPECT_EQ(counters("ad_adfinish").size(), 1u);
}

TEST_F(WQSDKADShow, AnAdapterFailureIsCountedAndReachesTheHost) {
    auto unity = registerFake("unityads");
    configure({{"info", {{"r", rewarded({{"third_unityads", "100"}})}}}});
    unity->readyAll = true;
    // Ready but refusing: the network passes the choice and fails only when asked to show, which
    // is a different path from having no network.
    unity->refuseShow = true;
    ad().show("r");
    settle();
    EXPECT_EQ(heard->calls, (std::vector<std::string>{"showFailed:unityads:UnityAds not ready:500"}));
    // Both views travel as separate requests, so the server may see them in either order.
    auto views = counters("ad_adview");
    // The attempt is counted as displayed before its outcome is known, and the refusal then adds a
    // second view with display "0".
    ASSERT_EQ(views.size(), 2u);
    // Descending order puts display "1" first, so the checks below do not depend on which request
    // arrived first.
    std::sort(views.begin(), views.end(),
              [](const WQJson& a, const WQJson& b) { return a["display"] > b["display"]; });
    EXPECT_EQ(views[0]["display"], "1");
    EXPECT_EQ(views[0]["error"], "");
    // The counter gets a fixed text, while the host hears the network's own message, "UnityAds not
    // ready".
    EXPECT_EQ(views[1]["error"], "3rd AD SDK report ERROR");
    EXPECT_EQ(views[1]["display"], "0");
}

TEST_F(WQSDKADShow, AStaleLevelIndexNeverRemovesAnotherEntry) {
    auto unity = registerFake("unityads");
    auto vungle = registerFake("vungle");
    configure(
        {{"level", {{"level", {"third_unityads", "third_vungle"}}, {"lastTime", "1"}, {"duration", 3600}}},
         {"info", {{"r", rewarded({{"third_vungle", "100"}})}, {"v", {{"type", "4"}, {"isab", 1}}}}}});
    vungle->readyAll = true;  // unity not ready: the level rule picks vungle at index 1
    ad().show("r");
    settle();
    // Choosing vungle stored its position in the list. With no willShow to use it up, the index
    // stays behind for the next show.
    EXPECT_EQ(ad().adLevelIndex, 1);  // the show never started
    // An interstitial placement shows later: its event 4 must not touch the level list.
    vungle->emit("willShow");
    ad().show("v");
    settle();
    // Using the leftover index 1 would have removed vungle and left unityads alone; the unchanged
    // pair shows that it was not used.
    EXPECT_EQ(ad().adRecord->adList(), (std::vector<std::string>{"unityads", "vungle"}));
}

}  // namespace
}  // namespace wqtest
