/*
 * Turns one JSON object into the typed fields of a placement record. load copies the texts, clamps
 * the numbers, works out the kind through kindOf and only then fills the two weight tables,
 * because the built-in weights depend on the kind. The tables outlive the call, so a later load
 * adds to or overwrites the weights already there, unless a forced network replaces both.
 */
#include "ads/ad/WQSDKADConfig.h"

#include <algorithm>
#include <cstdint>

#include "ads/core/WQSDKContext.h"
#include "ads/core/WQSDKUtil.h"

namespace {

std::string normalised(const WQJson& config, const char* key) {
    return wqjson::text(config, key);
}

// Weight keys arrive as "third_<network>"; Heyzap is not supported.
void storeWeights(const WQJson& source, WQJson& target) {
    if (!source.is_object()) return;
    for (const auto& [key, value] : source.items()) {
        if (key == "third_heyzap") {
            WQSDKUtil::debug("[Waring!!!] Heyzap we have not support, do not add again please!!!");
            continue;
        }
        // Cutting the six characters of "third_" from so short a key would leave an empty name, or
        // make substr throw if it has fewer than six.
        if (key.size() <= 6) {
            WQSDKUtil::warn("weight key \"%s\" names no network; skipped", key.c_str());
            continue;
        }
        target[key.substr(6)] = value;
    }
}

}  // namespace

// The sent numbers are not the enum values: "2" gives kWQADRewardedVideo, which is 5, and "4"
// gives kWQADInterstitial, which is 3. Any other text, the empty one included, stays unclassified.
int32_t WQSDKADConfig::kindOf(const std::string& adType, const std::string& cpadnetwork) {
    if (adType == "1")
        return cpadnetwork == "heyzap_cp" ? kWQADNetworkCrossPromotion : kWQADOwnCrossPromotion;
    if (adType == "2") return kWQADRewardedVideo;
    if (adType == "3") return kWQADVideo;
    if (adType == "4") return kWQADInterstitial;
    return kWQADUnclassified;
}

int64_t WQSDKADConfig::weightOf(const WQJson& weight) {
    return std::clamp<int64_t>(wqjson::integer(weight), 0, 1000000);
}

void WQSDKADConfig::load(const WQJson& config) {
    std::string* texts[] = {&id,      &name,        &starttime,  &endtime,     &url,          &img,    &info,
                            &addtime, &platform,    &appid,      &toappid,     &scene,        &status, &ab,
                            &adType,  &cpadnetwork, &scene_name, &status_name, &platform_name};
    const char* keys[] = {"id",          "name",       "starttime",   "endtime",      "url",
                          "img",         "info",       "addtime",     "platform",     "appid",
                          "toappid",     "scene",      "status",      "ab",           "type",
                          "cpadnetwork", "scene_name", "status_name", "platform_name"};
    // The two arrays are paired by position, so a field added to one needs its key at the same
    // place in the other; the sent "type" goes to adType, not to the numeric type.
    for (size_t i = 0; i < sizeof keys / sizeof keys[0]; ++i) *texts[i] = normalised(config, keys[i]);
    area = wqjson::member(config, "area");
    hashimg = img.empty() ? "__null__" : WQSDKUtil::MD5(img);
    isab = int32_t(std::clamp<int64_t>(wqjson::integer(config, "isab"), INT32_MIN, INT32_MAX));
    backfill = int32_t(std::clamp<int64_t>(wqjson::integer(config, "backfill"), INT32_MIN, INT32_MAX));
    env = int32_t(std::clamp<int64_t>(wqjson::integer(config, "env"), INT32_MIN, INT32_MAX));
    // A negative count becomes 0; cast directly, -1 would turn into the largest uint64_t.
    showtimes = uint64_t(std::max<int64_t>(0, wqjson::integer(config, "showtimes")));
    showlimit = uint64_t(std::max<int64_t>(0, wqjson::integer(config, "showlimit")));
    type = kindOf(adType, cpadnetwork);

    const std::string forced = wqjson::text(WQSDKContext::shared().config("debugForceADSDK"));
    // The early return keeps the sent weights and the defaults from being added beside the forced
    // network.
    if (!forced.empty()) {
        WQSDKUtil::debug("[Waring] You enable debugForceADSDK and force use %s to show AD.", forced.c_str());
        adcontent = WQJson{{forced, "100"}};
        adcontent_nowifi = WQJson{{forced, "100"}};
        return;
    }
    if (!adcontent.is_object()) adcontent = WQJson::object();
    storeWeights(wqjson::member(config, "adcontent"), adcontent);
    if ((type == kWQADVideo || type == kWQADRewardedVideo) && adcontent.empty())
        adcontent = WQJson{{"unityads", "40"}, {"vungle", "40"}, {"adcolony", "20"}};
    if (!adcontent_nowifi.is_object()) adcontent_nowifi = WQJson::object();
    storeWeights(wqjson::member(config, "adcontent_nowifi"), adcontent_nowifi);
    if (type == kWQADNetworkCrossPromotion && adcontent.empty()) adcontent = WQJson{{"chartboost", "100"}};
}
