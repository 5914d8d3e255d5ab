#pragma once
// IWQSDKAD: one ad network as the ad layer drives it. Event codes reach the layer through
// two callbacks (preload and show) as (code, network name, error).

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "ads/core/WQError.h"

class WQSDKAD;
class WQSDKADConfig;

using WQADConfigPtr = std::shared_ptr<WQSDKADConfig>;
using WQADCallback = std::function<void(int32_t code, const std::string& name, const WQOptionalError& error)>;

// Event codes of the callbacks.
enum WQADEvent : int32_t {
    kWQADEventInterstitialCached = 2,
    kWQADEventVideoCached = 3,
    kWQADEventShown = 4,
    kWQADEventFailed = 5,
    kWQADEventCompleted = 6,
    kWQADEventClicked = 7,
    kWQADEventClosed = 8,
    kWQADEventRewarded = 9,
    kWQADEventRewardRefused = 10,
};

class IWQSDKAD {
public:
    virtual ~IWQSDKAD() = default;
    virtual bool couldShowAD(const WQSDKADConfig& config) = 0;
    virtual std::string name() const = 0;
    void preload(WQSDKAD* ad, const WQADConfigPtr& config) { preload(ad, config, nullptr); }
    virtual void preload(WQSDKAD* ad, const WQADConfigPtr& config, WQADCallback callback) = 0;
    virtual void show(WQSDKAD* ad, const WQADConfigPtr& config, WQADCallback callback) = 0;
    virtual std::string platformId() const = 0;
};
