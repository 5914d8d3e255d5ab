#include "ads/WQReyun.h"

#include "ads/WQSDK.h"
#include "ads/WQSDKUtil.h"
#include "ads/core/WQRuntime.h"

namespace {
// Put in front of a short application id; the same for every application.
const std::string kAppIdFiller = "kolvawqs";
}  // namespace

// ---- report kinds --------------------------------------------------------------------

std::string WQReyunRESTRequest::getLocation() const {
    return word().empty() ? "/" : "/receive/rest/" + word();
}

WQJson WQReyunRESTRequest::extend(const WQJson& parent,
                                  std::initializer_list<std::pair<const char*, const std::string*>> fields) {
    WQJson context = parent.is_object() ? parent : WQJson::object();
    for (const auto& [name, value] : fields) {
        if (value) context[name] = *value;
    }
    return context;
}

WQJson WQReyunStartupRequest::getContext() const {
    WQJson context = WQJson::object();
    const std::pair<const char*, const std::optional<std::string>*> fields[] = {
        {"tz", &tz}, {"devicetype", &devicetype}, {"op", &op}, {"network", &network},
        {"os", &os}, {"resolution", &resolution}};
    for (const auto& [name, value] : fields) {
        if (*value) context[name] = **value;
    }
    return context;
}

WQJson WQReyunRegisterRequest::getContext() const {
    return extend(
        WQReyunRESTRequest::getContext(),
        {{"accounttype", &accounttype}, {"gender", &gender}, {"age", &age}, {"serverid", &serverid}});
}

WQJson WQReyunLoggedinRequest::getContext() const {
    return extend(WQReyunRESTRequest::getContext(), {{"serverid", &serverid}, {"level", &level}});
}

WQJson WQReyunPaymentRequest::getContext() const {
    return extend(WQReyunLoggedinRequest::getContext(), {{"transactionid", &transactionid},
                                                         {"paymenttype", &paymenttype},
                                                         {"currencytype", &currencytype},
                                                         {"currencyamount", &currencyamount},
                                                         {"virtualcoinamount", &virtualcoinamount},
                                                         {"iapname", &iapname},
                                                         {"iapamount", &iapamount}});
}

WQJson WQReyunEconomyRequest::getContext() const {
    return extend(
        WQReyunLoggedinRequest::getContext(),
        {{"itemname", &itemname}, {"itemamount", &itemamount}, {"itemtotalprice", &itemtotalprice}});
}

WQJson WQReyunQuestRequest::getContext() const {
    return extend(WQReyunLoggedinRequest::getContext(),
                  {{"questid", &questid}, {"queststatus", &queststatus}, {"questtype", &questtype}});
}

WQReyunEventRequest::WQReyunEventRequest(std::string what, const WQJson& context) : _what(std::move(what)) {
    if (context.is_object()) event = context;
}

void WQReyunEventRequest::setEventValue(const WQJson& value, const std::string& key) {
    if (!event.is_object()) event = WQJson::object();
    event[key] = value;
}

WQJson WQReyunEventRequest::getContext() const {
    const WQJson parent = WQReyunLoggedinRequest::getContext();
    if (!event.is_object()) return parent;
    WQJson context = event;
    for (const auto& [key, value] : parent.items()) context[key] = value;
    return context;
}

// ---- client --------------------------------------------------------------------------

WQReyunHelper& WQReyunHelper::helper() {
    return WQRuntime::get().reyunHelper();
}

WQReyunHelper::WQReyunHelper(const std::string& path) {
    const WQJson limit = WQSDK::getSDKConfig("counterLimit");
    if (wqjson::isScalar(limit) && wqjson::integer(limit) > 0) _countLimit = uint32_t(wqjson::integer(limit));
    _db = std::make_unique<WQDatabase>(path);
    if (!_db->open()) {
        _db.reset();
        return;
    }
    if (!_db->executeUpdate("CREATE TABLE IF NOT EXISTS counter_queue (id INTEGER PRIMARY KEY AUTOINCREMENT, "
                            "url TEXT, data TEXT);")) {
        _db.reset();
        return;
    }
    if (auto rows = _db->executeQuery("SELECT COUNT(*) FROM counter_queue;"); rows && rows->next())
        _count = uint32_t(rows->intForColumnIndex(0));
    WQSDKUtil::debug("Reyun counter_queue count : %u", _count);
    if (_count == 0) _db->executeUpdate("DELETE FROM SQLITE_SEQUENCE WHERE NAME = 'counter_queue';");
}

