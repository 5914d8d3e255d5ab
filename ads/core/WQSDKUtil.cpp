/*
 * Picks and remembers the SDK's server sites, and offers helpers for language, logging, identity,
 * digests and the cache folder. The site state lives in the runtime, so a runtime must be
 * installed first; state() fills it on first use, from the configuration and then from stored
 * preferences. testBestSite starts one request per candidate host, and aTestSiteFinished counts
 * the reports down. When none is pending, doTestSiteCallback ends the test, sets the back-off if a
 * site is still missing, and runs the completions that waited.
 */
#include "ads/core/WQSDKUtil.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <dirent.h>
#include <openssl/rand.h>

#include "ads/core/WQDigest.h"
#include "ads/core/WQHttpTaskRequest.h"
#include "ads/core/WQRuntime.h"
#include "ads/core/WQSDKContext.h"
#include "ads/core/WQTransportPolicy.h"
#include "core/base/Log.h"
#include "core/files/FileWrite.h"

namespace {

// areaByLocation takes the longest key that begins the language, so the order of these rows does
// not matter.
const std::pair<const char*, const char*> kAreas[] = {
    {"en", "2"},  {"en-GB", "2"},   {"en-AU", "2"}, {"en-IN", "2"}, {"ru", "3"},
    {"ja", "4"},  {"zh-Hant", "5"}, {"zh-HK", "5"}, {"zh", "6"},    {"zh-Hans", "6"},
    {"pt", "7"},  {"es", "8"},      {"es-MX", "8"}, {"ko", "9"},    {"th", "10"},
    {"fr", "11"}, {"fr-CA", "11"},  {"it", "12"},   {"de", "13"},   {"ar", "14"},
};

enum class Region { NorthAmerica, Europe, Asia, China };

// Looked up by the whole language first and then by its first two letters, so a language needs a
// plain two-letter row to cover variants that are not listed.
const std::pair<const char*, Region> kSitesByLanguage[] = {
    {"en", Region::NorthAmerica}, {"en-GB", Region::Europe}, {"en-AU", Region::Europe},
    {"en-IN", Region::Europe},    {"pt", Region::Europe},    {"es", Region::Europe},
    {"es-MX", Region::Europe},    {"fr", Region::Europe},    {"fr-CA", Region::Europe},
    {"it", Region::Europe},       {"de", Region::Europe},    {"ru", Region::Asia},
    {"ja", Region::Asia},         {"ko", Region::Asia},      {"th", Region::Asia},
    {"ar", Region::Asia},         {"zh", Region::China},     {"zh-Hans", Region::China},
    {"zh-Hant", Region::China},   {"zh-HK", Region::China},
};

// The reference points into the runtime's settings and is good only as long as that runtime. The
// default branch is North America.
const std::string& hostOf(Region region) {
    const WQSettings& s = WQRuntime::get().settings();
    switch (region) {
        case Region::Europe:
            return s.europeHost;
        case Region::Asia:
            return s.asiaHost;
        case Region::China:
            return s.chinaHost;
        default:
            return s.northAmericaHost;
    }
}

std::optional<std::string> siteOf(Region region) {
    const std::string& host = hostOf(region);
    if (host.empty()) return std::nullopt;  // an empty host is no site
    return wqSiteWithScheme(host);
}

// Makes a stored "" count as no site, so the rest of the code has a single way to say that a site
// is missing.
std::optional<std::string> nonEmpty(const std::optional<std::string>& s) {
    if (!s || s->empty()) return std::nullopt;
    return s;
}

// A site set in the configuration before start-up; it must pass the same allow-list as a
// site that a server answer names.
std::optional<std::string> configSite(const char* key) {
    const WQJson value = WQSDKContext::shared().config(key);
    if (!value.is_string() || value.get<std::string>().empty()) return std::nullopt;
    // This runs while state() is still filling the site state, so the check must rest on the
    // settings alone, as isAcceptableSite does.
    if (!WQSDKUtil::isAcceptableSite(value.get<std::string>())) {
        WQSDKUtil::warn("configured %s refused: not an allowed site", key);
        return std::nullopt;
    }
    return value.get<std::string>();
}

void vlog(const char* prefix, const char* format, va_list args) {
    char buffer[4096];
    // Text beyond 4095 bytes is cut off. Escaping follows the formatting so that it covers the
    // arguments too, and the result is logged through "%s" so that a percent sign in it is not
    // read as a format again.
    vsnprintf(buffer, sizeof buffer, format, args);
    ge2d::logMessage("%s%s", prefix, wqEscapeForLog(buffer).c_str());
}

std::vector<std::string> allowList() {
    const WQSettings& s = WQRuntime::get().settings();
    // A configured list replaces the derived one entirely; the SDK's own hosts are then allowed
    // only if the list names them.
    if (!s.siteHostAllowList.empty()) return s.siteHostAllowList;
    std::vector<std::string> hosts;
    for (const std::string* h :
         {&s.asiaHost, &s.northAmericaHost, &s.europeHost, &s.chinaHost, &s.testHost}) {
        WQUrlParts parts;
        if (!h->empty() && wqSplitUrl(wqSiteWithScheme(*h), &parts)) hosts.push_back(parts.host);
    }
    return hosts;
}

}  // namespace

