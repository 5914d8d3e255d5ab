#include "ads/WQSDK.h"

#include <sys/stat.h>

#include "ads/WQCounter.h"
#include "ads/WQReyun.h"
#include "ads/ad/WQADRequests.h"
#include "ads/ad/WQSDKAD.h"
#include "ads/core/WQOwnFiles.h"
#include "ads/core/WQRuntime.h"
#include "ads/core/WQSDKUtil.h"
#include "ads/core/WQTransportPolicy.h"
#include "core/files/FileRead.h"
#include "core/files/FileWrite.h"
#include "core/files/PropertyList.h"

namespace {

const char* kErrorInfoKey = "kWQSDKServiceResultErrorInfo";

WQJson errorInfo(const WQError& error) {
    return {{kErrorInfoKey, {{"domain", error.domain}, {"code", error.code}}}};
}

WQJson valueToJson(const ge2d::Value& v) {
    using T = ge2d::Value::Type;
    switch (v.getType()) {
        case T::BYTE:
        case T::INTEGER:
            return v.asInt();
        case T::FLOAT:
        case T::DOUBLE:
            return v.asDouble();
        case T::BOOLEAN:
            return v.asBool();
        case T::STRING:
            return v.asString();
        case T::VECTOR: {
            WQJson array = WQJson::array();
            for (const auto& item : v.asValueVector()) array.push_back(valueToJson(item));
            return array;
        }
        case T::MAP: {
            WQJson object = WQJson::object();
            for (const auto& [key, item] : v.asValueMap()) object[key] = valueToJson(item);
            return object;
        }
        default:
            return nullptr;
    }
}

bool fileExists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The most of a promotion list read: an update is a download, never larger than the settings'
// body limit, and the shipped lists are lists of the same kind.
size_t mostListBytes() {
    return WQRuntime::get().settings().maxBodyBytes;
}

// How the update of the promotion list is named in the line that keeps it aside.
constexpr const char* kListUpdate = "promotion list update";

bool readText(const std::string& path, std::string* out) {
    std::vector<unsigned char> bytes;
    if (!ge2d::files::readWholeFile(path, &bytes, "WQSDK", mostListBytes(), false)) return false;
    out->assign(bytes.begin(), bytes.end());
    return true;
}

// A property list's dictionary as JSON; null when the bytes are not a dictionary list.
WQJson plistDictionary(const std::string& bytes, std::string* why) {
    ge2d::Value root;
    if (!ge2d::plist::parse(bytes.data(), bytes.size(), &root, why)) return nullptr;
    if (root.getType() != ge2d::Value::Type::MAP) {
        *why = "not a dictionary";
        return nullptr;
    }
    return valueToJson(root);
}

bool configFlag(const WQJson& value) {
    return value.is_boolean() ? value.get<bool>() : wqjson::integer(value) != 0;
}

}  // namespace

WQSDK::WQSDK() : context(WQSDKContext::shared()) {
    context.counterSink = [](const std::string& name, const WQJson& metaData) {
        sendCounter(name, metaData);
    };
}

WQSDK::~WQSDK() {
    context.counterSink = nullptr;
}

WQSDK& WQSDK::sharedInstance() {
    return WQRuntime::get().object<WQSDK>();
}

size_t WQSDK::drain() {
    // Without a runtime the SDK was never started (or was stopped): nothing to run.
    return WQRuntime::exists() ? WQRuntime::get().executor().drain() : 0;
}

// ---- start-up ------------------------------------------------------------------------

void WQSDK::initSDK(WQInitCallback callBack) {
    initSDK(lvpromoPListPath(), std::move(callBack));
}

