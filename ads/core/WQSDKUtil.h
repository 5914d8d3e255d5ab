#pragma once
// WQSDKUtil: what every part of the SDK shares: the three server sites (public for the
// advert configuration, social for user tasks, counter for event counters) and the
// best-site test that picks them among the regional hosts, the language tables, the SDK
// log, the version, the device identifier, digests and the cache folder.
//
// Index: sites and their test; language tables; log; identity and digests; cache.

#include <cstdarg>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ads/core/WQJson.h"

// Class state of the utility (one per runtime).
struct WQSiteState {
    std::vector<std::pair<std::string, std::string>> candidates;  // host -> region, in test order
    std::optional<std::string> publicSite, socialSite, counterSite;
    // Everyone waiting for the running test; each is called once when it completes.
    std::vector<std::function<void()>> waiters;
    unsigned pendingNormal = 0, pendingForced = 0;
    bool testing = false;
    bool retest = false;          // a forced test was started from an answer (once per process)
    unsigned fruitlessTests = 0;  // tests in a row that ended without a site
    double retestNotBefore = 0;   // SDK clock: no test started by a failure before this
    bool ready = false;           // set up from settings, configuration and stored sites
};

class WQSDKUtil {
public:
    using Completion = std::function<void()>;

    // The set-up of the sites, once per runtime: from the configuration as it is now (a site
    // set there must be an allowed one), else from the sites stored by earlier runs. The
    // start-up calls it before reading the promotion list, so a list's sites and its
    // debugEnv never choose the sites of the start that reads it.
    static void setUp();

    // Sites.
    static std::optional<std::string> wqSocialSite();
    static std::optional<std::string> wqPublicSite();
    static std::optional<std::string> wqCounterSite();
    static void setWqSocialSite(const std::string& site);
    static void setWqPulibcSite(const std::string& site);
    static void setWqCounterSite(const std::string& site);
    // A site a server answer may choose: http(s) as the transport allows, host allowed.
    static bool isAcceptableSite(const std::string& site);

    // The best-site test.
    static void testBestSite(Completion completion);
    static void testBestSite(bool force, Completion completion);
    static bool isTestingBestSiteNow();
    // True when a failed request may start a new test now: none is running and the back-off
    // after tests that found no site has passed.
    static bool mayRetestBestSite();
    static void waitBestSiteFor(std::function<void()> block);
    static void aTestSiteFinished(bool forced);
    static void doTestSiteCallback();
    static bool isSameSite(const std::string& host, const WQJson& result);
    static const std::vector<std::pair<std::string, std::string>>& candidates();

    // Language tables.
    static std::optional<std::string> wqPublicSiteByLocation();
    static std::string areaByLocation(const std::optional<std::string>& language = std::nullopt);
    static std::optional<std::string> deviceLanguage();

    // Log: "[WQSDK]\t..." when debugEnv or enableLog is set. Every call is one line: control
    // characters (a server's text may hold some) are written escaped.
    static void debug(const char* format, ...) __attribute__((format(printf, 1, 2)));
    // Failures of outside input or of the environment: always one line, escaped the same.
    static void warn(const char* format, ...) __attribute__((format(printf, 1, 2)));

    // The network kind as the facade's isWIFI answers it: 1 Wi-Fi, 0 cellular, 2 undetermined.
    static int isWIFI();

    static const char* version() { return "1.3.9.0.9"; }
    static std::string udid();
    static std::string MD5(const std::string& text);
    static std::string SHA1(const std::string& text);

    // The cache folder "WQSDKCache" (made when missing) or a file in it; none when the
    // folder cannot be made.
    static std::optional<std::string> wqsdkCachePath(const std::optional<std::string>& name = std::nullopt);
    static void cleanWQSDKCache();
    // The cache folder's limit: the configuration's "CacheSizeLimit", 20 MiB when absent or
    // below 1.
    static int64_t cacheSizeLimit();

private:
    static WQSiteState& state();
};
