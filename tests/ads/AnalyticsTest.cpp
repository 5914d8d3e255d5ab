// The analytics client: the message, the padded application id and the retry queue.

#include "SdkServerTest.h"
#include "ads/WQReyun.h"
#include "ads/core/WQDatabase.h"

namespace wqtest {
namespace {

// Points the analytics client at the local test server under /ry and gives the SDK fixed
// identifiers, which the tests look for again in the reports.
class WQReyunTest : public SdkServerTest {
protected:
    void SetUp() override {
        // The base fixture goes first, because the server's address is needed for the settings
        // below.
        SdkServerTest::SetUp();
        WQSettings s = settings();
        s.analyticsBaseURL = server.base() + "/ry";
        install(s);
        WQSDK& sdk = WQSDK::sharedInstance();
        sdk.appID = "app";
        sdk.publisherID = "pub";
        sdk.udid = "UD";
    }
    // Reads the queue's database file directly, oldest report first, so the tests check what is
    // really on disk. A file that cannot be opened counts as an empty queue.
    std::vector<std::string> stored() const {
        std::vector<std::string> urls;
        WQDatabase db(dir + "caches/reyun_counter.db");
        if (!db.open()) return urls;
        auto rows = db.executeQuery("SELECT url FROM counter_queue ORDER BY id;");
        while (rows && rows->next()) urls.push_back(rows->stringForColumn("url"));
        return urls;
    }
};

// The prefix is used when it fits beside the id: "abc" becomes 8 + 21 zeros + 3 = 32 characters,
// and 24 characters fit exactly. From 25 on there are just leading zeros, and a 40-character id is
// cut to its first 32.
TEST_F(WQReyunTest, ShortApplicationIdsArePaddedTo32Characters) {
    struct Case {
        std::string id, padded;
    } cases[] = {
        {"abc", "kolvawqs" + std::string(21, '0') + "abc"},
        {std::string(24, 'a'), "kolvawqs" + std::string(24, 'a')},
        {std::string(25, 'b'), std::string(7, '0') + std::string(25, 'b')},
        {std::string(31, 'c'), "0" + std::string(31, 'c')},
        {std::string(32, 'd') + "EIGHT!!!", std::string(32, 'd')},
    };
    for (const Case& c : cases) {
        // Each case gets a new runtime, so nothing worked out for the previous id can carry over.
        WQRuntime::shutdown();
        install(settings());
        WQSDK::sharedInstance().appID = c.id;
        EXPECT_EQ(WQReyunHelper::helper().appid(), c.padded) << c.id.size();
    }
}

TEST_F(WQReyunTest, AnEventReportCarriesItsContextAndIsPrettyPrinted) {
    server.answer("/ry/receive/rest/event", 200, R"({"status":0})");
    WQSDK::sharedInstance().wqid = "42";
    WQSDK::reyunSendCounter("session", WQJson{{"k", "v"}});
    settle();
    // Stops the test here if no report came, since the next line reads the first request.
    ASSERT_EQ(server.count("/ry/receive/rest/event"), 1u);
    const std::string body = server.requests()[0].body;
    // A line break in the body is the sign of pretty printing.
    EXPECT_NE(body.find('\n'), std::string::npos);
    const WQJson m = WQJson::parse(body);
    EXPECT_EQ(m["what"], "session");
    EXPECT_EQ(m["who"], "42");
    EXPECT_EQ(m["appid"].get<std::string>().size(), 32u);
    // The whole object is compared, so an extra key fails as well. Besides the caller's "k", it
    // holds the udid and publisher from SetUp; the spelling "unknow" is part of the expected
    // message.
    EXPECT_EQ(m["context"], (WQJson{{"k", "v"},
                                    {"serverid", "unknow"},
                                    {"level", "-1"},
                                    {"deviceid", "UD"},
                                    {"idfa", "UD"},
                                    {"idfv", "unknow"},
                                    {"channelid", "pub"}}));
}

TEST_F(WQReyunTest, FailedReportsAreKeptByKindAndResentOnePerAcceptance) {
    // Answers are used in order: the first two meet the direct logins, and the third meets the
    // resent report further down.
    server.answers("/ry/receive/rest/loggedin", {Answer(503), Answer(404), Answer(200, R"({"status":1})")});
    server.answer("/ry/receive/rest/register", 200, R"({"status":0})");
    server.answer("/ry/receive/rest/heartbeat", 404, "");
    WQSDK::reyunLoggedinUser();  // 503: dropped
    settle();
    WQSDK::reyunLoggedinUser();  // 404: kept
    settle();
    WQSDK::reyunHeartbeat();  // never kept
    settle();
    EXPECT_EQ(stored(), (std::vector<std::string>{server.base() + "/ry/receive/rest/loggedin"}));
    // A transport failure is kept too.
    WQReyunHelper::helper().sendData("{}", "http://127.0.0.1:1/ry/receive/rest/event", true);
    settle();
    EXPECT_EQ(stored().size(), 2u);
    // Each accepted report sends the oldest kept one.
    server.clear();
    // The accepted registration sends the stored login report. Its answer has status 1, which
    // takes it off the queue but does not count as an acceptance, so the event report stays
    // behind.
    WQSDK::reyunRegisterUser();
    settle();
    EXPECT_EQ(server.count("/ry/receive/rest/loggedin"), 1u);  // answered {"status":1}: no chain
    EXPECT_EQ(stored(), (std::vector<std::string>{"http://127.0.0.1:1/ry/receive/rest/event"}));
}

TEST_F(WQReyunTest, AStoredReportLeavesTheQueueOnlyOnceTheServiceAnswered) {
    const std::string url = server.base() + "/ry/receive/rest/event";
    server.answer("/ry/receive/rest/register", 200, R"({"status":0})");
    server.answer("/ry/receive/rest/event", 200, R"({"status":0})");
    // The server takes the request but holds back the answer, which keeps the report in flight
    // while the queue is checked.
    server.hold("/ry/receive/rest/event");
    // Puts a report into the queue directly, without a failed sending first.
    WQReyunHelper::helper().retryData("{\"kept\":1}", url);
    WQSDK::reyunRegisterUser();  // accepted: the stored report goes out
    // Waits until the request has reached the server; checked earlier, the queue would be full
    // simply because nothing had been sent.
    ASSERT_TRUE(pumpUntil([&] { return server.held("/ry/receive/rest/event") == 1; }));
    settle(server);
    // On its way, unanswered: a crash now must find it again at the next start.
    EXPECT_EQ(stored(), (std::vector<std::string>{url}));
    server.release("/ry/receive/rest/event");
    settle();
    // Once the answer is in, the report must be gone both from the file and from the helper's own
    // count.
    EXPECT_TRUE(stored().empty());
    EXPECT_EQ(WQReyunHelper::helper().count(), 0u);
}

TEST_F(WQReyunTest, AStoredReportIsReplayedOnlyUnderTheConfiguredBase) {
    server.answer("/ry/receive/rest/register", 200, R"({"status":0})");
    server.answer("/elsewhere", 200, R"({"status":0})");
    WQReyunHelper& helper = WQReyunHelper::helper();
    // Same server, but outside the configured /ry path.
    helper.retryData("{\"stolen\":1}", server.base() + "/elsewhere");
    // "/ryx" begins with the same letters as "/ry", so a plain comparison of prefixes would let it
    // through; the base has to end at a path separator.
    helper.retryData("{\"stolen\":2}", server.base() + "/ryx/receive/rest/event");
    WQSDK::reyunRegisterUser();
    settle();
    EXPECT_EQ(server.count("/elsewhere"), 0u);
    // One acceptance clears both entries: a dropped report does not hold up the one behind it.
    EXPECT_TRUE(stored().empty());
    EXPECT_TRUE(logHas("stored analytics report for another service dropped"));
}

}  // namespace
}  // namespace wqtest