void WQSDK::loadPromotionList(const std::string& path) {
    // The sites are set up first, from what was configured before start-up: a list's sites
    // and its debugEnv do not choose the sites of the start that reads it.
    WQSDKUtil::setUp();
    WQSDKUtil::debug("LOADING LVPROMO PLIST : %s", path.c_str());
    std::string bytes, why;
    WQJson list;
    if (!readText(path, &bytes) || (list = plistDictionary(bytes, &why)).is_null()) {
        WQSDKUtil::warn("cannot read the promotion list \"%s\" %s", path.c_str(), why.c_str());
        return;
    }
    for (const auto& [key, value] : list.items()) wqsdkconf[key] = value;
    debugEnv = configFlag(wqjson::member(wqsdkconf, "debugEnv"));
    enableLog = configFlag(wqjson::member(wqsdkconf, "enableLog"));
}

void WQSDK::initSDK(const std::string& plistPath, WQInitCallback callBack) {
    WQSDK& sdk = sharedInstance();
    const std::string path = plistPath.empty() ? lvpromoPListPath() : plistPath;
    sdk.loadPromotionList(path);
    const WQJson& useCurl = wqjson::member(sdk.wqsdkconf, "useCurl");
    initSDK(wqjson::text(sdk.wqsdkconf, "appid"), wqjson::text(sdk.wqsdkconf, "publisherid"),
            wqjson::text(sdk.wqsdkconf, "channelid"), useCurl.is_null() || configFlag(useCurl), path,
            std::move(callBack));
}

void WQSDK::initSDK(const std::string& appID, const std::string& publisherID, const std::string& channelID,
                    bool /*useCurl*/, const std::string& plistPath, WQInitCallback callBack) {
    sharedInstance().startUp(appID, publisherID, channelID, plistPath, std::move(callBack));
}

void WQSDK::startUp(const std::string& appId, const std::string& publisherId, const std::string& channelId,
                    const std::string& plistPath, WQInitCallback callBack) {
    if (hasInited) {
        WQSDKUtil::debug("[Waring] WQSDK has init do not try again.");
        if (callBack) callBack(true);
        return;
    }
    if (isIniting) {
        WQSDKUtil::debug("[Waring] WQSDK is initing...wait please.");
        return;
    }
    isIniting = true;
    const std::string path = plistPath.empty() ? lvpromoPListPath() : plistPath;
    loadPromotionList(path);
    auto pick = [this](const std::string& given, const char* key) {
        if (given.empty()) return wqjson::text(wqsdkconf, key);
        wqsdkconf[key] = given;
        return given;
    };
    appID = pick(appId, "appid");
    publisherID = pick(publisherId, "publisherid");
    channelID = pick(channelId, "channelid");
    udid = WQSDKUtil::udid();
    // The ad layer first: counters read its country id.
    wqsdkad = std::make_unique<WQSDKAD>();
    sendCounter("session", WQJson());
    registerDevice();
    WQSDKUtil::testBestSite([this, callBack] { onBestSiteTested(callBack); });
    startReyunHeartbeat();
}

void WQSDK::onBestSiteTested(WQInitCallback callBack) {
    hasInited = true;
    isIniting = false;
    if (WQSDKUtil::wqCounterSite()) checkCounter();
    WQSDKUtil::debug("Test best site has finished");
    // The banner line by line: one log call is one line.
    WQSDKUtil::debug("+------------------------------+");
    WQSDKUtil::debug("|    WQSDK  INIT  FINISHED     |");
    WQSDKUtil::debug("+------------------------------+");
    WQSDKUtil::debug("| APPID     : %s", appID.c_str());
    WQSDKUtil::debug("| CHANNELID : %s", channelID.c_str());
    WQSDKUtil::debug("| PUBLISHID : %s", publisherID.c_str());
    WQSDKUtil::debug("+------------------------------+");
    WQSDKUtil::waitBestSiteFor([this] {
        // The user id stays out of the log.
        userPartnerBind(udid, "default", WQTag(), [](bool ok, const WQTag&, const WQJson&) {
            WQSDKUtil::debug("userPartnerBind default : %s", ok ? "success" : "Failed");
        });
    });
    checkLVPromoPList();
    startWQHeartbeat();
    if (callBack) callBack(true);
}