// ---- class state ---------------------------------------------------------------------

void WQSDKUtil::setUp() {
    state();
}

WQSiteState& WQSDKUtil::state() {
    WQSiteState& st = WQRuntime::get().object<WQSiteState>();
    if (st.ready) return st;
    // Set before the filling starts, so that a call back into state() from below returns the
    // partly filled state instead of starting over.
    st.ready = true;
    const WQSettings& s = WQRuntime::get().settings();
    const std::pair<const std::string*, const char*> regions[] = {{&s.asiaHost, "Asia"},
                                                                  {&s.northAmericaHost, "NorthAmerica"},
                                                                  {&s.europeHost, "Europe"},
                                                                  {&s.chinaHost, "China"}};
    for (const auto& [host, region] : regions) {
        if (!host->empty()) st.candidates.emplace_back(*host, region);
    }
    st.socialSite = configSite("wqSocialHost");
    st.publicSite = configSite("wqPublicHost");
    st.counterSite = configSite("wqCounterHost");
    WQPreferences& prefs = WQRuntime::get().preferences();
    // The stored site is used only where the configuration gave none, so a configured site wins at
    // every start over one saved by an earlier test.
    if (!st.publicSite) st.publicSite = nonEmpty(prefs.getString("wq_public_site"));
    if (!st.socialSite) st.socialSite = nonEmpty(prefs.getString("wq_social_site"));
    if (!st.counterSite) st.counterSite = nonEmpty(prefs.getString("wq_counter_site"));
    // In the debug environment a missing social or public site leaves the test host as the only
    // candidate, or none when testHost is empty. With both sites known the regional table stays.
    if (WQSDKContext::shared().debugEnv && (!st.socialSite || !st.publicSite)) {
        st.candidates.clear();
        if (!s.testHost.empty()) st.candidates.emplace_back(s.testHost, "Test");
    }
    return st;
}

// ---- sites ---------------------------------------------------------------------------

std::optional<std::string> WQSDKUtil::wqSocialSite() {
    return state().socialSite;
}
std::optional<std::string> WQSDKUtil::wqPublicSite() {
    return state().publicSite;
}
std::optional<std::string> WQSDKUtil::wqCounterSite() {
    return state().counterSite;
}

void WQSDKUtil::setWqSocialSite(const std::string& site) {
    debug("WQ Social Site is %s", site.c_str());
    WQRuntime::get().preferences().setString("wq_social_site", site);
    // An empty site clears the current one, and because "" was stored, the next start finds none
    // either. The two setters below work the same way.
    state().socialSite = nonEmpty(site);
}

void WQSDKUtil::setWqPulibcSite(const std::string& site) {
    debug("WQ Public Site is %s", site.c_str());
    WQRuntime::get().preferences().setString("wq_public_site", site);
    state().publicSite = nonEmpty(site);
}

void WQSDKUtil::setWqCounterSite(const std::string& site) {
    debug("WQ Counter Site is %s", site.c_str());
    WQRuntime::get().preferences().setString("wq_counter_site", site);
    state().counterSite = nonEmpty(site);
}

