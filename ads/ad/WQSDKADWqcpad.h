#pragma once
// The SDK's own network: the cross-promotion offer, a full-screen picture that promotes
// another application. The host draws it through a presenter (picture, tap, close); a tap
// opens the promoted application's page, closing after a tap earns the reward, closing
// without one refuses it. Pictures come over https only, are capped in size, must decode
// as PNG, and live in the SDK's bounded picture cache (WQPictureCache); the adapter keeps
// only the facts of its picture.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "ads/ad/IWQSDKAD.h"
#include "ads/ad/WQPictureCache.h"
#include "ads/ad/WQSDKADConfig.h"
#include "ads/core/WQCPADPresenter.h"

class WQSDKADWqcpad : public IWQSDKAD, public std::enable_shared_from_this<WQSDKADWqcpad> {
public:
    explicit WQSDKADWqcpad(WQSDKAD* ad);

    std::string name() const override { return "wqcpad"; }
    std::string platformId() const override { return "0"; }
    void preload(WQSDKAD* ad, const WQADConfigPtr& config, WQADCallback cb) override;
    bool couldShowAD(const WQSDKADConfig& config) override;
    void show(WQSDKAD* ad, const WQADConfigPtr& config, WQADCallback cb) override;

    // Offer view events.
    void onClick();
    void onClose(bool tapped);
    void close();
    void preloadImage();
    void preloadStoreViewController();

    // The name of the picture in the cache ("<hash>.png").
    std::string pictureName() const;

    WQADCallback callback, preloadcb;
    WQSDKAD* wqsdkad;
    WQADConfigPtr adconfig;
    bool wqcpadView = false;  // the offer is on screen
    bool isClicked = false;
    std::optional<std::string> storeId;
    bool storeViewControllerRedy = false;        // no in-app store sheet on this system
    std::optional<WQCPADPictureInfo> imageData;  // the picture is in the cache
};
