#include "ads/ad/WQSDKADWqcpad.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>

#include "ads/WQSDK.h"
#include "ads/WQSDKUtil.h"
#include "ads/ad/WQSDKAD.h"
#include "ads/core/WQPng.h"
#include "ads/core/WQRuntime.h"
#include "ads/core/WQTransportPolicy.h"
#include "core/files/FileIO.h"

namespace {

std::string trimmed(const std::string& s) {
    const size_t a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos) return "";
    return s.substr(a, s.find_last_not_of(" \t\r\n") - a + 1);
}

// "/id([0-9]*)": the digits after the first "/id".
std::optional<std::string> storeIdOf(const std::string& url) {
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

bool WQSDKADWqcpad::adoptPicture(const std::string& bytes, const char* source) {
    WQCPADPicture picture;
    std::string why;
    if (!wqDecodePng(bytes, &picture.width, &picture.height, &why)) {
        WQSDKUtil::warn("cross-promotion picture from %s refused (%s)", source, why.c_str());
        return false;
    }
    picture.png = bytes;
    imageData = std::move(picture);
    return true;
}

void WQSDKADWqcpad::preloadImage() {
    if (imageData || !adconfig) return;
    const std::string img = trimmed(adconfig->img);
    if (img.empty()) return;
    const std::optional<std::string> cache = WQSDKUtil::wqsdkCachePath(adconfig->hashimg + ".png");
    if (cache) {
        std::vector<unsigned char> bytes;
        if (ge2d::files::readWholeFile(*cache, &bytes, "WQSDK", false)) {
            if (adoptPicture(std::string(bytes.begin(), bytes.end()), "the cache")) {
                if (preloadcb) preloadcb(kWQADEventInterstitialCached, name(), std::nullopt);
                return;
            }
            unlink(cache->c_str());  // a cached file that does not decode is dropped
        }
    }
    if (!wqCheckTransportPolicy(img, false, true).allowed) {
        WQSDKUtil::warn("cross-promotion picture refused: not an https URL");
        return;
    }
    WQHttpRequest http;
    http.url = img;
    std::weak_ptr<WQSDKADWqcpad> weak = shared_from_this();
    WQRuntime::get().http().send(std::move(http), [weak, cache](const WQHttpResponse& response) {
        auto self = weak.lock();
        if (!self || self->imageData) return;
        if (response.error || response.status != 200) {
            WQSDKUtil::warn("cross-promotion picture download failed (%s)",
                            response.error ? response.error->description().c_str()
                                           : ("HTTP " + std::to_string(response.status)).c_str());
            return;
        }
        if (!self->adoptPicture(response.body, "the server")) return;
        if (cache) self->writeCachedPicture(*cache);
        if (self->preloadcb) self->preloadcb(kWQADEventInterstitialCached, self->name(), std::nullopt);
    });
}

bool WQSDKADWqcpad::writeCachedPicture(const std::string& path) const {
    return imageData && ge2d::files::writeFileAtomically(path, imageData->png, "WQSDK");
}

bool WQSDKADWqcpad::couldShowAD(const WQSDKADConfig& config) {
    const uint64_t count = wqsdkad ? wqsdkad->wqcpadCount(config.hashimg) : 0;
    const uint64_t limit = adconfig ? adconfig->showlimit : 0;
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
    if (cb) {
        cb(kWQADEventShown, name(), std::nullopt);
        callback = std::move(cb);
    }
    if (ad && adconfig) ad->countWQCPAD(adconfig->hashimg);
    wqcpadView = true;
    isClicked = false;
    std::weak_ptr<WQSDKADWqcpad> weak = shared_from_this();
    presenter->present(
        *imageData,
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