// Both checks must pass: the transport policy for the URL as a whole, then the allow-list for its
// host. The scheme is added first because a site may be given as a bare host.
bool WQSDKUtil::isAcceptableSite(const std::string& site) {
    if (site.empty()) return false;
    const std::string url = wqSiteWithScheme(site);
    if (!wqCheckTransportPolicy(url, WQRuntime::get().settings().allowLoopbackHttp, false).allowed)
        return false;
    return wqHostAllowed(url, allowList());
}

const std::vector<std::pair<std::string, std::string>>& WQSDKUtil::candidates() {
    return state().candidates;
}

// ---- best-site test ------------------------------------------------------------------

void WQSDKUtil::testBestSite(Completion completion) {
    testBestSite(false, std::move(completion));
}

void WQSDKUtil::testBestSite(bool force, Completion completion) {
    WQSiteState& st = state();
    // With both sites known, an unforced call runs its completion right here, before it returns.
    if (st.socialSite && st.publicSite && !force) {
        if (completion) completion();
        return;
    }
    // An unforced call during a running test starts nothing, and its completion is neither run nor
    // queued.
    if (st.testing && !force) {
        debug("It is testing now, do not test again please...");
        return;
    }
    st.testing = true;
    // A forced test keeps whoever waits for the test it replaces.
    if (completion) st.waiters.push_back(std::move(completion));
    (force ? st.pendingForced : st.pendingNormal) = unsigned(st.candidates.size());
    if (st.candidates.empty()) {
        // Nothing to ask: complete now, as when every host has failed.
        doTestSiteCallback();
        return;
    }
    const auto hosts = st.candidates;  // an answer may replace the table
    for (const auto& [host, region] : hosts) {
        debug("To Test %s", host.c_str());
        auto request = std::make_shared<WQSiteTestRequest>(host, force);
        request->runWithoutWaitBestSite();
    }
}

bool WQSDKUtil::isTestingBestSiteNow() {
    return state().testing;
}

// Posts the block whether or not a test is running. It does not join the waiters that
// doTestSiteCallback runs.
void WQSDKUtil::waitBestSiteFor(std::function<void()> block) {
    WQRuntime::get().executor().post(std::move(block));
}

void WQSDKUtil::aTestSiteFinished(bool forced) {
    WQSiteState& st = state();
    // Nothing pending means the test has already ended; a late report must not end it a second
    // time and lengthen the back-off.
    if (st.pendingNormal == 0 && st.pendingForced == 0) return;
    unsigned& count = forced ? st.pendingForced : st.pendingNormal;
    // The counts are unsigned, so a report too many would wrap 0 round to a huge number and the
    // test would not end. Normal and forced requests count separately: if a forced test of 4 hosts
    // starts while 2 normal ones are out, all 6 must report.
    if (count > 0) --count;
    if (st.pendingNormal == 0 && st.pendingForced == 0) doTestSiteCallback();
}

// Tells whether a new test may start now: not during a running one, and not before the time that
// the last fruitless test set.
bool WQSDKUtil::mayRetestBestSite() {
    const WQSiteState& st = state();
    if (st.testing) return false;
    if (WQRuntime::get().clock().now() >= st.retestNotBefore) return true;
    debug("Test best site again later: the last %u found no site", st.fruitlessTests);
    return false;
}

void WQSDKUtil::doTestSiteCallback() {
    WQSiteState& st = state();
    st.pendingNormal = st.pendingForced = 0;
    if (st.socialSite && st.publicSite) {
        st.fruitlessTests = 0;
        st.retestNotBefore = 0;
    } else {
        // Back off: a site that fails every request would otherwise be tested at each one.
        const WQSettings& s = WQRuntime::get().settings();
        // Each fruitless test doubles the wait up to the cap. With siteRetestSeconds 10 and
        // siteRetestMostSeconds 60 the waits are 10, 20, 40, then 60. Holding the exponent at 30
        // keeps the power finite however long the failures go on.
        const double wait =
            std::min(s.siteRetestMostSeconds,
                     s.siteRetestSeconds * std::pow(2.0, double(std::min(st.fruitlessTests, 30u))));
        ++st.fruitlessTests;
        st.retestNotBefore = WQRuntime::get().clock().now() + wait;
    }
    std::vector<Completion> waiters;
    // The list is emptied and the test marked as ended before any waiter runs, because a waiter
    // may start a new test. Its completion then joins the fresh list, not the one being walked
    // here.
    waiters.swap(st.waiters);
    st.testing = false;
    for (auto& w : waiters) w();
}

