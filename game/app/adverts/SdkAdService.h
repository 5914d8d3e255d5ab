#pragma once
// The game's advert service on the ad SDK: offers, shows and refusals go to the SDK by
// placement id, and the SDK's reward outcomes (relayed by AdHost) come back to zuAgent. A
// show that fails never rewards nor refuses, so it settles the pending slot as a refusal
// does: without it a failed relive advert would leave its run waiting forever.

#include <memory>
#include <string>

#include "ads/ad/WQSDKDelegates.h"
#include "game/screens/zuAgent.h"

namespace kolva {

class SdkAdService : public AdService, public WQRewardVideoADDelegate, public WQADDelegate {
public:
    // The one service, installed as zuAgent's advert service and AdHost's reward and ad
    // delegates.
    static void install();

    bool CouldShowAd(const std::string& placement) override;
    void ShowAd(const std::string& placement) override;
    void ShowAdScene(const std::string& placement) override;
    void ReportAdRejected(const std::string& placement) override;
    void onADAwardSuccess(const std::string& name) override;
    void onADAwardFailed(const std::string& name, const WQOptionalError& error) override;
    void onShowFailed(const std::string& name, const WQOptionalError& error) override;
};

}  // namespace kolva
