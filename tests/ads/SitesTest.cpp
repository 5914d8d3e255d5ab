// Server sites: the language tables and the best-site test over loopback candidates.

#include "SdkServerTest.h"

namespace wqtest {
namespace {

// Checks how the SDK finds its public, social and counter sites. testBestSite() asks /area.php on
// the configured regional hosts and takes the sites from their answers; accepted ones are then
// visible through the WQSDKUtil getters and stored under the wq_*_site preferences. Host settings
// and stored sites must be in place before install(). Each test then scripts the candidates'
// answers, starts the site test and counts completions and requests.
class WQSDKUtilSites : public SdkServerTest {};

TEST_F(WQSDKUtilSites, AreaAndDefaultSiteFollowTheDeviceLanguage) {
    WQSettings s = settings();
    s.northAmericaHost = "na.example";
    s.europeHost = "eu.example";
    s.asiaHost = "asia.example";
    s.chinaHost = "cn.example";
    install(s);
    struct Case {
        const char* language;
        const char* area;
        const char* site;
    } cases[] = {
        {"en-US", "2", "https://na.example"},      {"en-GB", "2", "https://eu.example"},
        {"zh-Hant-TW", "5", "https://cn.example"}, {"zh-Hans-CN", "6", "https://cn.example"},
        {"sv-SE", "0", "https://na.example"},      {"sv", "0", "https://na.example"},
        {"pt-BR", "7", "https://eu.example"},      {"ja", "4", "https://asia.example"},
        {"es-MX", "8", "https://eu.example"},
    };
    for (const Case& c : cases) {
        // The preference is a comma-separated list whose first entry decides. If the trailing en
        // counted, sv-SE would give area 2 and not 0.
        prefs.setString("AppleLanguages", std::string(c.language) + ",en");
        EXPECT_EQ(WQSDKUtil::areaByLocation(), c.area) << c.language;
        EXPECT_EQ(WQSDKUtil::wqPublicSiteByLocation().value_or("none"), c.site) << c.language;
    }
    prefs.remove("AppleLanguages");
    EXPECT_EQ(WQSDKUtil::areaByLocation(), "0");  // no language at all
    // A language passed in is used instead of the preference, which has just been removed.
    EXPECT_EQ(WQSDKUtil::areaByLocation(std::string("fr-CA")), "11");
}

TEST_F(WQSDKUtilSites, AnEmptyHostIsNoSiteAndNoCandidatesCompleteAtOnce) {
    install();  // every regional host empty: the offline build
    EXPECT_FALSE(WQSDKUtil::wqPublicSiteByLocation());
    int completions = 0;
    WQSDKUtil::testBestSite([&] { ++completions; });
    // Checked without any pumping: with nobody to ask, the completion must run inside
    // testBestSite() itself.
    EXPECT_EQ(completions, 1);
    WQSDKUtil::testBestSite(true, [&] { ++completions; });  // forced over nothing: also at once
    EXPECT_EQ(completions, 2);
    // The running mark has to be cleared on this short path too, since a call made while a test
    // runs is refused.
    EXPECT_FALSE(WQSDKUtil::isTestingBestSiteNow());
}

// The stored public site alone is not enough. The empty social site counts as missing, so one
// request still goes out; once its answer has filled the gap, the next call needs none.
TEST_F(WQSDKUtilSites, StoredSitesSkipTheTestAndAnEmptyStoredSiteCountsAsNone) {
    prefs.setString("wq_public_site", server.base());
    prefs.setString("wq_social_site", "");
    install(serverSettings());
    EXPECT_FALSE(WQSDKUtil::wqSocialSite());
    server.answer("/area.php", 200, siteAnswer(server.base()));
    int completions = 0;
    WQSDKUtil::testBestSite([&] { ++completions; });
    ASSERT_TRUE(pumpUntil([&] { return completions == 1; }));
    EXPECT_EQ(server.count("/area.php"), 1u);
    // Known now: the next test completes at once without traffic.
    WQSDKUtil::testBestSite([&] { ++completions; });
    EXPECT_EQ(completions, 2);
    // Gives a request that should not exist the time to arrive; counted at once, it could be
    // missed.
    settle();
    EXPECT_EQ(server.count("/area.php"), 1u);
}

TEST_F(WQSDKUtilSites, ServerChoiceWinsEvenAfterAnotherHostAnswered) {
    TestServer other;
    WQSettings s = serverSettings();
    s.europeHost = other.base();
    install(s);
    // The first host answers at once with its own sites; the second later names server 2.
    server.answer("/area.php", 200,
                  R"({"optcode":"true","list":[{"id":1,"lvpublic":")" + server.base() + R"(","social":")" +
                      server.base() + R"("}]})");
    // The second host's list holds two entries, and its "server":"2" picks the one with id 2.
    // Taking the first entry would give x.example.
    const std::string chosen = other.base();
    other.answer(
        "/area.php", 200,
        R"({"optcode":"true","server":"2","list":[{"id":1,"lvpublic":"https://x.example","social":"s"},)"
        R"({"id":2,"lvpublic":")" +
            chosen + R"(","social":")" + chosen + R"(","counter":")" + chosen + R"("}]})");
    // Holding this answer fixes the order of the two. Otherwise either could arrive first, and the
    // check that the first host's site is in use meanwhile would depend on timing.
    other.hold("/area.php");
    int completions = 0;
    WQSDKUtil::testBestSite([&] { ++completions; });
    ASSERT_TRUE(pumpUntil([&] { return other.held("/area.php") == 1; }));
    settle(other);  // the first host's answer is in while the second one's is held
    ASSERT_EQ(server.count("/area.php"), 1u);
    EXPECT_EQ(WQSDKUtil::wqPublicSite().value_or(""), server.base());
    other.release("/area.php");
    // The counter site marks the arrival of the second answer, because the first one names none.
    ASSERT_TRUE(pumpUntil([&] { return WQSDKUtil::wqCounterSite().has_value(); }));
    settle();
    // Still one call, although both hosts answered and the sites changed a second time.
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(WQSDKUtil::wqPublicSite().value_or(""), chosen);
    EXPECT_EQ(WQSDKUtil::wqSocialSite().value_or(""), chosen);
    EXPECT_EQ(WQSDKUtil::wqCounterSite().value_or(""), chosen);
    // The stored copies must follow the later choice as well, or the next start would go back to
    // the first host's sites.
    EXPECT_EQ(prefs.getString("wq_public_site").value_or(""), chosen);
    EXPECT_EQ(prefs.getString("wq_social_site").value_or(""), chosen);
    EXPECT_EQ(prefs.getString("wq_counter_site").value_or(""), chosen);
    const RecordedRequest r = server.requests("/area.php")[0];
    EXPECT_EQ(r.param("p_parter"), "default");
}