void WQSDK::registerDevice() {
    WQPreferences& prefs = WQRuntime::get().preferences();
    if (!prefs.getString("kWQSDKFirstRun")) prefs.setString("kWQSDKFirstRun", WQSDKUtil::version());
}

// ---- configuration -------------------------------------------------------------------

void WQSDK::setSDKConfig(const WQJson& value, const std::string& key) {
    WQSDKContext::shared().wqsdkconf[key] = value;
}

WQJson WQSDK::getSDKConfig(const std::string& key) {
    return WQSDKContext::shared().config(key);
}

// ---- adverts -------------------------------------------------------------------------

namespace {
// The ad layer; none before start-up or without a runtime (the host calls these at any time).
WQSDKAD* adLayer() {
    return WQRuntime::exists() ? WQSDK::sharedInstance().wqsdkad.get() : nullptr;
}
}  // namespace

void WQSDK::preloadAd(std::shared_ptr<WQPreloadADDelegate> delegate) {
    if (!WQRuntime::exists()) return;
    WQRuntime::get().executor().post([delegate] {
        if (WQSDKAD* ad = adLayer()) ad->preload(delegate);
    });
}

void WQSDK::preloadAdOnlyWIFI(std::shared_ptr<WQPreloadADDelegate> delegate) {
    const int kind = WQRuntime::get().networkKind();
    if (kind == kWQNetworkWiFi) {
        preloadAd(delegate);
    } else if (delegate) {
        delegate->onPreloadFailed("", WQError{"NOWIFI", kind == kWQNetworkCellular ? 502 : 404});
    }
}

bool WQSDK::couldShowAd(const std::string& id) {
    return adLayer() && adLayer()->couldShowAndReport(id);
}
void WQSDK::setADDelegate(std::shared_ptr<WQADDelegate> d) {
    if (adLayer()) adLayer()->adDelegate = std::move(d);
}
void WQSDK::setRewardVideoADDelegate(std::shared_ptr<WQRewardVideoADDelegate> d) {
    if (adLayer()) adLayer()->rewardVideoAdDelegate = std::move(d);
}
void WQSDK::showAdScene(const std::string& id) {
    if (adLayer()) adLayer()->reportADPreShow(id);
}
void WQSDK::showAd(const std::string& id) {
    if (adLayer()) adLayer()->show(id);
}
void WQSDK::reportAdRejected(const std::string& id) {
    if (adLayer()) adLayer()->reportADRejected(id);
}
std::optional<std::string> WQSDK::getCPImagePath(const std::string& id) {
    return adLayer() ? adLayer()->getCPImagePath(id) : std::nullopt;
}
void WQSDK::showCPView(const std::string& id) {
    if (adLayer()) adLayer()->showCPView(id);
}
void WQSDK::reportCPClick(const std::string& id) {
    if (adLayer()) adLayer()->reportCPClick(id);
}
void WQSDK::reportCPClose(const std::string& id) {
    if (adLayer()) adLayer()->reportCPClose(id);
}

int WQSDK::isWIFI() {
    return WQSDKUtil::isWIFI();
}

// ---- user tasks ----------------------------------------------------------------------

void WQSDK::startUserTask(const std::shared_ptr<WQHttpTaskRequest>& task, WQTag tag,
                          WQTaskCallback callBack) {
    task->tag = std::move(tag);
    if (!sharedInstance().runRequest(task, callBack) && callBack)
        callBack(false, task->tag, errorInfo({"有任务尚未完成", 1001}));
}

void WQSDK::userPlatformRegister(const std::string& name, const std::string& password, WQTag tag,
                                 WQTaskCallback cb) {
    auto t = std::make_shared<WQPlatformRegisterTaskRequest>();
    t->userName = name;
    t->userPassword = password;
    startUserTask(t, std::move(tag), std::move(cb));
}

