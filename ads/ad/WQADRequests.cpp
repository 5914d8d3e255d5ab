/*
 * Fills in what the two ad-layer requests send and what they keep of the answer. Both read the
 * app's identity from the shared context when the parameters are built, so a wqid set later shows
 * only in parameters built after that. The base address ends in "?" for the query to follow, and
 * is nullopt when no site is known.
 */
#include "ads/ad/WQADRequests.h"

#include "ads/core/WQRuntime.h"
#include "ads/core/WQSDKContext.h"
#include "ads/core/WQSDKUtil.h"

WQParams WQADPreloadRequest::getParameters() {
    const WQSDKContext& sdk = WQSDKContext::shared();
    // The query encoder escapes the time's blanks and colons (once).
    WQParams p = {{"c", "adsense"},
                  {"a", "api"},
                  {"scene", scene},
                  {"appid", sdk.appID},
                  {"wqid", sdk.wqid},
                  {"area", WQSDKUtil::areaByLocation()},
                  {"register_time", userRegisterTime},
                  {"iswifi", std::to_string(WQSDKUtil::isWIFI())}};
    // Each entry becomes a query parameter of its own: {"k1": 3} adds k1=3. Anything but an object
    // adds nothing.
    if (wqcpadCountMap.is_object()) {
        for (const auto& [key, count] : wqcpadCountMap.items()) p.emplace_back(key, wqjson::text(count));
    }
    return p;
}

size_t WQADPreloadRequest::maxAnswerBytes() const {
    return WQRuntime::get().settings().maxConfigAnswerBytes;
}

void WQADPreloadRequest::deliverSuccess(WQJson decoded) {
    // Stored before the delegate is called, so the reference it receives stays valid for as long
    // as someone holds the shared answer.
    answer = std::make_shared<const WQJson>(std::move(decoded));
    if (delegate) delegate->onRequest(shared_from_this(), *answer);
}

std::optional<std::string> WQADPreloadRequest::baseURL() {
    // The location decides only when no public site is set; the promotion list request below has
    // no such fallback.
    std::optional<std::string> site = WQSDKUtil::wqPublicSite();
    if (!site) site = WQSDKUtil::wqPublicSiteByLocation();
    if (!site) return std::nullopt;
    return *site + "/api.php?";
}

WQParams WQLVPromoPListRequest::getParameters() {
    const WQSDKContext& sdk = WQSDKContext::shared();
    return {{"c", "check"},
            {"a", "plist"},
            {"appid", sdk.appID},
            {"publisherid", sdk.publisherID},
            {"channelid", sdk.channelID},
            {"platform", "ios"},
            {"wqid", sdk.wqid},
            {"bundleid", WQRuntime::get().settings().bundleId},
            {"version", wqjson::text(WQSDKContext::shared().config("version"))},
            {"sdkversion", WQSDKUtil::version()}};
}

std::optional<std::string> WQLVPromoPListRequest::baseURL() {
    const std::optional<std::string> site = WQSDKUtil::wqPublicSite();
    if (!site) return std::nullopt;
    return *site + "/api.php?";
}

WQJson WQLVPromoPListRequest::parseResult(const WQJson& answer) {
    const WQJson& data = wqjson::member(answer, "data");
    // Without a "data" object the earlier url and version stay as they were.
    if (!data.is_object()) return nullptr;
    const std::string link = wqjson::text(data, "url");
    // An empty link keeps the earlier url, while version is overwritten either way.
    if (!link.empty()) url = link;
    version = wqjson::text(data, "version");
    return data;
}