// Compares the hosts an answer names, its keys, with the candidates, and returns true only if the
// asked host is among them and none is new. With candidates A and B and host A: {A, B} or just {A}
// gives true and changes nothing; {A, C} gives false and leaves C and A as candidates; {B, C}
// lacks A, so the table becomes B and C. An answer that is no object empties the table.
bool WQSDKUtil::isSameSite(const std::string& host, const WQJson& result) {
    WQSiteState& st = state();
    if (!result.is_object() || !result.contains(host)) {
        st.candidates.clear();
        if (result.is_object()) {
            for (const auto& [key, value] : result.items()) st.candidates.emplace_back(key, key);
        }
        return false;
    }
    auto isCandidate = [&](const std::string& h) {
        for (const auto& c : st.candidates)
            if (c.first == h) return true;
        return false;
    };
    std::vector<std::pair<std::string, std::string>> fresh;
    for (const auto& [key, value] : result.items()) {
        if (!isCandidate(key)) fresh.emplace_back(key, key);
    }
    if (fresh.empty()) return true;
    bool hasHost = false;
    for (const auto& f : fresh) hasHost = hasHost || f.first == host;
    // A host that was already a candidate is not among the fresh ones, so it is added back to stay
    // in the new table.
    if (!hasHost) fresh.emplace_back(host, host);
    st.candidates = fresh;
    return false;
}

// ---- language tables -----------------------------------------------------------------

std::optional<std::string> WQSDKUtil::deviceLanguage() {
    if (auto stored = WQRuntime::get().preferences().getString("AppleLanguages")) {
        // The store keeps the list as text; its first entry is the language in use.
        std::string first = stored->substr(0, stored->find(','));
        // "en-GB,fr" gives "en-GB", and text without a comma is taken whole. An empty first entry
        // falls through to the preferred language in the settings.
        if (!first.empty()) return first;
    }
    const std::string& preferred = WQRuntime::get().settings().preferredLanguage;
    if (preferred.empty()) return std::nullopt;
    return preferred;
}

// "fr-BE" has no row of its own, so "fr" decides and gives Europe; "en-GB" matches whole and does
// not fall to the "en" row. An unlisted language such as "nl", or none, gives North America. If
// the chosen region has no host the result is empty, and no other region is tried.
std::optional<std::string> WQSDKUtil::wqPublicSiteByLocation() {
    const std::optional<std::string> language = deviceLanguage();
    if (language) {
        for (const auto& [key, region] : kSitesByLanguage)
            if (*language == key) return siteOf(region);
        const std::string two = language->substr(0, 2);
        for (const auto& [key, region] : kSitesByLanguage)
            if (two == key) return siteOf(region);
    }
    return siteOf(Region::NorthAmerica);
}

std::string WQSDKUtil::areaByLocation(const std::optional<std::string>& language) {
    const std::optional<std::string> lang = language ? language : deviceLanguage();
    if (!lang) return "0";
    size_t best = 0;
    std::string area = "0";
    for (const auto& [key, value] : kAreas) {
        const size_t n = std::char_traits<char>::length(key);
        // The longest match wins: "zh-Hant-TW" begins with both "zh" and "zh-Hant" and gets "5",
        // while "zh-TW" matches only "zh" and gets "6". No match leaves "0".
        if (n > best && lang->compare(0, n, key) == 0) {
            best = n;
            area = value;
        }
    }
    return area;
}

// ---- log -----------------------------------------------------------------------------

void WQSDKUtil::debug(const char* format, ...) {
    const WQSDKContext& sdk = WQSDKContext::shared();
    // Silent unless one of the two log switches is on; warn logs regardless of them.
    if (!sdk.debugEnv && !sdk.enableLog) return;
    va_list args;
    va_start(args, format);
    vlog("[WQSDK]\t", format, args);
    va_end(args);
}

