/*
 * Passes the game's advert calls straight to the ad SDK and turns the SDK's outcome callbacks,
 * whatever placement or error they carry, into one of two zuAgent calls.
 */
#include "game/app/adverts/SdkAdService.h"

#include "ads/WQSDK.h"
#include "game/app/adverts/AdHost.h"
#include "game/screens/ShellServices.h"

namespace kolva {

void SdkAdService::install() {
    // Made on the first call and kept until the program exits, so the raw pointer given to
    // ShellServices stays valid; a repeated call installs the same object again.
    static std::shared_ptr<SdkAdService> service = std::make_shared<SdkAdService>();
    ShellServices::Get().ads = service.get();
    AdHost::setRewardDelegate(service);
    AdHost::setAdDelegate(service);
}

bool SdkAdService::CouldShowAd(const std::string& placement) {
    return WQSDK::couldShowAd(placement);
}

void SdkAdService::ShowAd(const std::string& placement) {
    WQSDK::showAd(placement);
}

void SdkAdService::ShowAdScene(const std::string& placement) {
    WQSDK::showAdScene(placement);
}

void SdkAdService::ReportAdRejected(const std::string& placement) {
    WQSDK::reportAdRejected(placement);
}

void SdkAdService::onADAwardSuccess(const std::string&) {
    zuAgent::OnAdAwardSuccess();
}

void SdkAdService::onADAwardFailed(const std::string&, const WQOptionalError&) {
    zuAgent::OnAdAwardFailed();
}

void SdkAdService::onShowFailed(const std::string&, const WQOptionalError&) {
    zuAgent::OnAdAwardFailed();
}

}  // namespace kolva
