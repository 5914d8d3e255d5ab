#pragma once
// The game's advert service on the ad SDK: offers, shows and refusals go to the SDK by
// placement id, and the SDK's reward outcomes (relayed by AdHost) come back to zuAgent.

#include <memory>
#include <string>

#include "ads/WQSDKDelegates.h"
#include "game/screens/zuAgent.h"

namespace kolva {

class SdkAdService : public AdService, public WQRewardVideoADDelegate {
public:
    // The one service, installed as zuAgent's advert service and AdHost's reward delegate.
    static void install();

    bool CouldShowAd(const std::string& placement) override;
    void ShowAd(const std::string& placement) override;
    void ShowAdScene(const std::string& placement) override;
    void ReportAdRejected(const std::string& placement) override;
    void onADAwardSuccess(const std::string& name) override;
    void onADAwardFailed(const std::string& name, const WQOptionalError& error) override;
};

}  // namespace kolva
