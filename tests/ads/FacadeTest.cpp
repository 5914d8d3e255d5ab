// The facade: start-up, user tasks, heartbeats, payment counters and one whole run
// against a server that plays every endpoint.

#include "SdkServerTest.h"
#include "ads/WQCounter.h"
#include "ads/core/WQDatabase.h"
#include "support/AssertCatcher.h"

namespace wqtest {
namespace {

std::string promoList(const std::string& extra = "") {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
           "\t<key>appid</key>\n\t<string>kolva</string>\n"
           "\t<key>publisherid</key>\n\t<string>pub7</string>\n"
           "\t<key>channelid</key>\n\t<string>desktop</string>\n" +
           extra + "</dict>\n</plist>\n";
}

class WQSDKFacade : public SdkServerTest {
protected:
    void writeBundleList(const std::string& extra = "") {
        writeFile(dir + "bundle/lvpromo.plist", promoList(extra));
    }
    std::vector<std::string> paths() const {
        std::vector<std::string> p;
        for (const auto& r : server.requests()) p.push_back(r.path);
        return p;
    }
};

TEST_F(WQSDKFacade, StartUpCompletesOnceWaitersWhileStartingGetNothingLaterCallsAtOnce) {
    writeBundleList();
    install(serverSettings());
    answerEverything();
    server.hold("/area.php");  // start-up stays under way until the test lets the site test end
    int first = 0, whileStarting = 0, later = 0;
    WQSDK::initSDK([&](bool ok) { first += ok; });
    WQSDK::initSDK([&](bool) { ++whileStarting; });
    EXPECT_TRUE(WQSDK::sharedInstance().isIniting);
    ASSERT_TRUE(pumpUntil([&] { return server.held("/area.php") == 1; }));
    WQSDK::initSDK([&](bool) { ++whileStarting; });
    WQSDK::sharedInstance().enterBackground();  // before start-up finished: nothing happens
    EXPECT_EQ(first, 0);
    server.release("/area.php");
    ASSERT_TRUE(pumpUntil([&] { return first == 1; }));
    WQSDK::initSDK([&](bool ok) { later += ok; });
    EXPECT_EQ(later, 1);  // at once, inside the call
    settle();
    EXPECT_EQ(first, 1);
    EXPECT_EQ(whileStarting, 0);
    const WQSDK& sdk = WQSDK::sharedInstance();
    EXPECT_EQ(sdk.appID, "kolva");
    EXPECT_EQ(sdk.publisherID, "pub7");
    EXPECT_EQ(sdk.channelID, "desktop");
    EXPECT_EQ(prefs.getString("kWQSDKFirstRun").value_or(""), "1.3.9.0.9");
}

TEST_F(WQSDKFacade, LifeCycleEventsWhileStartingChangeNothing) {
    writeBundleList("\t<key>heartbeatInterval</key>\n\t<string>60</string>\n");
    install(serverSettings());
    answerEverything();
    server.hold("/area.php");
    int done = 0;
    WQSDK::initSDK([&](bool ok) { done += ok; });
    ASSERT_TRUE(pumpUntil([&] { return server.held("/area.php") == 1; }));
    WQSDK& sdk = WQSDK::sharedInstance();
    ASSERT_TRUE(sdk.reyunHeartbeatTimer);  // started with the start-up itself
    sdk.enterForeground();
    EXPECT_FALSE(sdk.wqHeartbeatTimer);
    sdk.enterBackground();
    EXPECT_TRUE(sdk.reyunHeartbeatTimer);
    server.release("/area.php");
    ASSERT_TRUE(pumpUntil([&] { return done == 1; }));
    settle();
    EXPECT_TRUE(sdk.wqHeartbeatTimer);
    // The start-up's own "session" only: queued while no counter site was known, sent after.
    EXPECT_EQ(counters("session").size(), 1u);
}

TEST_F(WQSDKFacade, EachUserTaskCountsWhatItsSuccessSays) {
    WQSettings s = serverSettings();
    s.analyticsBaseURL = server.base() + "/ry";
    install(s);
    knowSites();
    server.answer("/api_client.php", 200, "");
    for (const char* report : {"register", "loggedin", "event"})
        server.answer(std::string("/ry/receive/rest/") + report, 200, R"({"status":0})");
    using Task = void (*)(const std::string&, const std::string&, WQTag, WQTaskCallback);
    // "is_new" counts for a bind only.
    struct Case {
        const char* name;
        Task task;
        const char* isNew;
        std::vector<std::string> counters;
        const char* report;
    } cases[] = {
        {"partner register", &WQSDK::userPartnerRegister, "0", {"newplayer"}, "register"},
        {"partner login", &WQSDK::userPartnerLogin, "1", {"active"}, "loggedin"},
        {"new partner bound", &WQSDK::userPartnerBind, "1", {"active", "newplayer"}, "loggedin"},
        {"known partner bound", &WQSDK::userPartnerBind, "0", {"active"}, "loggedin"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.answer("/api_open.php", 200,
                      std::string(R"({"optcode":"true","user":{"id":31,"is_new":)") + c.isNew + "}}");
        server.clear();
        bool succeeded = false;
        c.task("p1", "game", WQTag(), [&](bool ok, const WQTag&, const WQJson&) { succeeded = ok; });
        settle();
        EXPECT_TRUE(succeeded);
        // Each counter is a request of its own: the server may take them in either order.
        std::vector<std::string> names;
        for (const auto& r : server.requests("/api_client.php"))
            names.push_back(wqjson::text(WQJson::parse(r.body, nullptr, false), "counterid"));
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, c.counters);
        for (const char* report : {"register", "loggedin"})
            EXPECT_EQ(server.count(std::string("/ry/receive/rest/") + report),
                      std::string(report) == c.report ? 1u : 0u)
                << report;
    }
}

TEST_F(WQSDKFacade, KnownSitesCompleteStartUpAtOnceAndArgumentsOverrideTheList) {
    writeBundleList();
    for (const char* key : {"wq_public_site", "wq_social_site", "wq_counter_site"})
        prefs.setString(key, server.base());
    install(serverSettings());
    answerEverything();
    int done = 0;
    WQSDK::initSDK("app-arg", "", "", true, "", [&](bool ok) { done += ok; });
    EXPECT_EQ(done, 1);
    EXPECT_EQ(WQSDK::sharedInstance().appID, "app-arg");
    EXPECT_EQ(WQSDK::getSDKConfig("appid"), "app-arg");
    EXPECT_EQ(WQSDK::sharedInstance().publisherID, "pub7");
    settle();
    EXPECT_EQ(server.count("/area.php"), 0u);
}

TEST_F(WQSDKFacade, AListsSitesAndDebugEnvDoNotChooseTheSitesOfItsOwnStart) {
    // The list names the server for every site and asks for the test environment; both
    // count only for what comes after the sites were set up.
    const std::string site = "\t<string>" + server.base() + "</string>\n";
    writeBundleList("\t<key>wqSocialHost</key>\n" + site + "\t<key>wqPublicHost</key>\n" + site +
                    "\t<key>wqCounterHost</key>\n" + site + "\t<key>debugEnv</key>\n\t<true/>\n");
    WQSettings s = serverSettings();
    s.testHost = "https://test.example";
    install(s);
    answerEverything();
    int done = 0;
    WQSDK::initSDK([&](bool ok) { done += ok; });
    ASSERT_TRUE(pumpUntil([&] { return done == 1; }));
    settle();
    // The regional candidate was tested (not skipped, not swapped for the test host).
    EXPECT_EQ(server.count("/area.php"), 1u);
    EXPECT_TRUE(WQSDK::sharedInstance().debugEnv);
}

TEST_F(WQSDKFacade, FailingRequestsTestTheSitesAgainOnlyAfterABackOff) {
    install(serverSettings());
    server.answer("/area.php", 500, "");
    // Each counter fails at once without a counter site, and each failure may retest.
    auto failCounters = [&] {
        for (int i = 0; i < 3; ++i) {
            WQSDK::sendCounter("c", WQJson());
            settle();
        }
    };
    struct Step {
        double advance;
        size_t tests;
    } steps[] = {{0, 1}, {0, 1}, {10, 2}, {10, 2}, {10, 3}};  // waits of 10 s, then 20 s
    for (const Step& step : steps) {
        clock->advance(step.advance);
        failCounters();
        EXPECT_EQ(server.count("/area.php"), step.tests) << "after " << step.advance;
    }
}

TEST_F(WQSDKFacade, OneUserTaskAtATimeAndOnlyItsOwnOutcomeFreesTheSlot) {
    install(serverSettings());
    knowSites();
    server.answer("/api_open.php", 200, R"({"optcode":"true","user":{"id":5}})");
    server.hold("/api_open.php");  // the first task stays under way until released below
    server.answer("/api_client.php", 500, "");
    std::vector<std::tuple<bool, std::string, WQJson>> calls;
    auto record = [&](bool ok, const WQTag& tag, const WQJson& result) {
        calls.emplace_back(ok, std::any_cast<std::string>(tag), result);
    };
    WQSDK::userPartnerLogin("p1", "game", std::string("first"), record);
    WQSDK::userPartnerLogin("p2", "game", std::string("second"), record);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_FALSE(std::get<0>(calls[0]));
    EXPECT_EQ(std::get<1>(calls[0]), "second");
    EXPECT_EQ(std::get<2>(calls[0]),
              (WQJson{{"kWQSDKServiceResultErrorInfo", {{"domain", "有任务尚未完成"}, {"code", 1001}}}}));
    // A counter failing meanwhile leaves the task's slot alone.
    WQSDK::sendCounter("noise", WQJson());
    ASSERT_TRUE(
        pumpUntil([&] { return server.held("/api_open.php") == 1 && server.count("/api_client.php") == 1; }));
    settle(server);  // the counter's failure is in; the task is still held
    ASSERT_EQ(calls.size(), 1u);
    WQSDK::userPartnerLogin("p3", "game", std::string("third"), record);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_FALSE(std::get<0>(calls[1]));
    EXPECT_EQ(std::get<1>(calls[1]), "third");
    server.release("/api_open.php");
    ASSERT_TRUE(pumpUntil([&] {
        for (const auto& c : calls)
            if (std::get<1>(c) == "first") return true;
        return false;
    }));
    const auto& firstCall =
        *std::find_if(calls.begin(), calls.end(), [](auto& c) { return std::get<1>(c) == "first"; });
    EXPECT_TRUE(std::get<0>(firstCall));
    EXPECT_EQ(WQSDK::sharedInstance().wqid, "5");
    EXPECT_EQ(prefs.getString("kWQSDKPersistedUserID").value_or(""), "5");
    EXPECT_FALSE(WQSDK::sharedInstance().request);
}

TEST_F(WQSDKFacade, AnalyticsHeartbeatFollowsHeartbeatInterval) {
    struct Case {
        WQJson interval;
        int64_t seconds;
    } cases[] = {{nullptr, 0}, {0, 0}, {"0", 0}, {"30", 30}, {30, 30}, {WQJson::array({30}), 0}, {"abc", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.interval.dump());
        WQSettings s = settings();
        s.analyticsBaseURL = server.base() + "/reyun";
        install(s);
        server.answer("/reyun/receive/rest/heartbeat", 200, R"({"status":0})");
        server.clear();
        WQSDK& sdk = WQSDK::sharedInstance();
        sdk.wqid = "8";
        if (!c.interval.is_null()) WQSDK::setSDKConfig(c.interval, "heartbeatInterval");
        sdk.startReyunHeartbeat();
        EXPECT_EQ(sdk.reyunHeartbeatSeconds, c.seconds);
        settle();
        clock->advance(30);
        settle();
        EXPECT_EQ(server.count("/reyun/receive/rest/heartbeat"), c.seconds ? 2u : 0u);
        WQRuntime::shutdown();
    }
}

TEST_F(WQSDKFacade, PaymentCounterPostsPaymentAndAPaymentReport) {
    WQSettings s = serverSettings();
    s.analyticsBaseURL = server.base();
    install(s);
    knowSites();
    server.answer("/api_client.php", 200, "");
    server.answer("/receive/rest/payment", 200, R"({"status":0})");
    WQSDK::sharedInstance().publisherID = "pub7";
    WQSDK::paymentCounter("coins100", "", "T-1", "", 0.99f, 100, 0.99f, 1);
    settle();
    ASSERT_EQ(server.count("/api_client.php"), 1u);
    const WQJson body = WQJson::parse(server.requests("/api_client.php")[0].body);
    EXPECT_EQ(body["counterid"], "payment");
    const WQJson meta = WQJson::parse(body["metadata"].get<std::string>());
    EXPECT_EQ(meta["paymentMethod"], "default");
    EXPECT_EQ(meta["currency"], "CNY");
    EXPECT_EQ(meta["quantity"], 100);
    EXPECT_EQ(meta["transactionStatus"], "0");
    EXPECT_EQ(server.count("/receive/rest/event"), 0u);
    ASSERT_EQ(server.count("/receive/rest/payment"), 1u);
    const WQJson report = WQJson::parse(server.requests("/receive/rest/payment")[0].body);
    EXPECT_EQ(report["context"]["transactionid"], "T-1");
    EXPECT_EQ(report["context"]["iapname"], "coins100");
    EXPECT_EQ(report["context"]["virtualcoinamount"], "100");
    EXPECT_EQ(report["context"]["channelid"], "pub7");
    EXPECT_FALSE(report.contains("what"));
}

TEST_F(WQSDKFacade, AWholeRunAgainstEveryEndpoint) {
    writeBundleList("\t<key>heartbeatInterval</key>\n\t<string>60</string>\n");
    WQSettings s = serverSettings();
    s.analyticsBaseURL = server.base();
    install(s);
    answerEverything();
    server.answer("/receive/rest/event", 200, R"({"status":0})");
    server.answer("/receive/rest/loggedin", 200, R"({"status":0})");
    server.answer("/receive/rest/heartbeat", 200, R"({"status":0})");
    int completions = 0;
    WQSDK::initSDK([&](bool ok) { completions += ok; });
    ASSERT_TRUE(pumpUntil([&] { return completions == 1 && !WQSDK::sharedInstance().wqid.empty(); }));
    settle();
    EXPECT_EQ(completions, 1);
    const WQSDK& sdk = WQSDK::sharedInstance();
    EXPECT_EQ(sdk.wqid, "4711");  // the default binding named the user
    EXPECT_EQ(sdk.userRegisterDate, "2024-01-02 10:20:30");
    // "session" went out before any counter site was known: queued, then sent once the
    // start-up knew the site (the queue answers from the worker, so fresh counters may
    // arrive first).
    std::vector<std::string> counters;
    for (const auto& r : server.requests("/api_client.php"))
        counters.push_back(wqjson::text(WQJson::parse(r.body, nullptr, false), "counterid"));
    EXPECT_EQ(std::count(counters.begin(), counters.end(), "session"), 1);
    EXPECT_NE(std::find(counters.begin(), counters.end(), "newplayer"), counters.end());
    EXPECT_NE(std::find(counters.begin(), counters.end(), "active"), counters.end());
    const auto binds = server.requests("/api_open.php");
    ASSERT_EQ(binds.size(), 1u);
    EXPECT_EQ(binds[0].param("p_parter"), "default");
    EXPECT_EQ(binds[0].param("p_uid"), sdk.udid);
    EXPECT_EQ(server.requests("/api.php")[0].param("c"), "check");
    EXPECT_GE(server.count("/receive/rest/event"), 1u);
    EXPECT_EQ(server.count("/receive/rest/loggedin"), 1u);
    // The counter heartbeat fired at the end of start-up, before the user was known; the
    // next one, 300 s later, goes out.
    server.clear();
    clock->advance(300);
    settle();
    ASSERT_EQ(server.count("/api_client.php"), 1u);
    EXPECT_EQ(wqjson::text(WQJson::parse(server.requests("/api_client.php")[0].body), "counterid"),
              "heartbeat");
    // Both queues are empty on disk: everything was delivered.
    for (const char* file : {"caches/wqsdk_counter.db", "caches/reyun_counter.db"}) {
        WQDatabase db(dir + file);
        ASSERT_TRUE(db.open()) << file;
        auto rows = db.executeQuery("SELECT COUNT(*) FROM counter_queue;");
        ASSERT_TRUE(rows && rows->next()) << file;
        EXPECT_EQ(rows->intForColumnIndex(0), 0) << file;
    }
    // Background stops the heartbeats; foreground sends "session" and starts them again.
    WQSDK::sharedInstance().enterBackground();
    EXPECT_FALSE(sdk.wqHeartbeatTimer);
    server.clear();
    clock->advance(600);
    settle();
    EXPECT_TRUE(server.requests().empty());
    WQSDK::sharedInstance().enterForeground();
    settle();
    EXPECT_GE(server.count("/api_client.php"), 2u);  // session and a heartbeat
    EXPECT_EQ(server.count("/receive/rest/heartbeat"), 1u);
}

TEST(WQSDKWithoutRuntime, ReadingNeverInstallsOneAndTheHostsCallsDoNothing) {
    WQRuntime::shutdown();
    // Asking for a runtime before one is installed is a programmer error: it asserts where
    // assertions are compiled in (a release build has no safe answer to give and is not asked).
    if (ge2d::test::kAssertionsCompiledIn) {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        EXPECT_DEATH(WQRuntime::get(), "WQRuntime::get");
    }
    EXPECT_FALSE(WQSDK::couldShowAd("any"));
    WQSDK::showAd("any");
    WQSDK::showAdScene("any");
    WQSDK::preloadAd(nullptr);
    EXPECT_EQ(WQSDK::drain(), 0u);
    EXPECT_FALSE(WQRuntime::exists());
}

}  // namespace
}  // namespace wqtest