void WQSDKUtil::warn(const char* format, ...) {
    va_list args;
    va_start(args, format);
    vlog("WQSDK: ", format, args);
    va_end(args);
}

// ---- identity and digests ------------------------------------------------------------

std::string WQSDKUtil::udid() {
    // The advertising identifier's stand-in: a random UUID kept in the preference store.
    WQPreferences& prefs = WQRuntime::get().preferences();
    // Only the length is checked; a stored value of any other size is replaced by a new
    // identifier.
    if (auto stored = prefs.getString("kWQSDKAdvertisingID"); stored && stored->size() == 36) return *stored;
    unsigned char b[16];
    if (RAND_bytes(b, sizeof b) != 1) {
        // If the system's random bytes fail, the runtime's generator fills the array, one call per
        // byte with the low 8 bits kept.
        for (auto& c : b) c = static_cast<unsigned char>(WQRuntime::get().random());
    }
    // These two lines set the version and variant bits of a random (version 4) UUID: 0xAB in b[6]
    // becomes 0x4B, and 0xFF in b[8] becomes 0xBF.
    b[6] = (b[6] & 0x0f) | 0x40;
    b[8] = (b[8] & 0x3f) | 0x80;
    // 32 hex digits, 4 hyphens and the terminating zero.
    char text[37];
    snprintf(text, sizeof text, "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", b[0],
             b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
    prefs.setString("kWQSDKAdvertisingID", text);
    return text;
}

// Answers a network kind, not a yes or no: 1 for Wi-Fi, 0 for cellular and 2 for anything else.
// Callers must compare with the kind, since unknown is non-zero too.
int WQSDKUtil::isWIFI() {
    const int kind = WQRuntime::get().networkKind();
    return kind == kWQNetworkWiFi || kind == kWQNetworkCellular ? kind : kWQNetworkUnknown;
}

std::string WQSDKUtil::MD5(const std::string& text) {
    return wqMD5Hex(text);
}
std::string WQSDKUtil::SHA1(const std::string& text) {
    return wqSHA1Hex(text);
}

// ---- cache ---------------------------------------------------------------------------

std::optional<std::string> WQSDKUtil::wqsdkCachePath(const std::optional<std::string>& name) {
    // Makes the folder when it is missing, with access for the owner only. mkdir makes one level,
    // so the caches folder must already exist. With a name, the path of that entry is returned
    // whether or not the entry exists.
    const std::string folder = WQRuntime::get().cachesFolder() + "WQSDKCache";
    struct stat st;
    if (stat(folder.c_str(), &st) != 0) {
        if (mkdir(folder.c_str(), 0700) != 0) {
            warn("cannot make the cache folder \"%s\"", folder.c_str());
            return std::nullopt;
        }
    } else if (!S_ISDIR(st.st_mode)) {
        warn("cache folder \"%s\" is not a folder", folder.c_str());
        return std::nullopt;
    }
    return name ? folder + "/" + *name : folder;
}

int64_t WQSDKUtil::cacheSizeLimit() {
    const int64_t configured = wqjson::integer(WQSDKContext::shared().config("CacheSizeLimit"));
    // The default is 20 * 1024 * 1024 bytes, and a configured value below 1 falls back to it. The
    // limit is therefore at least 1, so an empty or missing cache folder, with a total of 0, does
    // not reach it.
    return configured < 1 ? 20971520 : configured;
}

void WQSDKUtil::cleanWQSDKCache() {
    const std::string folder = WQRuntime::get().cachesFolder() + "WQSDKCache";
    long long total = 0;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name == "." || name == "..") continue;
            struct stat st;
            // Only regular files directly in the folder count. lstat does not follow links, so a
            // link's target adds nothing, and neither do the contents of subfolders.
            if (lstat((folder + "/" + name).c_str(), &st) == 0 && S_ISREG(st.st_mode)) total += st.st_size;
        }
        closedir(dir);
    }
    debug("WQSDK Cache Size : %lld KB", total / 1024);
    // Reaching the limit removes the whole cache, subfolders included, rather than just the oldest
    // entries.
    if (total >= cacheSizeLimit()) {
        ge2d::files::removeFolderTree(folder + "/");
        // Called only to make the empty folder again; a failure is logged inside.
        wqsdkCachePath();
    }
}
