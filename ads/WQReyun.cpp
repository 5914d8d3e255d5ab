#include "ads/WQReyun.h"

#include "ads/core/WQSDKContext.h"
#include "ads/core/WQRuntime.h"
#include "ads/core/WQSDKUtil.h"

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
    return WQRuntime::get().object<WQReyunHelper>();
}

WQReyunHelper::WQReyunHelper() : _queue("reyun_counter.db", {"url", "data"}, "Reyun counter_queue") {}

std::string WQReyunHelper::appid() {
    if (reyunAppID) return *reyunAppID;
    const std::string id = WQSDKContext::shared().appID;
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
    const WQSDKContext& sdk = WQSDKContext::shared();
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

void WQReyunHelper::sendData(const std::string& body, const std::string& url, bool retry, int64_t queued) {
    WQHttpRequest http;
    http.method = "POST";
    http.url = url;
    http.headers = {"Content-Type: application/json", "Accept: application/json",
                    "Content-Length: " + std::to_string(body.size())};
    http.body = body;
    WQRuntime::get().http().send(std::move(http), [body, url, retry, queued](const WQHttpResponse& response) {
        WQReyunHelper::helper().onAnswer(response, body, url, retry, queued);
    });
}

void WQReyunHelper::onAnswer(const WQHttpResponse& response, const std::string& body, const std::string& url,
                             bool retry, int64_t queued) {
    const Answer answer = judgeAnswer(response);
    if (answer == Answer::Dropped || (answer == Answer::Retry && !response.error))
        WQSDKUtil::debug("Request Reyun ErrorCode : %ld", response.status);
    if (answer != Answer::Retry) {
        // The service answered: a stored report has done its part, whatever it said.
        if (queued >= 0) _queue.remove(queued);
        if (answer == Answer::Accepted) {
            WQSDKUtil::debug("Reyun send successfull");
            run();
        }
    } else if (queued >= 0) {
        _queue.requeue(queued);  // behind the others
    } else if (retry) {
        retryData(body, url);
    }
}

void WQReyunHelper::retryData(const std::string& body, const std::string& url) {
    _queue.push({url, body});
}

bool WQReyunHelper::underBase(const std::string& url) const {
    std::string base = WQRuntime::get().settings().analyticsBaseURL;
    if (base.empty()) return false;
    if (base.back() != '/') base += '/';
    return url.compare(0, base.size(), base) == 0;
}

void WQReyunHelper::run() {
    _queue.take([this](const std::optional<WQRetryQueue::Row>& row) {
        if (!row) return;
        const std::string& url = row->values[0];
        if (!underBase(url)) {
            WQSDKUtil::warn("stored analytics report for another service dropped");
            _queue.remove(row->id);
            run();
            return;
        }
        sendData(row->values[1], url, true, row->id);
    });
}
