/*
 * Lets the ad layer drive seven advert networks through one interface. wqMakeNetworkAdapter picks
 * an adapter by name and runs its init, which hands the network's identifiers to a backend made in
 * start; preload and show then keep the callback they are given and may name a slot for the
 * backend to load or show. Backend events come back through onNetworkEvent, where each adapter
 * turns them into WQADEvent values: those about loading go to preloadcb, those about a show to
 * callback. Both callbacks stay stored after use, so a later event reaches the one stored last.
 */
#include "ads/ad/WQSDKADNetworks.h"

#include "ads/ad/WQSDKAD.h"
#include "ads/core/WQRuntime.h"
#include "ads/core/WQSDKContext.h"
#include "ads/core/WQSDKUtil.h"

// ---- shared adapter work -------------------------------------------------------------

WQSDKADNetwork::WQSDKADNetwork(WQSDKAD* ad, std::string name, std::string platformId)
    : _ad(ad), _name(std::move(name)), _platformId(std::move(platformId)) {}

// Makes the backend and wires its events to this adapter. The adapter must already be owned by a
// shared_ptr, since shared_from_this throws otherwise; that is why init calls this and the
// constructors do not.
void WQSDKADNetwork::start(std::initializer_list<const char*> identifierKeys) {
    _backend = WQRuntime::get().backends().make(_name);
    // A missing backend is not treated as an error: _backend stays null, after which loadSlot does
    // nothing and showSlot returns false.
    if (!_backend) {
        WQSDKUtil::debug("%s: no network on this system, adapter stays inert", _name.c_str());
        return;
    }
    WQJson identifiers = WQJson::object();
    // Without an ad layer each identifier is sent as null, so the backend still gets every key.
    for (const char* key : identifierKeys) identifiers[key] = _ad ? _ad->getFromLVPROMO(key) : WQJson();
    std::weak_ptr<WQSDKADNetwork> weak = shared_from_this();
    // Network events may come from any thread: they are handled on the SDK's.
    _backend->start(identifiers, [weak](const std::string& event, const WQJson& details) {
        // Tested first, so that a late event is dropped when the runtime no longer exists.
        if (!WQRuntime::exists()) return;
        // The event and its details are captured by value because the task may run after this
        // handler has returned. The weak pointer does not keep the adapter alive, so an event for
        // a destroyed adapter is dropped.
        WQRuntime::get().executor().post([weak, event, details] {
            if (auto self = weak.lock()) self->onNetworkEvent(event, details);
        });
    });
}

void WQSDKADNetwork::emitShow(WQADEvent event, const WQOptionalError& error) {
    if (callback) callback(event, _name, error);
}

void WQSDKADNetwork::emitPreload(WQADEvent event) {
    if (preloadcb) preloadcb(event, _name, std::nullopt);
}

// False means there is no backend or the backend answered false. No event is emitted here, so a
// caller that wants the failure reported has to emit it.
bool WQSDKADNetwork::showSlot(const std::string& slot, const WQJson& options) {
    return _backend && _backend->show(slot, options);
}

void WQSDKADNetwork::loadSlot(const std::string& slot) {
    if (_backend) _backend->load(slot);
}

void WQSDKADNetwork::logEvent(const std::string& event, const WQJson& details) const {
    WQSDKUtil::debug("%s: %s %s", _name.c_str(), event.c_str(), wqjson::compact(details).c_str());
}

// Domain and code fall back separately: details with code 7 and no domain, passed "nativex show
// failed" and 500, give that text with code 7.
WQError WQSDKADNetwork::errorFrom(const WQJson& details, const char* fallbackDomain, int fallbackCode) {
    const std::string domain = wqjson::text(details, "domain");
    const WQJson& code = wqjson::member(details, "code");
    return {domain.empty() ? fallbackDomain : domain,
            wqjson::isScalar(code) ? int(wqjson::integer(code)) : fallbackCode};
}

namespace {
bool isVideoKind(int32_t type) {
    return type == kWQADVideo || type == kWQADRewardedVideo;
}
}  // namespace

// ---- Chance --------------------------------------------------------------------------

WQSDKADChance::WQSDKADChance(WQSDKAD* ad) : WQSDKADNetwork(ad, "chance", "8") {}

void WQSDKADChance::init() {
    start({"ChancePublisherId"});
}