void WQSDK::userPartnerRegister(const std::string& puid, const std::string& partner, WQTag tag,
                                WQTaskCallback cb) {
    auto t = std::make_shared<WQPartnerRegisterTaskRequest>();
    t->puid = puid;
    t->partner = partner;
    startUserTask(t, std::move(tag), std::move(cb));
}

void WQSDK::userPlatformLogin(const std::string& name, const std::string& password, WQTag tag,
                              WQTaskCallback cb) {
    auto t = std::make_shared<WQPlatformLoginTaskRequest>();
    t->userName = name;
    t->userPassword = password;
    startUserTask(t, std::move(tag), std::move(cb));
}

void WQSDK::userPartnerLogin(const std::string& puid, const std::string& partner, WQTag tag,
                             WQTaskCallback cb) {
    auto t = std::make_shared<WQPartnerLoginTaskRequest>();
    t->puid = puid;
    t->partner = partner;
    startUserTask(t, std::move(tag), std::move(cb));
}

void WQSDK::userPartnerBind(const std::string& puid, const std::string& partner, WQTag tag,
                            WQTaskCallback cb) {
    auto t = std::make_shared<WQPartnerBindTaskRequest>();
    t->puid = puid;
    t->partner = partner;
    startUserTask(t, std::move(tag), std::move(cb));
}

bool WQSDK::runRequest(const std::shared_ptr<WQHttpTaskRequest>& task, WQTaskCallback cb) {
    if (request) return false;
    request = task;
    task->delegate = this;
    task->callback = std::move(cb);
    task->run();
    return true;
}

// ---- request delegate ----------------------------------------------------------------

void WQSDK::taskFollowUp(const std::shared_ptr<WQHttpTaskRequest>& req, const WQJson& result) {
    if (dynamic_cast<WQPlatformRegisterTaskRequest*>(req.get()) ||
        dynamic_cast<WQPartnerRegisterTaskRequest*>(req.get())) {
        sendCounter("newplayer", WQJson());
        reyunRegisterUser();
    } else if (dynamic_cast<WQPlatformLoginTaskRequest*>(req.get()) ||
               dynamic_cast<WQPartnerLoginTaskRequest*>(req.get())) {
        sendCounter("active", WQJson());
        reyunLoggedinUser();
    } else if (auto* bind = dynamic_cast<WQPartnerBindTaskRequest*>(req.get())) {
        if (bind->isnew) sendCounter("newplayer", WQJson());
        sendCounter("active", WQJson());
        reyunLoggedinUser();
    } else if (auto* list = dynamic_cast<WQLVPromoPListRequest*>(req.get())) {
        if (list->url) updateLVPromoPList(list->version, *list->url);
    } else {
        WQSDKUtil::debug("Unknow service");
    }
    (void)result;
}

void WQSDK::onRequest(const std::shared_ptr<WQHttpTaskRequest>& req, const WQJson& result) {
    if (auto* counter = dynamic_cast<WQCounterRequest*>(req.get())) {
        WQSDKUtil::debug("[Counter Request <%d %lld> success - %s]", counter->reqid, (long long)counter->dbid,
                         counter->counterid.c_str());
        if (counter->dbid >= 0) WQCounterHelper::getInstance().removeCounter(counter->dbid);
        checkCounter();
        return;
    }
    if (wqjson::has(result, "id")) {
        wqid = wqjson::text(result, "id");
        persistUserID(wqid);
    }
    if (wqjson::has(result, "userRegisterDate")) {
        userRegisterDate = wqjson::text(result, "userRegisterDate");
        persistUserRegisterDate(userRegisterDate);
    }
    taskFollowUp(req, result);
    if (req->callback) req->callback(true, req->tag, result);
    if (request == req) request.reset();
    checkCounter();
}

