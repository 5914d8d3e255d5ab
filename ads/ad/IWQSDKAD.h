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

// The events of the callbacks, with the codes the networks' glue uses: two of preloading,
// the rest of a show.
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

using WQADCallback =
    std::function<void(WQADEvent event, const std::string& name, const WQOptionalError& error)>;

// The host delegate method a show event stands for, as the log names it; null for the
// preload events.
const char* wqShowEventName(WQADEvent event);
// True for the events the host's advert delegate hears (the rewards go to the reward one).
bool wqIsAdDelegateEvent(WQADEvent event);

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