// A null callback leaves the stored one in place. Later calls can still replace the callback, but
// the slot is loaded only once per adapter.
void WQSDKADChance::preload(WQSDKAD*, const WQADConfigPtr&, WQADCallback cb) {
    if (cb) preloadcb = std::move(cb);
    if (hasPreloaded) return;
    WQSDKUtil::debug("chance: load video (download on Wi-Fi only: %s)",
                     WQSDKUtil::isWIFI() == 0 ? "yes" : "no");
    loadSlot("video");
    hasPreloaded = true;
}

// The answer is the flag kept by the videoReady and videoRequestFailed events, whatever the kind;
// the backend is asked for the log only.
bool WQSDKADChance::couldShowAD(const WQSDKADConfig& config) {
    if (config.type == kWQADRewardedVideo) WQSDKUtil::debug("chance: video available: %d", ready("video"));
    return couldShow;
}

void WQSDKADChance::show(WQSDKAD*, const WQADConfigPtr&, WQADCallback cb) {
    // Both flags belong to one show, so they are cleared before the backend can send events for
    // the new one.
    couldReward = false;
    hasCalledClose = false;
    if (cb) callback = std::move(cb);
    showSlot("video");
}

void WQSDKADChance::onNetworkEvent(const std::string& event, const WQJson& details) {
    logEvent(event, details);
    if (event == "videoReady") {
        couldShow = true;
        emitPreload(kWQADEventVideoCached);
    } else if (event == "videoRequestFailed") {
        couldShow = false;
    } else if (event == "showSucceeded") {
        emitShow(kWQADEventShown);
    } else if (event == "playingCancelled") {
        emitShow(kWQADEventFailed, WQError{"user cancel", 400});
    } else if (event == "showFailed") {
        emitShow(kWQADEventFailed, errorFrom(details, "chance show failed", 500));
    } else if (event == "playbackFinished") {
        // This sets the flag either way, so an unfinished playback also takes back a reward earned
        // earlier in the same show.
        couldReward = wqjson::member(details, "finished") == true;
        if (couldReward) emitShow(kWQADEventCompleted);
    } else if (event == "downloadClicked") {
        // A click on the download earns the reward too: playbackFinished with finished false, then
        // downloadClicked, then closeClicked gives Clicked, Rewarded, Closed.
        couldReward = true;
        emitShow(kWQADEventClicked);
    } else if (event == "closeClicked" || event == "playingExited") {
        // Whichever of the two closing events comes first settles the reward; a second one is
        // ignored until the next show clears the flag, so the host hears one outcome and one
        // Closed.
        if (hasCalledClose) return;
        hasCalledClose = true;
        if (couldReward)
            emitShow(kWQADEventRewarded);
        else
            emitShow(kWQADEventRewardRefused, WQError{"not finish", 404});
        couldReward = false;
        emitShow(kWQADEventClosed);
    }
}

// ---- Chartboost ----------------------------------------------------------------------

WQSDKADChartboost::WQSDKADChartboost(WQSDKAD* ad) : WQSDKADNetwork(ad, "chartboost", "3") {}

void WQSDKADChartboost::init() {
    start({"ChartboostAppId", "ChartboostAppSignature"});
}

void WQSDKADChartboost::fetch() {
    loadSlot("interstitial");
    loadSlot("rewarded");
}

// Each call replaces the callback, even with an empty one, but only the first call fetches. After
// that both slots are loaded again whenever an interstitial is displayed.
void WQSDKADChartboost::preload(WQSDKAD*, const WQADConfigPtr&, WQADCallback cb) {
    preloadcb = std::move(cb);
    if (hasPreload) return;
    hasPreload = true;
    fetch();
}

// Interstitial and rewarded video are the two kinds with a slot here; show splits the kinds the
// same way and reports a failure for the rest.
bool WQSDKADChartboost::couldShowAD(const WQSDKADConfig& config) {
    if (config.type == kWQADInterstitial) return ready("interstitial");
    if (config.type == kWQADRewardedVideo) return ready("rewarded");
    return false;
}

void WQSDKADChartboost::show(WQSDKAD*, const WQADConfigPtr& config, WQADCallback cb) {
    // Stored before the kind is checked, so that the failure for an unsupported kind reaches the
    // caller of this show.
    callback = std::move(cb);
    if (config->type == kWQADInterstitial) {
        showSlot("interstitial");
    } else if (config->type == kWQADRewardedVideo) {
        // Cleared for each rewarded show; otherwise the completion of an earlier one would hide a
        // refusal in this one.
        hasComplete = false;
        showSlot("rewarded");
    } else {
        WQSDKUtil::debug("chartboost cannot show kind %d", config->type);
        emitShow(kWQADEventFailed, WQError{"I am Chartboost, I could play award ad or 3rdPop ad.", 500});
    }
}