std::string WQReyunHelper::appid() {
    if (reyunAppID) return *reyunAppID;
    const std::string id = WQSDK::sharedInstance().appID;
    if (id.size() >= 32) return id.substr(0, 32);
    std::string padded = id;
    size_t fillerEnd = 0;
    if (32 - id.size() >= kAppIdFiller.size()) {
        padded = kAppIdFiller + padded;
        fillerEnd = kAppIdFiller.size();
    }
    while (padded.size() < 32) padded.insert(fillerEnd, "0");
    reyunAppID = padded.substr(0, 32);
    return *reyunAppID;
}

WQJson WQReyunHelper::assembleRequest(const WQReyunRESTRequest& request) {
    const WQSDK& sdk = WQSDK::sharedInstance();
    WQJson context = request.getContext();
    if (!context.is_object()) context = WQJson::object();
    context["deviceid"] = sdk.udid;
    context["idfa"] = sdk.udid;
    context["idfv"] = "unknow";
    context["channelid"] = sdk.publisherID;  // the service's channel is our publisher
    WQJson message = {{"context", context}, {"appid", appid()}};
    if (!sdk.wqid.empty()) message["who"] = sdk.wqid;
    if (!request.what().empty()) message["what"] = request.what();
    return message;
}

void WQReyunHelper::sendRequest(const WQReyunRESTRequest& request) {
    const std::string& base = WQRuntime::get().settings().analyticsBaseURL;
    if (base.empty()) return;  // offline build: no analytics service
    sendData(wqjson::pretty(assembleRequest(request)), base + request.getLocation(), request.retries());
}

WQReyunHelper::Answer WQReyunHelper::judgeAnswer(const WQHttpResponse& response) {
    if (response.error) return Answer::Retry;
    if (response.status == 200) {
        WQJson body;
        std::string why;
        if (wqjson::parse(response.body, &body, &why) && wqjson::isScalar(wqjson::member(body, "status")) &&
            wqjson::integer(body, "status") == 0)
            return Answer::Accepted;
        return Answer::Ignored;
    }
    if (response.status >= 500 && response.status <= 599) return Answer::Dropped;
    return Answer::Retry;
}

void WQReyunHelper::sendData(const std::string& body, const std::string& url, bool retry) {
    WQHttpRequest http;
    http.method = "POST";
    http.url = url;
    http.headers = {"Content-Type: application/json", "Accept: application/json",
                    "Content-Length: " + std::to_string(body.size())};
    http.body = body;
    WQRuntime::get().http().send(std::move(http), [body, url, retry](const WQHttpResponse& response) {
        WQReyunHelper& self = WQReyunHelper::helper();
        switch (judgeAnswer(response)) {
            case Answer::Accepted:
                WQSDKUtil::debug("Reyun send successfull");
                self.run();
                break;
            case Answer::Ignored:
                break;
            case Answer::Dropped:
                WQSDKUtil::debug("Request Reyun ErrorCode : %ld", response.status);
                break;
            case Answer::Retry:
                if (!response.error) WQSDKUtil::debug("Request Reyun ErrorCode : %ld", response.status);
                if (retry) self.retryData(body, url);
                break;
        }
    });
}

void WQReyunHelper::retryData(const std::string& body, const std::string& url) {
    if (!_db) return;
    if (_count >= _countLimit) popCounter();
    if (_db->executeUpdate("INSERT INTO counter_queue (url, data) VALUES (?, ?);", {url, body})) ++_count;
}

bool WQReyunHelper::underBase(const std::string& url) const {
    std::string base = WQRuntime::get().settings().analyticsBaseURL;
    if (base.empty()) return false;
    if (base.back() != '/') base += '/';
    return url.compare(0, base.size(), base) == 0;
}

void WQReyunHelper::run() {
    while (true) {
        const WQJson report = popCounter();
        if (report.is_null()) return;
        const std::string url = wqjson::text(report, "url");
        if (!underBase(url)) {
            WQSDKUtil::warn("stored analytics report for another service dropped");
            continue;
        }
        sendData(wqjson::text(report, "data"), url, true);
        return;
    }
}

WQJson WQReyunHelper::popCounter() {
    if (!_db) return nullptr;
    auto rows = _db->executeQuery("SELECT * FROM counter_queue ORDER BY id ASC LIMIT 1;");
    if (!rows || !rows->next()) return nullptr;
    const int64_t id = rows->intForColumn("id");
    WQJson report = {{"url", rows->stringForColumn("url")}, {"data", rows->stringForColumn("data")}};
    rows.reset();
    if (_db->executeUpdate("DELETE FROM counter_queue WHERE id = ?;", {id}) && _db->changes() > 0 &&
        _count > 0)
        --_count;
    return report;
}
