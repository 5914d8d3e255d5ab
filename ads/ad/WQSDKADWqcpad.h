#pragma once
// The SDK's own network: the cross-promotion offer, a full-screen picture that promotes
// another application. The host draws it through a presenter (picture, tap, close); a tap
// opens the promoted application's page, closing after a tap earns the reward, closing
// without one refuses it. Pictures come over https only, are capped in size, must decode
// as PNG, and are cached through a temporary file.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "ads/ad/IWQSDKAD.h"
#include "ads/ad/WQSDKADConfig.h"

struct WQCPADPicture {
    std::string png;  // a checked PNG
    int width = 0, height = 0;
};

class WQCPADPresenter {
public:
    virtual ~WQCPADPresenter() = default;
    // Shows the picture full-screen; the host calls onTap when the picture is tapped and
    // onClose when the close button is pressed.
    virtual void present(const WQCPADPicture& picture, std::function<void()> onTap,
                         std::function<void()> onClose) = 0;
    virtual void dismiss() = 0;
};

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

    // Writes the picture to the cache path through a temporary file.
    bool writeCachedPicture(const std::string& path) const;

    WQADCallback callback, preloadcb;
    WQSDKAD* wqsdkad;
    WQADConfigPtr adconfig;
    bool wqcpadView = false;  // the offer is on screen
    bool isClicked = false;
    std::optional<std::string> storeId;
    bool storeViewControllerRedy = false;  // no in-app store sheet on this system
    std::optional<WQCPADPicture> imageData;

private:
    bool adoptPicture(const std::string& bytes, const char* source);
};