// Gives text for the log only. Codes without a case, such as 9 or 12, get the default text.
const char* WQSDKADChartboost::formatCBLoadError(int64_t code) {
    switch (code) {
        case 0:
            return "Unknown internal error";
        case 1:
            return "Network is currently unavailable.";
        case 2:
            return "Too many requests are pending for that location. ";
        case 3:
            return "Interstitial loaded with wrong orientation.";
        case 4:
            return "Interstitial disabled, first session.";
        case 5:
            return "Network request failed. ";
        case 6:
            return "No ad received.";
        case 7:
            return "Session not started.";
        case 8:
            return "There is an impression already visible.";
        case 10:
            return "User manually cancelled the impression.";
        case 11:
            return "No location detected.";
        case 16:
            return "Error downloading asset.";
        case 21:
            return "Video Prefetching is not finished";
        default:
            return "unknow";
    }
}

void WQSDKADChartboost::onNetworkEvent(const std::string& event, const WQJson& details) {
    logEvent(event, details);
    if (event == "interstitialDisplayed") {
        emitShow(kWQADEventShown);
        fetch();
    } else if (event == "interstitialCached") {
        emitPreload(kWQADEventInterstitialCached);
    } else if (event == "rewardedDisplayed") {
        emitShow(kWQADEventShown);
    } else if (event == "rewardedCached") {
        emitPreload(kWQADEventVideoCached);
    } else if (event == "interstitialClicked" || event == "rewardedClicked") {
        emitShow(kWQADEventClicked);
    } else if (event == "interstitialClosed" || event == "rewardedClosed") {
        emitShow(kWQADEventClosed);
    } else if (event == "rewardedCompleted") {
        // The reward is paid on completion, without waiting for the close. rewardedDismissed reads
        // this flag and reports a refusal only if no completion came before it.
        hasComplete = true;
        emitShow(kWQADEventCompleted);
        emitShow(kWQADEventRewarded);
    } else if (event == "rewardedDismissed") {
        if (!hasComplete) emitShow(kWQADEventRewardRefused);
    } else if (event == "loadFailed") {
        // A failed load is only logged; neither callback hears of it.
        WQSDKUtil::debug("chartboost load failed: %s", formatCBLoadError(wqjson::integer(details, "code")));
    }
}

// ---- Vungle --------------------------------------------------------------------------

WQSDKADVungle::WQSDKADVungle(WQSDKAD* ad) : WQSDKADNetwork(ad, "vungle", "2") {}

void WQSDKADVungle::init() {
    start({"VungleAppId"});
}

// No slot is requested here: the adapter waits for playabilityChanged to tell that a video can be
// played.
void WQSDKADVungle::preload(WQSDKAD*, const WQADConfigPtr&, WQADCallback cb) {
    preloadcb = std::move(cb);
}

bool WQSDKADVungle::couldShowAD(const WQSDKADConfig& config) {
    return isVideoKind(config.type) && ready("video");
}

// The callback is stored only once the kind fits and a video is ready. Refusals before that go
// straight to cb, so they do not displace the callback of a show that is still running.
void WQSDKADVungle::show(WQSDKAD*, const WQADConfigPtr& config, WQADCallback cb) {
    if (!isVideoKind(config->type)) {
        WQSDKUtil::debug("vungle cannot show kind %d", config->type);
        if (cb) cb(kWQADEventFailed, name(), WQError{"I am Vungle, I could to play video ad.", 500});
        return;
    }
    if (!ready("video")) {
        if (cb) cb(kWQADEventFailed, name(), WQError{"isAdPlayable is NO", -1});
        return;
    }
    callback = std::move(cb);
    if (!showSlot("video")) emitShow(kWQADEventFailed, WQError{"vungle play failed", 500});
}

