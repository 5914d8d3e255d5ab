// Event counters: the body posted, the retry queue in SQLite and how it drains.

#include "SdkServerTest.h"
#include "ads/WQCounter.h"
#include "ads/core/WQDatabase.h"

namespace wqtest {
namespace {

// Drives the event counters end to end and compares what the server received, what the queue's
// SQLite file holds and what WQCounterHelper counts. A counter goes out as one POST. When that
// fails it becomes a row in counter_queue, and a later success sends the oldest row again. Sending
// and queueing finish after the call that starts them, so the tests call settle() before they
// look. The helper and the SDK object are shared instances, so the ids and site are set anew
// before each test.
class WQCounterTest : public SdkServerTest {
protected:
    void SetUp() override {
        SdkServerTest::SetUp();
        install(serverSettings());
        knowSites();
        WQSDK& sdk = WQSDK::sharedInstance();
        sdk.appID = "app";
        sdk.publisherID = "pub";
        sdk.channelID = "chan";
        sdk.udid = "UDID-1";
    }
    // Counter names in the order the server received them.
    std::vector<std::string> received() const {
        std::vector<std::string> names;
        for (const auto& r : server.requests("/api_client.php")) {
            // Parsing with exceptions off turns a malformed body into a discarded value instead of
            // throwing, so each request still adds an entry and the order stays readable.
            WQJson body = WQJson::parse(r.body, nullptr, false);
            names.push_back(wqjson::text(body, "counterid"));
        }
        return names;
    }
    // The oldest queued counter, as the queue hands it over at a later drain.
    std::shared_ptr<WQCounterRequest> pop() {
        std::shared_ptr<WQCounterRequest> out;
        // A null pointer is a valid answer, meaning nothing to hand over, so a separate flag tells
        // that apart from no answer yet.
        bool answered = false;
        WQCounterHelper::getInstance().popCounter([&](std::shared_ptr<WQCounterRequest> c) {
            out = std::move(c);
            answered = true;
        });
        EXPECT_TRUE(pumpUntil([&] { return answered; }));
        return out;
    }
    std::vector<std::string> queued() const {
        // Reads through a connection of its own, so the result is what the file holds and not what
        // the helper remembers. A file that cannot be opened gives the same empty list as an empty
        // queue.
        WQDatabase db(dir + "caches/wqsdk_counter.db");
        std::vector<std::string> names;
        if (!db.open()) return names;
        auto rows = db.executeQuery("SELECT id, content FROM counter_queue ORDER BY id;");
        while (rows && rows->next())
            names.push_back(
                wqjson::text(WQJson::parse(rows->stringForColumn("content"), nullptr, false), "counterid"));
        return names;
    }
};

TEST_F(WQCounterTest, PostsOneCompactJsonBodyWithItsMetadata) {
    server.answer("/api_client.php", 200, "anything");
    WQSDK::sharedInstance().wqid = "77";
    // The value is above 2147483647, the signed 32-bit limit, and its half second must not show in
    // the body: 4102444800.5 is posted as "4102444800".
    clock->set(4102444800.5);  // 2100: past 32-bit seconds
    WQSDK::sendCounter("ad_adview", WQJson{{"scene", "s1"}});
    settle();
    ASSERT_EQ(server.count("/api_client.php"), 1u);
    const RecordedRequest r = server.requests("/api_client.php")[0];
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.headers.at("Content-Type"), "application/json");
    EXPECT_EQ(r.headers.at("Content-Length"), std::to_string(r.body.size()));
    const WQJson body = WQJson::parse(r.body);
    EXPECT_EQ(body["appid"], "app");
    EXPECT_EQ(body["publisherid"], "pub");
    EXPECT_EQ(body["channelid"], "chan");
    EXPECT_EQ(body["userid"], "77");
    EXPECT_EQ(body["counterid"], "ad_adview");
    EXPECT_EQ(body["platform"], "1");
    EXPECT_EQ(body["version"], "1.3.9.0.9");
    EXPECT_EQ(body["time"], "4102444800");
    // The metadata is JSON inside a JSON string, so it needs a second parse. The caller's "scene"
    // must sit beside the fields the SDK adds.
    const WQJson meta = WQJson::parse(body["metadata"].get<std::string>());
    EXPECT_EQ(meta["scene"], "s1");
    EXPECT_EQ(meta["net"], "wifi");
    EXPECT_EQ(meta["udid"], "UDID-1");
    EXPECT_NE(meta["system"].get<std::string>().find("_Linux_"), std::string::npos);
    // JSON escapes line breaks inside strings, so a raw one could only come from indented output.
    EXPECT_EQ(r.body.find('\n'), std::string::npos);
    EXPECT_TRUE(queued().empty());
}

TEST_F(WQCounterTest, FailuresQueueAndDrainOnePerLaterSuccessOldestFirst) {
    // The answers are used in order and the last one repeats: "first" and "second" get 500,
    // "third" gets 200, and so do both resends.
    server.answers("/api_client.php", {Answer(500), Answer(500), Answer(200)});
    WQSDK::sendCounter("first", WQJson());
    // Settling here lets "first" fail and take its row before "second" is sent, which fixes their
    // order in the queue.
    settle();
    WQSDK::sendCounter("second", WQJson());
    settle();
    EXPECT_EQ(queued(), (std::vector<std::string>{"first", "second"}));
    WQSDK::sendCounter("third", WQJson());  // succeeds, then each success sends one queued
    settle();
    EXPECT_EQ(received(), (std::vector<std::string>{"first", "second", "third", "first", "second"}));
    EXPECT_TRUE(queued().empty());
    EXPECT_EQ(WQCounterHelper::getInstance().count(), 0u);
}

TEST_F(WQCounterTest, AResendThatFailsAgainGoesToTheBack) {
    // Traced: "a" and "b" get 500, "c" gets 200, the resent "a" gets 503, and the final 200 serves
    // "d", "b" and "a". The failed resend puts "a" behind "b", and it ends that drain, so "b"
    // waits for the next success.
    server.answers("/api_client.php", {Answer(500), Answer(500), Answer(200), Answer(503), Answer(200)});
    WQSDK::sendCounter("a", WQJson());
    settle();
    WQSDK::sendCounter("b", WQJson());
    settle();
    WQSDK::sendCounter("c", WQJson());  // 200, then "a" is resent and fails (503), then nothing
    settle();
    EXPECT_EQ(queued(), (std::vector<std::string>{"b", "a"}));
    WQSDK::sendCounter("d", WQJson());  // 200: "b" then "a" follow
    settle();
    EXPECT_EQ(received(), (std::vector<std::string>{"a", "b", "c", "a", "d", "b", "a"}));
    EXPECT_TRUE(queued().empty());
}

TEST_F(WQCounterTest, AFullQueueLosesItsOldestAndAnEmptyQueueRestartsIdsAtOne) {
    WQCounterHelper& helper = WQCounterHelper::getInstance();
    // 101 pushes are one more than the 100 rows the queue keeps, so "c0" is lost and "c1" becomes
    // the oldest.
    for (int i = 0; i < 101; ++i) {
        auto c = std::make_shared<WQCounterRequest>("c" + std::to_string(i), WQJson());
        ASSERT_TRUE(helper.pushCounter(c));
    }
    settle();
    EXPECT_EQ(helper.count(), 100u);
    std::vector<std::string> names = queued();
    ASSERT_EQ(names.size(), 100u);
    EXPECT_EQ(names.front(), "c1");
    EXPECT_EQ(names.back(), "c100");
    // Drain it (each delivered), restart: the next row gets id 1 again.
    while (auto c = pop()) helper.removeCounter(c->dbid);
    settle();
    EXPECT_EQ(helper.count(), 0u);
    // Shutdown and install stand in for a restart of the program. The queue must be empty first,
    // as numbering that went on after the 101 earlier rows would not give id 1.
    WQRuntime::shutdown();
    install(serverSettings());
    auto next = std::make_shared<WQCounterRequest>("again", WQJson());
    ASSERT_TRUE(WQCounterHelper::getInstance().pushCounter(next));
    EXPECT_EQ(pop()->dbid, 1);
}

TEST_F(WQCounterTest, HeartbeatsAreNeverQueuedAndBadRowsAreDropped) {
    server.answer("/api_client.php", 500, "");
    WQSDK& sdk = WQSDK::sharedInstance();
    sdk.wqid = "9";
    sdk.startWQHeartbeat();
    settle();
    // The first beat goes out at the start and the second after these 300 seconds. Both get 500,
    // yet neither may leave a row.
    clock->advance(300);
    settle();
    EXPECT_EQ(received(), (std::vector<std::string>{"heartbeat", "heartbeat"}));
    EXPECT_TRUE(queued().empty());
    // A row that is not a counter body is dropped, never sent; the next good row goes.
    {
        // The bad rows are written straight into the table, ahead of the good one. "{truncated"
        // does not parse at all, while "[1]" is valid JSON but an array, not an object.
        WQDatabase db(dir + "caches/wqsdk_counter.db");
        ASSERT_TRUE(db.open());
        ASSERT_TRUE(
            db.executeUpdate("INSERT INTO counter_queue (content) VALUES (?);", {std::string("{truncated")}));
        ASSERT_TRUE(
            db.executeUpdate("INSERT INTO counter_queue (content) VALUES (?);", {std::string("[1]")}));
    }
    auto good = std::make_shared<WQCounterRequest>("kept", WQJson());
    ASSERT_TRUE(WQCounterHelper::getInstance().pushCounter(good));
    // One call has to pass over both bad rows and hand back the good one behind them.
    auto popped = pop();
    ASSERT_TRUE(popped);
    EXPECT_EQ(popped->counterid, "kept");
    settle();
    EXPECT_EQ(queued(), (std::vector<std::string>{"kept"}));  // stays until delivered
    EXPECT_FALSE(pop());                                      // already on its way
    EXPECT_TRUE(logHas("not a counter body"));
}

TEST_F(WQCounterTest, TheHeartbeatBeatsOnlyOnceTheUserAndTheCounterSiteAreKnown) {
    server.answer("/api_client.php", 200, "");
    WQSDK& sdk = WQSDK::sharedInstance();
    sdk.enableLog = true;  // a beat tried without a site shows only as a failure in the log
    // Whether each beat goes out: the one at the start, then one after 300 s with the user
    // known from then on.
    struct Case {
        const char* name;
        bool counterSite;
        const char* wqidAtStart;
        std::vector<std::string> beats;
    } cases[] = {
        {"user known later", true, "", {"heartbeat"}},
        {"user known", true, "9", {"heartbeat", "heartbeat"}},
        {"no counter site", false, "9", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Forgets the requests of the case before, so received() lists this case's beats alone.
        server.clear();
        if (c.counterSite)
            WQSDKUtil::setWqCounterSite(server.base());
        else
            WQRuntime::get().object<WQSiteState>().counterSite.reset();
        sdk.wqid = c.wqidAtStart;
        const uint32_t index = sdk.counterIndex;
        sdk.startWQHeartbeat();
        settle();
        // From here the user is known in each case, so the first case sends only its second beat,
        // and the last still sends none for want of a site.
        sdk.wqid = "9";
        clock->advance(300);
        settle();
        EXPECT_EQ(received(), c.beats);
        EXPECT_FALSE(logHas("fail!!! - heartbeat"));
        EXPECT_EQ(sdk.counterIndex, index);  // beats take no request number
        // Without this, the heartbeat of one case could still beat when the next case moves the
        // clock.
        sdk.stopWQHeartbeat();
    }
}

TEST_F(WQCounterTest, AConfiguredCachesFolderThatIsMissingIsMade) {
    WQSettings s = serverSettings();
    // The path goes two folders below dir, so creating only the last one would not be enough.
    s.cachesFolder = dir + "fresh/caches";
    install(s);
    // The counter sent at start-up waits in the queue there until a counter site is known.
    WQRuntime::get().object<WQSiteState>().counterSite.reset();
    WQSDK::sendCounter("session", WQJson());
    settle();
    WQDatabase db(dir + "fresh/caches/wqsdk_counter.db");
    ASSERT_TRUE(db.open());
    auto rows = db.executeQuery("SELECT COUNT(*) FROM counter_queue;");
    // COUNT(*) gives a row even for an empty table, so a missing row here means the query itself
    // failed.
    ASSERT_TRUE(rows && rows->next());
    EXPECT_EQ(rows->intForColumnIndex(0), 1);
}

TEST_F(WQCounterTest, CounterUrlsAndAMissingCounterSite) {
    struct Case {
        const char* site;
        const char* url;
    } cases[] = {
        {"https://c.example/", "https://c.example/api_client.php"},
        {"https://c.example", "https://c.example/api_client.php"},
        {"c.example", "https://c.example/api_client.php"},
    };
    for (const Case& c : cases) {
        WQSDKUtil::setWqCounterSite(c.site);
        EXPECT_EQ(WQCounterRequest("x", WQJson()).baseURL().value_or(""), c.url);
    }
    // No counter site: fails at once and waits in the queue.
    WQRuntime::get().object<WQSiteState>().counterSite.reset();
    WQSDK::sendCounter("early", WQJson());
    settle();
    EXPECT_EQ(queued(), (std::vector<std::string>{"early"}));
}

}  // namespace
}  // namespace wqtest
