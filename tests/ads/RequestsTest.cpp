// Requests to the SDK's own servers and the user tasks: the outcome of each kind of answer,
// what a task sends, and hostile answers.

#include "SdkServerTest.h"

namespace wqtest {
namespace {

// Drives one user task at a time against the test server and returns what its delegate heard as a
// plain value. A test calls install() and, when the task should reach the server, knowSites();
// then it scripts the answer and passes the task to send(), which runs it and pumps until one of
// the two callbacks has fired. What the task put on the wire is read back afterwards from the
// server's recorded requests, and what it reported from the log.
class WQHttpTaskRequestTest : public SdkServerTest {
protected:
    // Both callbacks set done, because success alone could not tell a failure from an answer that
    // has not come yet. After a failure result is null; after a success error keeps its default.
    struct Outcome {
        bool done = false, success = false;
        WQJson result;
        WQError error;
    };
    // Writes through a pointer into the Outcome that send() keeps on its stack, so it must not be
    // called after send() has returned. Each callback replaces the whole Outcome, so the last call
    // is the one that counts.
    struct Probe : WQHttpTaskRequestDelegate {
        Outcome* out;
        void onRequest(const std::shared_ptr<WQHttpTaskRequest>&, const WQJson& r) override {
            *out = Outcome{true, true, r, {}};
        }
        void onRequest(const std::shared_ptr<WQHttpTaskRequest>&, const WQError& e) override {
            *out = Outcome{true, false, nullptr, e};
        }
    };
    Outcome send(const std::shared_ptr<WQHttpTaskRequest>& request) {
        Outcome out;
        Probe probe;
        probe.out = &out;
        // Set before run(), so that a task which fails inside run() already finds someone to tell.
        request->delegate = &probe;
        request->run();
        // A gtest ASSERT may only stand in a function returning void, so this is an EXPECT. If no
        // answer comes, the caller gets an Outcome with done and success both false.
        EXPECT_TRUE(pumpUntil([&] { return out.done; }));
        return out;
    }
};

// The HTTP status is judged before the body: 404 with a valid "{}" reports 404. After that only
// the text "true" in optcode means success; the JSON value true ends as unknow, -1. errcode may be
// a number or a text, so 7 and "7" both give 7, while an array gives -1 and a message that is an
// object gives "unknow".
TEST_F(WQHttpTaskRequestTest, AnswersMapToSuccessOrTheirError) {
    install(serverSettings());
    knowSites();
    struct Case {
        const char* name;
        Answer answer;
        bool success;
        WQError error;
    } cases[] = {
        {"404", {404, "{}"}, false, {"HTTP错误", 404}},
        {"errcode number",
         {200, R"({"optcode":"false","errcode":7,"message":"bad user"})"},
         false,
         {"bad user", 7}},
        {"errcode text",
         {200, R"({"optcode":"no","errcode":"7","message":"bad user"})"},
         false,
         {"bad user", 7}},
        {"neither", {200, R"({"optcode":"false"})"}, false, {"unknow", -1}},
        {"optcode true", {200, R"({"optcode":"true","user":{}})"}, true, {}},
        {"optcode not text", {200, R"({"optcode":true})"}, false, {"unknow", -1}},
        {"wrong types",
         {200, R"({"optcode":"false","errcode":[7],"message":{"a":1}})"},
         false,
         {"unknow", -1}},
        {"not an object", {200, R"([1,2,3])"}, false, {"unknow", -1}},
        {"redirect", {302, "", "https://elsewhere.example/"}, false, {"HTTP错误", 302}},
        {"message with line breaks",
         {200, "{\"optcode\":\"false\",\"errcode\":1,\"message\":\"x\\nWQSDK: forged\\r\"}"},
         false,
         {"x\nWQSDK: forged\r", 1}},
    };
    // The redirect row expects 302 itself as the error, so the outcome must not come from the host
    // that the answer names.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.answers("/api_open.php", {c.answer});
        auto task = std::make_shared<WQPartnerLoginTaskRequest>();
        const Outcome out = send(task);
        EXPECT_EQ(out.success, c.success);
        if (!c.success) {
            EXPECT_EQ(out.error, c.error) << out.error.domain;
        }
    }
    // Bodies that are not JSON at all fail with the decoder's reason.
    for (const char* body : {"{\"optcode\":\"tr", "", "\xff\xfe",
                             "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["
                             "[[[[[[[[[[[[[[[[[[]]]"}) {
        // Status 200 throughout, so only the body can fail the request: a text cut inside a
        // string, an empty body, bytes that are not UTF-8, and deeply nested arrays that are not
        // all closed.
        server.answer("/api_open.php", 200, body);
        const Outcome out = send(std::make_shared<WQPartnerLoginTaskRequest>());
        EXPECT_FALSE(out.success);
        EXPECT_EQ(out.error.code, wqerror::kBadAnswer) << body;
    }
    EXPECT_TRUE(logHas("WQSDK: request failed"));
    // A server's text reaches the host whole but the log escaped: it cannot start a line.
    EXPECT_TRUE(logHas("x\\x0aWQSDK: forged\\x0d"));
    // The last character is left out of the search because it may be the line's own break; one
    // found earlier would mean that a server's text had split the entry. For an empty line size()
    // - 1 wraps to the largest size_t, and substr still returns an empty string.
    for (const std::string& line : log())
        EXPECT_EQ(line.substr(0, line.size() - 1).find_first_of("\n\r"), std::string::npos) << line;
}

// knowSites() is not called, so there is no social site to send to. The 502 is the SDK's own code,
// not a server's answer: no request was recorded.
TEST_F(WQHttpTaskRequestTest, WithoutASocialSiteATaskFailsAtOnceAndSendsNothing) {
    install(serverSettings());
    const Outcome out = send(std::make_shared<WQPartnerBindTaskRequest>());
    EXPECT_FALSE(out.success);
    EXPECT_EQ(out.error, (WQError{"testSite not ready", 502}));
    EXPECT_TRUE(server.requests().empty());
}

// The id reaches the result as text whether it came as 12 or "12", and is_new counts as set for 1
// and "1" but not for 0 or when absent. join_date is passed on as userRegisterDate and left out
// when missing. A missing user, or one that is not an object, still succeeds, with a null result.
TEST_F(WQHttpTaskRequestTest, PartnerBindSendsItsParametersAndReadsTheUser) {
    install(serverSettings());
    knowSites();
    WQSDK::sharedInstance().appID = "app1";
    WQSDK::sharedInstance().udid = "U-1";
    struct Case {
        const char* answer;
        bool isnew;
        WQJson result;
    } cases[] = {
        {R"({"optcode":"true","user":{"id":12,"join_date":"2024-01-02 10:20:30","is_new":1}})",
         true,
         {{"id", "12"}, {"userRegisterDate", "2024-01-02 10:20:30"}}},
        {R"({"optcode":"true","user":{"id":"12","is_new":"1"}})", true, {{"id", "12"}}},
        {R"({"optcode":"true","user":{"id":12,"is_new":0}})", false, {{"id", "12"}}},
        {R"({"optcode":"true","user":{"id":12}})", false, {{"id", "12"}}},
        {R"({"optcode":"true"})", false, nullptr},
        {R"({"optcode":"true","user":"12"})", false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        server.answer("/api_open.php", 200, c.answer);
        auto task = std::make_shared<WQPartnerBindTaskRequest>();
        // The ampersand and the space test the encoding: sent raw, "p&1 x" would end the parameter
        // after "p".
        task->puid = "p&1 x";
        task->partner = "default";
        const Outcome out = send(task);
        ASSERT_TRUE(out.success);
        EXPECT_EQ(task->isnew, c.isnew);
        EXPECT_EQ(out.result, c.result);
    }
    // One request is enough to look at, since the cases differ only in the answer and each task is
    // filled in the same way.
    const RecordedRequest r = server.requests("/api_open.php").back();
    EXPECT_EQ(r.method, "GET");
    EXPECT_EQ(r.headers.at("User-Agent"), "WQSDK");
    // param() gives the decoded value, so p_uid compares equal to "p&1 x" here; the raw query is
    // checked separately below for its escaped form.
    for (const auto& [k, v] : std::vector<std::pair<std::string, std::string>>{{"appid", "app1"},
                                                                               {"deviceid", "U-1"},
                                                                               {"version", "1.3.9.0.9"},
                                                                               {"platform", "ios"},
                                                                               {"wqid", ""},
                                                                               {"c", "user"},
                                                                               {"a", "register"},
                                                                               {"type", "parter"},
                                                                               {"p_uid", "p&1 x"},
                                                                               {"p_parter", "default"},
                                                                               {"info", "true"},
                                                                               {"setserver", "1"}})
        EXPECT_EQ(r.param(k), v) << k;
    EXPECT_NE(r.query.find("p_uid=p%261%20x"), std::string::npos) << r.query;
}

TEST_F(WQHttpTaskRequestTest, PasswordsTravelOnlyOverHttpsAndTheirUrlIsNeverLogged) {
    // The server's certificate comes from this authority, and caFile tells the SDK about it. It
    // has to be in the settings before install().
    TestCA ca(dir);
    TestServer tls(ca);
    tls.answer("/api_open.php", 200, R"({"optcode":"true","user":{"id":3}})");
    WQSettings s = settings();
    s.caFile = ca.caFile();
    install(s);
    // Over plain http the task is refused before anything is sent.
    WQSDKUtil::setWqSocialSite(server.base());
    auto plain = std::make_shared<WQPlatformLoginTaskRequest>();
    plain->userName = "ann";
    plain->userPassword = "s3cret";
    Outcome out = send(plain);
    EXPECT_FALSE(out.success);
    EXPECT_EQ(out.error.code, wqerror::kRefusedByPolicy);
    // An empty record shows that the refusal was made on this side and did not come back as an
    // answer.
    EXPECT_TRUE(server.requests().empty());
    // Over https it goes, with the password where the peer expects it.
    WQSDKUtil::setWqSocialSite(tls.base());
    auto secure = std::make_shared<WQPlatformRegisterTaskRequest>();
    secure->userName = "ann";
    secure->userPassword = "s3cret";
    out = send(secure);
    EXPECT_TRUE(out.success);
    // An ASSERT, because the next line reads element 0 and needs it to exist.
    ASSERT_EQ(tls.count("/api_open.php"), 1u);
    EXPECT_EQ(tls.requests()[0].param("password"), "s3cret");
    // Checked after both sends, so it covers the lines of the refused task as well as those of the
    // one that went out.
    for (const std::string& line : log()) EXPECT_EQ(line.find("s3cret"), std::string::npos) << line;
}

}  // namespace
}  // namespace wqtest
