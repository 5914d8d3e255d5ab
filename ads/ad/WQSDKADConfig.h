#pragma once
// WQSDKADConfig: the advert configuration of one placement ("scene"): whether adverts are
// on, which kind it shows, the weights of the networks that may serve it, and the
// display data of a cross-promotion offer.

#include <cstdint>
#include <string>

#include "ads/core/WQJson.h"

// Kinds of a record (`type`).
enum WQADKind : int32_t {
    kWQADUnclassified = 0,
    kWQADOwnCrossPromotion = 1,
    kWQADNetworkCrossPromotion = 2,
    kWQADInterstitial = 3,
    kWQADVideo = 4,
    kWQADRewardedVideo = 5,
};

class WQSDKADConfig {
public:
    // Fills the record from one configuration object; may be called again with a newer one.
    void load(const WQJson& config);

    int32_t type = kWQADUnclassified;
    int32_t isab = 0;
    int32_t backfill = 0;
    int32_t env = 0;
    std::string id, name, starttime, endtime, url, img, hashimg, info, addtime, platform, appid, toappid,
        scene, status, ab, adType, cpadnetwork, scene_name, status_name, platform_name;
    WQJson adcontent = WQJson::object();  // network -> weight (text or number)
    WQJson adcontent_nowifi;              // null until the first load
    WQJson area;
    uint64_t showtimes = 0, showlimit = 0;

    // Kind from the sent type and network (the table of kinds).
    static int32_t kindOf(const std::string& adType, const std::string& cpadnetwork);
    // A weight's integer value, clamped to 0..1,000,000 (a server number can be anything).
    static int64_t weightOf(const WQJson& weight);
};