void WQSDK::onRequest(const std::shared_ptr<WQHttpTaskRequest>& req, const WQError& error) {
    if (auto* counter = dynamic_cast<WQCounterRequest*>(req.get())) {
        WQSDKUtil::debug("[Counter Request <%d %lld> fail!!! - %s (%s)]", counter->reqid,
                         (long long)counter->dbid, counter->counterid.c_str(), error.description().c_str());
        auto shared = std::static_pointer_cast<WQCounterRequest>(req);
        if (!counter->needRetry || !WQCounterHelper::getInstance().pushCounter(shared))
            WQCounterHelper::getInstance().releaseCounter(counter->dbid);
    }
    if (req->callback) req->callback(false, req->tag, errorInfo(error));
    if (request == req) request.reset();
    if (!WQSDKUtil::wqSocialSite() && WQSDKUtil::mayRetestBestSite()) {
        WQSDKUtil::testBestSite([this] {
            if (!WQSDKUtil::wqSocialSite()) return;
            WQSDKUtil::waitBestSiteFor([this] { userPartnerBind(udid, "default", WQTag(), nullptr); });
        });
    }
}

std::string WQSDK::recallUserID() {
    return WQRuntime::get().preferences().getString("kWQSDKPersistedUserID").value_or("");
}
void WQSDK::persistUserID(const std::string& id) {
    WQRuntime::get().preferences().setString("kWQSDKPersistedUserID", id);
}
std::string WQSDK::recallUserRegisterDate() {
    return WQRuntime::get().preferences().getString("kWQSDKUserRegisterDate").value_or("");
}
void WQSDK::persistUserRegisterDate(const std::string& date) {
    WQRuntime::get().preferences().setString("kWQSDKUserRegisterDate", date);
}

// ---- counters ------------------------------------------------------------------------

void WQSDK::sendCounter(const std::string& name, const WQJson& metaData) {
    WQSDK& sdk = sharedInstance();
    WQJson meta = metaData.is_object() ? metaData : WQJson::object();
    if (sdk.wqsdkad && sdk.wqsdkad->countryId) meta["country_id"] = *sdk.wqsdkad->countryId;
    auto counter = std::make_shared<WQCounterRequest>(name == "__wqsdk_payment__" ? "payment" : name, meta);
    counter->reqid = int32_t(sdk.counterIndex++);
    counter->delegate = &sdk;
    counter->needRetry = true;
    counter->dbid = -1;
    counter->run();
    reyunSendCounter(name, metaData.is_object() ? metaData : WQJson::object());
}

void WQSDK::sendCounter(const std::string& name, const std::string& metaDataJson) {
    WQJson meta;
    std::string why;
    if (!wqjson::parse(metaDataJson, &meta, &why)) {
        WQSDKUtil::warn("[ERROR] sendCounter( %s, %s ) : %s", name.c_str(), metaDataJson.c_str(),
                        why.c_str());
        return;
    }
    sendCounter(name, meta);
}

void WQSDK::paymentCounter(const std::string& productId, const std::string& method,
                           const std::string& transactionId, const std::string& currency, float price,
                           int32_t quantity, float amount, int32_t goodsAmount) {
    const WQSDK& sdk = sharedInstance();
    sendCounter("__wqsdk_payment__", WQJson{{"paymentMethod", method.empty() ? "default" : method},
                                            {"productId", productId},
                                            {"paymentAmount", amount},
                                            {"transactionId", transactionId},
                                            {"unitPrice", price},
                                            {"transactionStatus", "0"},
                                            {"quantity", quantity},
                                            {"currency", currency.empty() ? "CNY" : currency},
                                            {"userid", sdk.wqid},
                                            {"goodsAmount", goodsAmount}});
}

void WQSDK::checkCounter() {
    WQCounterHelper::getInstance().popCounter([this](std::shared_ptr<WQCounterRequest> counter) {
        if (!counter) return;
        counter->reqid = int32_t(counterIndex++);
        counter->delegate = this;
        counter->run();
    });
}

// ---- heartbeats and life cycle -------------------------------------------------------