// A 500 and a 200 whose body is not JSON count alike as a failed candidate. The completion still
// comes, so a caller that waits for it is not left hanging when no host is usable.
TEST_F(WQSDKUtilSites, AllCandidatesFailingCompletesWithSitesUnchanged) {
    TestServer other;
    WQSettings s = serverSettings();
    s.europeHost = other.base();
    install(s);
    server.answer("/area.php", 500, "");
    other.answer("/area.php", 200, "not json");
    int completions = 0, second = 0;
    WQSDKUtil::testBestSite([&] { ++completions; });
    WQSDKUtil::testBestSite([&] { ++second; });  // refused while one runs, never called
    // Waits for everything to finish, not just for the first completion, because the test must
    // also show that second stays 0.
    settle();
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(second, 0);
    EXPECT_FALSE(WQSDKUtil::wqPublicSite());
    EXPECT_FALSE(WQSDKUtil::wqSocialSite());
    EXPECT_FALSE(WQSDKUtil::isTestingBestSiteNow());
}

TEST_F(WQSDKUtilSites, UnknownHostsGetOneForcedRetestAndEveryWaiterIsCalledOnce) {
    TestServer unknown;
    install(serverSettings());
    // The candidate names another host; the forced retest asks that host, which answers
    // with itself.
    server.answer("/area.php", 200, siteAnswer(unknown.base(), 0));
    unknown.answer("/area.php", 200, siteAnswer(unknown.base(), 0));
    int completions = 0;
    WQSDKUtil::testBestSite([&] { ++completions; });
    // Waits for the first call only; settle() then leaves room for a second one, which the exact
    // count below would catch.
    ASSERT_TRUE(pumpUntil([&] { return completions > 0; }));
    settle();
    EXPECT_EQ(completions, 1);
    // The other host names itself, so the retest ends there. More than one request would mean that
    // the forced test had started another.
    EXPECT_EQ(unknown.count("/area.php"), 1u);
    EXPECT_EQ(WQSDKUtil::wqPublicSite().value_or(""), unknown.base());
    EXPECT_EQ(WQSDKUtil::wqCounterSite().value_or(""), unknown.base());
}

// Both entries carry the chosen id 1 and fail for different reasons: the first host is not on the
// list, the second is listed but named over plain http. The server is given as a number here and
// as text in the test with two hosts; both forms are valid.
TEST_F(WQSDKUtilSites, SitesOffTheAllowListOrOverPlainHttpElsewhereAreRefused) {
    WQSettings s = serverSettings();
    s.siteHostAllowList = {"127.0.0.1", "good.example"};
    install(s);
    server.answer(
        "/area.php", 200,
        R"({"optcode":"true","server":1,"list":[{"id":1,"lvpublic":"https://evil.example",)"
        R"("social":"https://evil.example"},{"id":1,"lvpublic":"http://good.example","social":"x"}]})");
    int completions = 0;
    WQSDKUtil::testBestSite([&] { ++completions; });
    settle();
    EXPECT_EQ(completions, 1);
    EXPECT_FALSE(WQSDKUtil::wqPublicSite());
    // A refused site must not be stored either, or it would be picked up at the next start.
    EXPECT_FALSE(prefs.getString("wq_public_site"));
    EXPECT_TRUE(logHas("not allowed"));
    EXPECT_TRUE(WQSDKUtil::isAcceptableSite("https://good.example/x"));
    EXPECT_TRUE(WQSDKUtil::isAcceptableSite("good.example"));
    EXPECT_FALSE(WQSDKUtil::isAcceptableSite("http://good.example"));
}

// A site set through setSDKConfig() goes through the same allow list as one from a server, with or
// without a scheme.
TEST_F(WQSDKUtilSites, ASiteConfiguredBeforeStartUpMustBeAnAllowedOne) {
    struct Case {
        const char* key;
        std::string site;
        bool taken;
    } cases[] = {
        {"wqSocialHost", "https://rogue.example", false},
        {"wqPublicHost", server.base(), true},
        {"wqCounterHost", "rogue.example", false},
    };
    install(serverSettings());
    for (const Case& c : cases) WQSDK::setSDKConfig(c.site, c.key);
    // Read in the order of cases, because the loop pairs the two arrays by index; a reordered or
    // added case needs the same change here.
    const std::optional<std::string> sites[] = {WQSDKUtil::wqSocialSite(), WQSDKUtil::wqPublicSite(),
                                                WQSDKUtil::wqCounterSite()};
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(sites[i].has_value(), cases[i].taken) << cases[i].key;
        if (cases[i].taken) {
            EXPECT_EQ(*sites[i], cases[i].site);
        }
    }
    EXPECT_TRUE(logHas("configured wqSocialHost refused"));
}

}  // namespace
}  // namespace wqtest