void WQSDKADVungle::onNetworkEvent(const std::string& event, const WQJson& details) {
    logEvent(event, details);
    if (event == "willShow") {
        emitShow(kWQADEventShown);
    } else if (event == "willClose") {
        // The outcome is reported only if completedView was sent: true gives Completed, Rewarded,
        // Closed; any other value gives RewardRefused, Closed; without the key there is no outcome
        // before Closed.
        if (wqjson::has(details, "completedView")) {
            if (details["completedView"] == true) {
                emitShow(kWQADEventCompleted);
                emitShow(kWQADEventRewarded);
            } else {
                emitShow(kWQADEventRewardRefused);
            }
        }
        // The presence of the key alone counts as a click; its value is not read. Closed comes
        // last, after the outcome and the click.
        if (wqjson::has(details, "didDownlaod")) emitShow(kWQADEventClicked);
        emitShow(kWQADEventClosed);
    } else if (event == "playabilityChanged") {
        if (wqjson::member(details, "playable") == true) emitPreload(kWQADEventVideoCached);
    }
}

// ---- AdColony ------------------------------------------------------------------------

WQSDKADAdcolony::WQSDKADAdcolony(WQSDKAD* ad) : WQSDKADNetwork(ad, "adcolony", "4") {}

void WQSDKADAdcolony::init() {
    // The zone ids are kept before the start, because availabilityChanged is matched against them
    // to find the flag it concerns.
    interstitialZoneId = wqjson::text(_ad ? _ad->getFromLVPROMO("AdcolonyInterstitialZoneId") : WQJson());
    incentivizedZoneId = wqjson::text(_ad ? _ad->getFromLVPROMO("AdcolonyIncentivizedZoneId") : WQJson());
    start({"AdcolonyAppId", "AdcolonyInterstitialZoneId", "AdcolonyIncentivizedZoneId"});
}

void WQSDKADAdcolony::preload(WQSDKAD*, const WQADConfigPtr&, WQADCallback cb) {
    preloadcb = std::move(cb);
}

bool WQSDKADAdcolony::couldShowAD(const WQSDKADConfig& config) {
    // The range relies on the order of WQADKind: it takes in 2 to 4, so network cross-promotion,
    // interstitial and video share the interstitial zone, while rewarded video, 5, has its own.
    if (config.type >= kWQADNetworkCrossPromotion && config.type <= kWQADVideo) return interstitialCouldShow;
    if (config.type == kWQADRewardedVideo) return incentivizedCouldShow;
    return false;
}

void WQSDKADAdcolony::show(WQSDKAD*, const WQADConfigPtr& config, WQADCallback cb) {
    callback = std::move(cb);
    if (config->type >= kWQADNetworkCrossPromotion && config->type <= kWQADVideo) {
        showSlot(wqjson::text(_ad ? _ad->getFromLVPROMO("AdcolonyInterstitialZoneId") : WQJson()));
    } else if (config->type == kWQADRewardedVideo) {
        showSlot(wqjson::text(_ad ? _ad->getFromLVPROMO("AdcolonyIncentivizedZoneId") : WQJson()));
    } else {
        WQSDKUtil::debug("adcolony cannot show kind %d", config->type);
        emitShow(kWQADEventFailed, WQError{"I am adcolony, I could to play vedio ad.", 500});
    }
}

void WQSDKADAdcolony::onNetworkEvent(const std::string& event, const WQJson& details) {
    logEvent(event, details);
    if (event == "started") {
        emitShow(kWQADEventShown);
    } else if (event == "attemptFinished") {
        // Completed here tells that the advert was shown, not that a reward is due; that is
        // settled by the separate reward event.
        if (wqjson::member(details, "shown") == true)
            emitShow(kWQADEventCompleted);
        else
            emitShow(kWQADEventFailed);
    } else if (event == "finished") {
        emitShow(kWQADEventClosed);
    } else if (event == "availabilityChanged") {
        const std::string zone = wqjson::text(details, "zone");
        const bool available = wqjson::member(details, "available") == true;
        // The zone decides which flag changes and which cached event is sent; a zone that matches
        // neither id is ignored. Losing availability lowers the flag without sending an event. If
        // both ids were equal, only the rewarded flag would move.
        if (zone == incentivizedZoneId) {
            incentivizedCouldShow = available;
            if (available) emitPreload(kWQADEventVideoCached);
        } else if (zone == interstitialZoneId) {
            interstitialCouldShow = available;
            if (available) emitPreload(kWQADEventInterstitialCached);
        }
    } else if (event == "reward") {
        if (wqjson::member(details, "success") == true)
            emitShow(kWQADEventRewarded);
        else
            emitShow(kWQADEventRewardRefused);
    }
}

// ---- AppLovin ------------------------------------------------------------------------