void WQSDK::startWQHeartbeat() {
    if (wqHeartbeatTimer) return;
    WQExecutor& executor = WQRuntime::get().executor();
    wqHeartbeatTimer = executor.schedule(0, WQRuntime::get().settings().counterHeartbeatSeconds, [this] {
        if (!WQSDKUtil::wqCounterSite() || wqid.empty()) return;
        auto beat = std::make_shared<WQCounterRequest>("heartbeat", WQJson());
        beat->delegate = this;
        beat->needRetry = false;
        beat->run();
    });
}

void WQSDK::stopWQHeartbeat() {
    if (wqHeartbeatTimer) WQRuntime::get().executor().cancel(*wqHeartbeatTimer);
    wqHeartbeatTimer.reset();
}

void WQSDK::startReyunHeartbeat() {
    const WQJson value = getSDKConfig("heartbeatInterval");
    if (!wqjson::isScalar(value)) return;
    const int64_t seconds = wqjson::integer(value);
    if (seconds <= 0 || reyunHeartbeatTimer) return;
    reyunHeartbeatSeconds = seconds;
    reyunHeartbeatTimer = WQRuntime::get().executor().schedule(0, double(seconds), [this] {
        if (!wqid.empty()) reyunHeartbeat();
    });
}

void WQSDK::stopReyunHeartbeat() {
    if (reyunHeartbeatTimer) WQRuntime::get().executor().cancel(*reyunHeartbeatTimer);
    reyunHeartbeatTimer.reset();
    reyunHeartbeatSeconds = 0;
}

void WQSDK::enterForeground() {
    if (!hasInited) return;
    sendCounter("session", WQJson());
    startWQHeartbeat();
    startReyunHeartbeat();
}

void WQSDK::enterBackground() {
    // The process may end in the background: what the SDK changed is on disk first.
    WQRuntime::get().flushPreferences();
    if (!hasInited) return;
    if (wqsdkad) wqsdkad->onEnterBackground();
    stopWQHeartbeat();
    stopReyunHeartbeat();
}

// ---- analytics -----------------------------------------------------------------------

void WQSDK::reyunRegisterUser() {
    WQReyunHelper::helper().sendRequest(WQReyunRegisterRequest());
}
void WQSDK::reyunLoggedinUser() {
    WQReyunHelper::helper().sendRequest(WQReyunLoggedinRequest());
}
void WQSDK::reyunHeartbeat() {
    WQReyunHelper::helper().sendRequest(WQReyunHeartbeatRequest());
}

void WQSDK::reyunSendCounter(const std::string& name, const WQJson& data) {
    if (name == "__wqsdk_payment__") {
        reyunPayment(data);
        return;
    }
    WQReyunEventRequest event(name, data);
    WQSDK& sdk = sharedInstance();
    if (sdk.wqsdkad && sdk.wqsdkad->countryId) event.setEventValue(*sdk.wqsdkad->countryId, "country_id");
    WQReyunHelper::helper().sendRequest(event);
}

void WQSDK::reyunPayment(const WQJson& payment) {
    WQReyunPaymentRequest r;
    r.transactionid = wqjson::text(payment, "transactionId");
    r.paymenttype = wqjson::text(payment, "paymentMethod");
    r.currencytype = wqjson::text(payment, "currency");
    r.currencyamount = wqjson::text(payment, "paymentAmount");
    r.iapname = wqjson::text(payment, "productId");
    r.iapamount = wqjson::text(payment, "goodsAmount");
    r.virtualcoinamount = wqjson::text(payment, "quantity");
    WQReyunHelper::helper().sendRequest(r);
}

// ---- promotion list ------------------------------------------------------------------

