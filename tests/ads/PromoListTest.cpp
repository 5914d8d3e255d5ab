// The promotion list: its signature, which copy start-up reads, and the update download.

#include "SdkServerTest.h"
#include "UnreadableFiles.h"
#include "ads/ad/WQADRequests.h"
#include "core/files/KeptCopies.h"

namespace wqtest {
namespace {

// A list signed the way the server signs: hashed without its own signature entry.
std::string signedList(const std::string& version, const std::string& key = "kolva-wq-lvpromo") {
    // The text is split exactly where the signature value belongs, so head + tail is the whole
    // list with that value left empty. The signature is computed over that form and then placed in
    // the gap; a change to either half changes what is signed.
    const std::string head =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
        "\t<key>appid</key>\n\t<string>kolva</string>\n"
        "\t<key>version</key>\n\t<string>" +
        version + "</string>\n\t<key>singnature</key>\n\t<string>";
    const std::string tail = "</string>\n</dict>\n</plist>\n";
    const std::string signature = WQSDK::lvpromoSignature(head + tail, "kolva", key);
    return head + signature + tail;
}

class WQSDKPromoList : public SdkServerTest {};

TEST_F(WQSDKPromoList, ASignedListPassesAndAnyChangedByteFails) {
    install();
    const std::string list = signedList("3");
    EXPECT_TRUE(WQSDK::verifyLVPromoPList(list));
    std::string changed = list;
    // "<string>" is 8 characters long, so the offset lands on the version digit itself: 3 becomes
    // 4 while the length and the markup stay as they were.
    changed[changed.find("<string>3<") + 8] = '4';
    EXPECT_FALSE(WQSDK::verifyLVPromoPList(changed));
    // A well-formed list with a signature that matches its text, made with a different key of the
    // same 16 characters' length: only the key can make it fail.
    EXPECT_FALSE(WQSDK::verifyLVPromoPList(signedList("3", "another key 16by")));
    std::string unsignedList = list;
    // Both names are 10 characters long, so the list keeps its size and loses only the key under
    // which the signature is looked up.
    unsignedList.replace(unsignedList.find("singnature"), 10, "signature!");
    EXPECT_FALSE(WQSDK::verifyLVPromoPList(unsignedList));
    EXPECT_FALSE(WQSDK::verifyLVPromoPList(""));
    EXPECT_FALSE(WQSDK::verifyLVPromoPList("<plist><dict><key>singnature</key>"));
}

TEST_F(WQSDKPromoList, StartUpReadsAVerifiedDownloadElseTheShippedList) {
    install();
    writeFile(dir + "bundle/lvpromo.plist", signedList("1"));
    EXPECT_EQ(WQSDK::lvpromoPListPath(), dir + "bundle/lvpromo.plist");
    // The files are added from the lowest rank to the highest and the earlier ones stay in place,
    // so each expectation shows which copy wins over those already there.
    writeFile(dir + "bundle/lvpromo_ios.plist", signedList("1"));
    EXPECT_EQ(WQSDK::lvpromoPListPath(), dir + "bundle/lvpromo_ios.plist");
    std::string forged = signedList("9");
    forged[forged.find("<string>9<") + 8] = '8';
    writeFile(dir + "documents/lvpromo_update.plist", forged);
    EXPECT_EQ(WQSDK::lvpromoPListPath(), dir + "bundle/lvpromo_ios.plist");
    writeFile(dir + "documents/lvpromo_update.plist", signedList("9"));
    EXPECT_EQ(WQSDK::lvpromoPListPath(), dir + "documents/lvpromo_update.plist");
}

TEST_F(WQSDKPromoList, UpdatesComeSignedOverHttpsFromAnAllowedHostAndAreWrittenWhole) {
    TestCA ca(dir);
    TestServer tls(ca);
    tls.answer("/good.plist", 200, signedList("2"));
    std::string forged = signedList("2");
    // The first "kolva" is the appid value, so the forged list still carries a signature, but one
    // made for other text.
    forged[forged.find("kolva")] = 'K';
    tls.answer("/forged.plist", 200, forged);
    tls.answer("/gone.plist", 404, "");
    WQSettings s = settings();
    s.caFile = ca.caFile();
    s.siteHostAllowList = {"127.0.0.1"};
    install(s);
    // The installed version the updates are compared with: an offer of "1" is no update, "2" is
    // one.
    WQSDK::setSDKConfig("1", "version");
    const std::string target = dir + "documents/lvpromo_update.plist";
    struct Case {
        std::string version, url;
        bool written;
    } cases[] = {
        {"1", tls.base() + "/good.plist", false},     // same version: nothing downloaded
        {"2", server.base() + "/good.plist", false},  // plain http
        {"2", "https://elsewhere.example/l", false},  // host not allowed
        {"2", tls.base() + "/forged.plist", false},   // signature fails
        {"2", tls.base() + "/gone.plist", false},     // 404
        {"2", tls.base() + "/good.plist", true},
    };
    // The good update has to come last: the target is never removed between cases, so a file
    // written earlier would fail the cases that expect none.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        WQSDK::updateLVPromoPList(c.version, c.url);
        settle();
        EXPECT_EQ(readFile(target).empty(), !c.written);
    }
    // Two cases name this address, yet one request arrived: the offer of the installed version
    // ended before any download.
    EXPECT_EQ(tls.count("/good.plist"), 1u);
    EXPECT_EQ(readFile(target), signedList("2"));
    EXPECT_TRUE(logHas("updateLVPromoPList fail singnature fail"));
    EXPECT_EQ(WQSDK::lvpromoPListPath(), target);
}

TEST_F(WQSDKPromoList, AnUpdateNoReadCanTakeWholeIsKeptAsideNeitherReadOnNorReplaced) {
    TestCA ca(dir);
    TestServer tls(ca);
    tls.answer("/good.plist", 200, signedList("2"));
    WQSettings s = settings();
    s.caFile = ca.caFile();
    s.siteHostAllowList = {"127.0.0.1"};
    install(s);
    writeFile(dir + "bundle/lvpromo.plist", signedList("1"));
    WQSDK::setSDKConfig("1", "version");
    const std::string target = dir + "documents/lvpromo_update.plist";
    // Numbers the copies kept aside over the whole test. Each round makes two, so the first file
    // gives copies 1 and 2, the second 3 and 4.
    int n = 0;
    expectReadsCounted();
    for (const UnreadableFile& file : unreadableFiles()) {
        SCOPED_TRACE(file.name);
        // Start-up reads it: the shipped list stands in.
        std::remove(target.c_str());
        ASSERT_EQ(file.make(target), 0);
        // Cleared each round, so that the message looked for below cannot be one left by the
        // previous file.
        clearLog();
        std::string found;
        const uint64_t before = bytesReadSoFar();
        ASSERT_TRUE(endsWithoutWaitingOn(target, [&] { found = WQSDK::lvpromoPListPath(); }))
            << "start-up waited on the update";
        // One byte past the limit is enough to learn that a file is too long; the 64 KiB are an
        // allowance for other reads made meanwhile.
        EXPECT_LE(bytesReadSoFar() - before, s.maxBodyBytes + 1 + 64 * 1024);
        EXPECT_EQ(found, dir + "bundle/lvpromo.plist");
        EXPECT_EQ(kindAt(ge2d::files::damagedCopyName(target, ++n)), file.kind);
        EXPECT_TRUE(logHas(file.said));
        // A start given a list of its own reads none: the update keeps it aside before it writes.
        ASSERT_EQ(file.make(target), 0);
        WQSDK::updateLVPromoPList("2", tls.base() + "/good.plist");
        settle();
        EXPECT_EQ(kindAt(ge2d::files::damagedCopyName(target, ++n)), file.kind);
        EXPECT_EQ(readFile(target), signedList("2"));
    }
}

TEST_F(WQSDKPromoList, TheShippedListIsReadUpToTheBodyLimit) {
    const std::string list = signedList("1");
    // The limit is inclusive: a list of N bytes is read when N are allowed, and its appid taken;
    // with N - 1 allowed nothing of it is used and the appid stays empty.
    struct Case {
        const char* name;
        size_t most;
        const char* appid;
    } cases[] = {{"at the limit", list.size(), "kolva"}, {"a byte over", list.size() - 1, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each round needs a fresh start: the second expects an empty appid, which the one read in
        // the first would spoil.
        WQRuntime::shutdown();
        WQSettings s = settings();
        s.maxBodyBytes = c.most;
        install(s);
        writeFile(dir + "bundle/lvpromo.plist", list);
        clearLog();
        WQSDK::initSDK([](bool) {});
        settle();
        EXPECT_EQ(WQSDK::sharedInstance().appID, c.appid);
        // The message must appear exactly when no appid is expected, so a list that fits must not
        // be reported either.
        EXPECT_EQ(logHas("is longer than the"), !*c.appid);
    }
}

TEST_F(WQSDKPromoList, TheCheckRequestSendsTheListVersionAndReadsItsAnswer) {
    install(serverSettings());
    knowSites();
    WQSDK::setSDKConfig("5", "version");
    // An empty url counts as none, a numeric version is read as text (7 becomes "7"), and data
    // that is missing or no object leaves both fields unset.
    struct Case {
        const char* answer;
        std::optional<std::string> url;
        std::string version;
    } cases[] = {
        {R"({"optcode":"true","data":{"url":"https://l.example/6.plist","version":"6"}})",
         "https://l.example/6.plist", "6"},
        {R"({"optcode":"true","data":{"url":"","version":7}})", std::nullopt, "7"},
        {R"({"optcode":"true","data":"x"})", std::nullopt, ""},
        {R"({"optcode":"true"})", std::nullopt, ""},
    };
    for (const Case& c : cases) {
        server.answer("/api.php", 200, c.answer);
        auto request = std::make_shared<WQLVPromoPListRequest>();
        // Either callback ends the wait, since the cases are judged by the fields the request
        // filled in, not by which callback came.
        struct Probe : WQHttpTaskRequestDelegate {
            bool done = false;
            void onRequest(const std::shared_ptr<WQHttpTaskRequest>&, const WQJson&) override { done = true; }
            void onRequest(const std::shared_ptr<WQHttpTaskRequest>&, const WQError&) override {
                done = true;
            }
        } probe;
        // The probe lives only for this round, so the wait below must see the answer before the
        // round ends.
        request->delegate = &probe;
        request->run();
        ASSERT_TRUE(pumpUntil([&] { return probe.done; }));
        EXPECT_EQ(request->url, c.url) << c.answer;
        EXPECT_EQ(request->version, c.version) << c.answer;
    }
    // The rounds differ only in what the server answers, so the first request stands for them all.
    const RecordedRequest r = server.requests("/api.php")[0];
    EXPECT_EQ(r.param("c"), "check");
    EXPECT_EQ(r.param("a"), "plist");
    EXPECT_EQ(r.param("version"), "5");
    EXPECT_EQ(r.param("sdkversion"), "1.3.9.0.9");
}

}  // namespace
}  // namespace wqtest