WQSDKADApplovin::WQSDKADApplovin(WQSDKAD* ad) : WQSDKADNetwork(ad, "applovin", "6") {}

void WQSDKADApplovin::init() {
    start({"ApplovinSDKKey"});
}

void WQSDKADApplovin::preload(WQSDKAD*, const WQADConfigPtr&, WQADCallback cb) {
    preloadcb = std::move(cb);
    loadSlot("incentivized");
}

bool WQSDKADApplovin::couldShowAD(const WQSDKADConfig& config) {
    if (config.type == kWQADRewardedVideo) return ready("incentivized");
    if (config.type == kWQADVideo) return ready("interstitial");
    return false;
}

void WQSDKADApplovin::show(WQSDKAD*, const WQADConfigPtr& config, WQADCallback cb) {
    callback = std::move(cb);
    // Uses the same kinds as couldShowAD. A null slot marks a kind that has none, and it must be
    // ruled out before ready is asked. The callback is already stored, so both failures below
    // reach this caller.
    const char* slot = config->type == kWQADVideo           ? "interstitial"
                       : config->type == kWQADRewardedVideo ? "incentivized"
                                                            : nullptr;
    if (!slot) {
        emitShow(kWQADEventFailed, WQError{"applovin unknow ad type", 500});
    } else if (!ready(slot)) {
        emitShow(kWQADEventFailed, WQError{"applovin not ready", 500});
    } else {
        showSlot(slot);
    }
}

void WQSDKADApplovin::onNetworkEvent(const std::string& event, const WQJson& details) {
    logEvent(event, details);
    if (event == "loaded") {
        // A load that carries no video is not announced to the preload callback.
        if (wqjson::member(details, "video") == true) emitPreload(kWQADEventVideoCached);
    } else if (event == "displayed") {
        emitShow(kWQADEventShown);
    } else if (event == "hidden") {
        // The next rewarded advert is requested before Closed is emitted, so the request is
        // already made when the callback runs.
        loadSlot("incentivized");
        emitShow(kWQADEventClosed);
    } else if (event == "clicked") {
        emitShow(kWQADEventClicked);
    } else if (event == "playbackEnded") {
        emitShow(kWQADEventCompleted);
    } else if (event == "rewardValidated") {
        emitShow(kWQADEventRewarded);
    } else if (event == "rewardQuotaExceeded") {
        // This and the three events below all refuse the reward with code 500; only the error text
        // tells the reasons apart.
        emitShow(kWQADEventRewardRefused,
                 WQError{"applovin user has earned the maximum reward allowed", 500});
    } else if (event == "rewardRejected") {
        emitShow(kWQADEventRewardRefused, WQError{"applovin server has rejected a reward request", 500});
    } else if (event == "rewardValidationFailed") {
        emitShow(kWQADEventRewardRefused,
                 WQError{"applovin rewardValidationRequestForAd didFailWithError : " +
                             std::to_string(wqjson::integer(details, "code")),
                         500});
    } else if (event == "userDeclined") {
        emitShow(
            kWQADEventRewardRefused,
            WQError{"applovin user chooses \u201cNo\u201d when presented with the pre-video modal asking ",
                    500});
    }
}

// ---- NativeX -------------------------------------------------------------------------

WQSDKADNativex::WQSDKADNativex(WQSDKAD* ad) : WQSDKADNetwork(ad, "nativex", "9") {}

void WQSDKADNativex::init() {
    placementName = wqjson::text(_ad ? _ad->getFromLVPROMO("NativeXPlacementName") : WQJson());
    // The fallback keeps the slot name from being empty; loading, the ready check and showing all
    // use this one name.
    if (placementName.empty()) placementName = "adscene";
    start({"NativeXAPPID", "NativeXPlacementName"});
}

// Asks for the slot at every call, with no once-only flag; a null callback keeps the stored one.
void WQSDKADNativex::preload(WQSDKAD*, const WQADConfigPtr&, WQADCallback cb) {
    if (cb) preloadcb = std::move(cb);
    loadSlot(placementName);
}

// The kind is not looked at, because a single placement serves them all.
bool WQSDKADNativex::couldShowAD(const WQSDKADConfig&) {
    return ready(placementName);
}

void WQSDKADNativex::show(WQSDKAD*, const WQADConfigPtr&, WQADCallback cb) {
    if (cb) callback = std::move(cb);
    // Cleared so that a conversion in an earlier show cannot suppress the refusal of this one.
    converted = false;
    showSlot(placementName);
}

