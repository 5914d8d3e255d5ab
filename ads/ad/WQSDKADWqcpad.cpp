/*
 * Fetches a promotion picture, shows it and reports how the user left it. preload() keeps the
 * config and starts the fetch, whose answer fills imageData; couldShowAD() needs that and a show
 * count below the limit. show() hands the picture to the presenter, whose tap and close callbacks
 * lead to onClick() and onClose(). These report through the callback kept by show(), so an offer
 * that is tapped and then closed sends shown, clicked, rewarded and closed, in that order.
 */
#include "ads/ad/WQSDKADWqcpad.h"

#include <cctype>

#include "ads/ad/WQSDKAD.h"
#include "ads/core/WQRuntime.h"
#include "ads/core/WQSDKContext.h"
#include "ads/core/WQSDKUtil.h"

namespace {

std::string trimmed(const std::string& s) {
    const size_t a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos) return "";
    return s.substr(a, s.find_last_not_of(" \t\r\n") - a + 1);
}

// "/id([0-9]*)": the digits after the first "/id".
std::optional<std::string> storeIdOf(const std::string& url) {
    // "/app/id123?x" gives "123" and "/idx" gives an empty string, which still counts as a value;
    // without "/id" there is none.
    const size_t at = url.find("/id");
    if (at == std::string::npos) return std::nullopt;
    size_t end = at + 3;
    while (end < url.size() && std::isdigit(static_cast<unsigned char>(url[end]))) ++end;
    return url.substr(at + 3, end - at - 3);
}

}  // namespace

WQSDKADWqcpad::WQSDKADWqcpad(WQSDKAD* ad) : wqsdkad(ad) {}

void WQSDKADWqcpad::preload(WQSDKAD* ad, const WQADConfigPtr& config, WQADCallback cb) {
    wqsdkad = ad;
    adconfig = config;
    preloadcb = std::move(cb);
    if (auto id = storeIdOf(config->url)) storeId = id;
    preloadStoreViewController();
    preloadImage();
}

void WQSDKADWqcpad::preloadStoreViewController() {
    // No in-app store sheet here: a tap opens the store URL instead.
    storeViewControllerRedy = false;
}

std::string WQSDKADWqcpad::pictureName() const {
    return adconfig ? adconfig->hashimg + ".png" : std::string();
}

void WQSDKADWqcpad::preloadImage() {
    if (imageData || !adconfig) return;
    const std::string img = trimmed(adconfig->img);
    if (img.empty()) return;
    // The weak pointer lets the adapter go away while the fetch runs. shared_from_this() needs a
    // shared_ptr to own the adapter by now.
    std::weak_ptr<WQSDKADWqcpad> weak = shared_from_this();
    WQRuntime::get().object<WQPictureCache>().fetch(
        pictureName(), img, [weak](const std::optional<WQCPADPictureInfo>& info) {
            auto self = weak.lock();
            // When two fetches overlap, the first picture stays and the cached event is not sent
            // again for the second.
            if (!self || !info || self->imageData) return;
            self->imageData = info;
            if (self->preloadcb) self->preloadcb(kWQADEventInterstitialCached, self->name(), std::nullopt);
        });
}

bool WQSDKADWqcpad::couldShowAD(const WQSDKADConfig& config) {
    const uint64_t count = wqsdkad ? wqsdkad->wqcpadCount(config.hashimg) : 0;
    const uint64_t limit = adconfig ? adconfig->showlimit : 0;
    // With a limit of 3, counts 0 to 2 pass and 3 is refused.
    if (count > limit - 1) return false;  // unsigned: a limit of 0 never refuses
    return imageData.has_value();
}

void WQSDKADWqcpad::show(WQSDKAD* ad, const WQADConfigPtr& config, WQADCallback cb) {
    if (!couldShowAD(*config)) {
        if (cb) cb(kWQADEventFailed, name(), std::nullopt);
        return;
    }
    std::shared_ptr<WQCPADPresenter> presenter = WQRuntime::get().cpadPresenter();
    if (!presenter) {
        if (cb) cb(kWQADEventFailed, name(), WQError{"no cross-promotion presenter", 500});
        return;
    }
    // The picture comes from the cache only now; one that left it meanwhile cannot show.
    const std::optional<WQCPADPicture> picture =
        WQRuntime::get().object<WQPictureCache>().picture(pictureName());
    if (!picture) {
        // Without this reset couldShowAD() would go on accepting, and preloadImage() would return
        // early instead of fetching the picture again.
        imageData.reset();
        if (cb) cb(kWQADEventFailed, name(), std::nullopt);
        return;
    }
    if (cb) {
        cb(kWQADEventShown, name(), std::nullopt);
        callback = std::move(cb);
    }
    if (ad && adconfig) ad->countWQCPAD(adconfig->hashimg);
    // Set before present(), because both callbacks below ignore calls while it is false. Clearing
    // isClicked keeps a tap on an earlier offer from earning this one's reward.
    wqcpadView = true;
    isClicked = false;
    std::weak_ptr<WQSDKADWqcpad> weak = shared_from_this();
    presenter->present(
        *picture,
        [weak] {
            if (auto self = weak.lock(); self && self->wqcpadView) {
                self->isClicked = true;
                self->onClick();
            }
        },
        [weak] {
            if (auto self = weak.lock(); self && self->wqcpadView) self->onClose(self->isClicked);
        });
}

void WQSDKADWqcpad::onClick() {
    if (callback) callback(kWQADEventClicked, adconfig ? adconfig->scene : "", std::nullopt);
    if (adconfig) WQRuntime::get().openURL(adconfig->url);
}

void WQSDKADWqcpad::onClose(bool tapped) {
    if (callback) {
        // The reward is decided by the tap alone, and its event goes out before close() sends the
        // closed one.
        if (tapped)
            callback(kWQADEventRewarded, name(), std::nullopt);
        else
            callback(kWQADEventRewardRefused, name(), WQError{"user close ad", 500});
    }
    close();
}

void WQSDKADWqcpad::close() {
    if (callback) callback(kWQADEventClosed, name(), std::nullopt);
    storeViewControllerRedy = false;
    preloadStoreViewController();
    if (auto presenter = WQRuntime::get().cpadPresenter()) presenter->dismiss();
    wqcpadView = false;
}