std::string WQSDK::lvpromoPListPath() {
    WQRuntime& rt = WQRuntime::get();
    const std::string updated = rt.documentsFolder() + "lvpromo_update.plist";
    // The SDK's own download: one it cannot read whole is kept aside before an update replaces it.
    std::string bytes;
    if (wqReadOwnFile(rt.ownFiles(), updated, mostListBytes(), kListUpdate, &bytes) &&
        verifyLVPromoPList(bytes))
        return updated;
    const std::string ios = rt.bundleFolder() + "lvpromo_ios.plist";
    if (fileExists(ios)) return ios;
    return rt.bundleFolder() + "lvpromo.plist";
}

void WQSDK::checkLVPromoPList() {
    auto list = std::make_shared<WQLVPromoPListRequest>();
    list->delegate = &sharedInstance();
    list->run();
}

std::string WQSDK::lvpromoSignature(const std::string& bytes, const std::string& appid,
                                    const std::string& key) {
    // A signature cannot cover itself: the "singnature" key element, the blanks after it and
    // its string element are cut out before hashing. Whoever signs a list does the same.
    std::string text = bytes;
    static const std::string kKey = "<key>singnature</key>";
    const size_t keyAt = text.find(kKey);
    if (keyAt != std::string::npos) {
        size_t at = text.find_first_not_of(" \t\r\n", keyAt + kKey.size());
        size_t end = std::string::npos;
        if (at != std::string::npos && text.compare(at, 9, "<string/>") == 0) {
            end = at + 9;
        } else if (at != std::string::npos && text.compare(at, 8, "<string>") == 0) {
            const size_t close = text.find("</string>", at);
            if (close != std::string::npos) end = close + 9;
        }
        if (end != std::string::npos) text.erase(keyAt, end - keyAt);
    }
    return WQSDKUtil::MD5(appid + text + key);
}

bool WQSDK::verifyLVPromoPList(const std::string& bytes) {
    if (bytes.empty()) return false;
    std::string why;
    const WQJson list = plistDictionary(bytes, &why);
    const WQJson& signature = wqjson::member(list, "singnature");
    if (!signature.is_string()) return false;
    const std::string expected =
        lvpromoSignature(bytes, wqjson::text(list, "appid"), WQRuntime::get().settings().lvpromoSigningKey);
    return signature.get<std::string>() == expected;
}

void WQSDK::updateLVPromoPList(const std::string& version, const std::string& url) {
    const WQJson current = getSDKConfig("version");
    if (!current.is_null() && wqjson::text(current) == version) return;
    // The list becomes the SDK's configuration: https to an allowed host only.
    if (!wqCheckTransportPolicy(url, false, true).allowed || !WQSDKUtil::isAcceptableSite(url)) {
        WQSDKUtil::warn("updateLVPromoPList refused: the list must come over https from an allowed host");
        return;
    }
    WQHttpRequest http;
    http.url = url;
    WQRuntime::get().http().send(std::move(http), [url](const WQHttpResponse& response) {
        if (response.error) {
            WQSDKUtil::warn("updateLVPromoPList %s error : %s", wqUrlForLog(url).c_str(),
                            response.error->description().c_str());
        } else if (response.status != 200) {
            WQSDKUtil::warn("updateLVPromoPList %s http error : %ld", wqUrlForLog(url).c_str(),
                            response.status);
        } else if (!verifyLVPromoPList(response.body)) {
            WQSDKUtil::warn("updateLVPromoPList fail singnature fail");
        } else {
            // Written on the worker: a file sync can take longer than a frame.
            WQRuntime& runtime = WQRuntime::get();
            const std::string path = runtime.documentsFolder() + "lvpromo_update.plist";
            runtime.worker().post([path, bytes = response.body, most = mostListBytes(),
                                   &executor = runtime.executor(), &ownFiles = runtime.ownFiles()] {
                // A start given a list of its own has not read the one this replaces.
                if (wqMayWriteOver(ownFiles, path, most, kListUpdate) &&
                    ge2d::files::writeFileAtomically(path, bytes, "WQSDK"))
                    executor.post(
                        [path] { WQSDKUtil::debug("updateLVPromoPList save to %s", path.c_str()); });
            });
        }
    });
}