void WQSDKADNativex::onNetworkEvent(const std::string& event, const WQJson& details) {
    logEvent(event, details);
    if (event == "fetched") {
        emitPreload(kWQADEventVideoCached);
    } else if (event == "shown") {
        emitShow(kWQADEventShown);
    } else if (event == "showFailed") {
        emitShow(kWQADEventFailed, errorFrom(details, "nativex show failed", 500));
    } else if (event == "redirected") {
        emitShow(kWQADEventClicked);
    } else if (event == "converted") {
        converted = true;
        emitShow(kWQADEventRewarded);
    } else if (event == "dismissed") {
        // A refusal needs both signs to be absent: no converted event since the show began and no
        // true "converted" in the dismissal itself.
        if (!converted && wqjson::member(details, "converted") != true)
            emitShow(kWQADEventRewardRefused, WQError{"NativeX converted is NO", 500});
        emitShow(kWQADEventClosed);
    }
}

// ---- Unity Ads -----------------------------------------------------------------------

WQSDKADUnityads::WQSDKADUnityads(WQSDKAD* ad) : WQSDKADNetwork(ad, "unityads", "5") {}

void WQSDKADUnityads::init() {
    start({"UnityadsGameId"});
}

void WQSDKADUnityads::preload(WQSDKAD*, const WQADConfigPtr&, WQADCallback cb) {
    preloadcb = std::move(cb);
    loadSlot("video");
}

bool WQSDKADUnityads::couldShowAD(const WQSDKADConfig& config) {
    return isVideoKind(config.type) && ready("video");
}

void WQSDKADUnityads::show(WQSDKAD*, const WQADConfigPtr& config, WQADCallback cb) {
    // An unsupported kind is refused through cb itself, which leaves the stored callback
    // untouched. A video that is not ready is reported further down, after the new callback has
    // been stored.
    if (!isVideoKind(config->type)) {
        WQSDKUtil::debug("unityads cannot show kind %d", config->type);
        if (cb) cb(kWQADEventFailed, name(), WQError{"I am UnityAds, I could to play video ad.", 500});
        return;
    }
    callback = std::move(cb);
    // The test stops at the first failure, so the backend is not asked to show while no video is
    // ready; both cases give the same error.
    if (!ready("video") || !showSlot("video")) emitShow(kWQADEventFailed, WQError{"UnityAds not ready", 500});
}

void WQSDKADUnityads::onNetworkEvent(const std::string& event, const WQJson& details) {
    logEvent(event, details);
    if (event == "videoCompleted") {
        // A skipped video gives a refusal alone; otherwise Completed is followed at once by
        // Rewarded, whether the kind was plain or rewarded video.
        if (wqjson::member(details, "skipped") == true) {
            emitShow(kWQADEventRewardRefused);
        } else {
            emitShow(kWQADEventCompleted);
            emitShow(kWQADEventRewarded);
        }
    } else if (event == "willShow") {
        emitShow(kWQADEventShown);
    } else if (event == "hidden") {
        emitShow(kWQADEventClosed);
    } else if (event == "willLeaveApplication") {
        emitShow(kWQADEventClicked);
    } else if (event == "fetchCompleted") {
        emitPreload(kWQADEventVideoCached);
    }
}

// ---- table ---------------------------------------------------------------------------

std::shared_ptr<IWQSDKAD> wqMakeNetworkAdapter(const std::string& name, WQSDKAD* ad) {
    std::shared_ptr<WQSDKADNetwork> adapter;
    if (name == "vungle")
        adapter = std::make_shared<WQSDKADVungle>(ad);
    else if (name == "chartboost")
        adapter = std::make_shared<WQSDKADChartboost>(ad);
    else if (name == "unityads")
        adapter = std::make_shared<WQSDKADUnityads>(ad);
    else if (name == "adcolony")
        adapter = std::make_shared<WQSDKADAdcolony>(ad);
    else if (name == "applovin")
        adapter = std::make_shared<WQSDKADApplovin>(ad);
    else if (name == "chance")
        adapter = std::make_shared<WQSDKADChance>(ad);
    else if (name == "nativex")
        adapter = std::make_shared<WQSDKADNativex>(ad);
    // init runs only now, after make_shared, because start calls shared_from_this. A name outside
    // the table leaves the pointer null and is returned so, while a known name without a backend
    // still returns an adapter, an inert one.
    if (adapter) adapter->init();
    return adapter;
}
