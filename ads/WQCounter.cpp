#include "ads/WQCounter.h"

#include <sys/utsname.h>

#include "ads/core/WQSDKContext.h"
#include "ads/core/WQRuntime.h"
#include "ads/core/WQSDKUtil.h"
#include "ads/core/WQTransportPolicy.h"

namespace {

std::string systemText() {
    struct utsname u;
    if (uname(&u) != 0) return "unknow_Linux_unknow";
    return std::string(u.machine) + "_" + u.sysname + "_" + u.release;
}

const char* netText(int kind) {
    switch (kind) {
        case kWQNetworkWiFi:
            return "wifi";
        case kWQNetworkCellular:
            return "3g";
        default:
            return "unknow";
    }
}

}  // namespace

// ---- counter request -----------------------------------------------------------------

WQCounterRequest::WQCounterRequest(const std::string& name, const WQJson& metaData) : counterid(name) {
    const WQSDKContext& sdk = WQSDKContext::shared();
    WQJson meta = metaData.is_object() ? metaData : WQJson::object();
    meta["net"] = netText(WQSDKUtil::isWIFI());
    meta["system"] = systemText();
    meta["udid"] = sdk.udid;
    // Seconds since 1970 in 64 bits: the same text as a 32-bit count until 2038.
    const long long seconds = (long long)WQRuntime::get().clock().now();
    const WQJson body = {{"appid", sdk.appID},
                         {"publisherid", sdk.publisherID},
                         {"channelid", sdk.channelID},
                         {"userid", sdk.wqid},
                         {"counterid", name},
                         {"platform", "1"},
                         {"version", WQSDKUtil::version()},
                         {"time", std::to_string(seconds)},
                         {"metadata", wqjson::compact(meta)}};
    content = wqjson::compact(body);
    needRetry = true;
}

WQCounterRequest::WQCounterRequest(const std::string& text) {
    WQJson body;
    std::string why;
    if (!wqjson::parse(text, &body, &why) || !body.is_object()) {
        WQSDKUtil::warn("WQCounterRequest Load JSON Error : %s", why.empty() ? "not an object" : why.c_str());
        return;
    }
    counterid = wqjson::text(body, "counterid");
    content = text;
}

std::optional<std::string> WQCounterRequest::baseURL() {
    const std::optional<std::string> site = WQSDKUtil::wqCounterSite();
    if (!site) return std::nullopt;
    const std::string s = wqSiteWithScheme(*site);
    return s.back() == '/' ? s + "api_client.php" : s + "/api_client.php";
}

void WQCounterRequest::runWithoutWaitBestSite() {
    const std::optional<std::string> url = baseURL();
    if (!url) {
        deliverFailure({"testSite not ready", 502});
        return;
    }
    WQHttpRequest http;
    http.method = "POST";
    http.url = *url;
    http.headers = {"User-Agent: WQSDK", "Content-Type: application/json",
                    "Content-Length: " + std::to_string(content.size())};
    http.body = content;
    auto self = std::static_pointer_cast<WQCounterRequest>(shared_from_this());
    WQRuntime::get().http().send(std::move(http), [self](const WQHttpResponse& response) {
        if (response.error) {
            WQSDKUtil::debug("Counter send failed - %s : %s", self->counterid.c_str(),
                             response.error->description().c_str());
            self->deliverFailure(*response.error);
        } else if (response.status == 200) {
            WQSDKUtil::debug("Counter send success - %s", self->counterid.c_str());
            if (self->delegate) self->delegate->onRequest(self, WQJson());
        } else {
            WQSDKUtil::debug("Counter send failed - %s : HTTP ERROR( %ld )", self->counterid.c_str(),
                             response.status);
            self->deliverFailure({"HTTP error", int(response.status)});
        }
    });
}

// ---- queue ---------------------------------------------------------------------------

WQCounterHelper& WQCounterHelper::getInstance() {
    return WQRuntime::get().object<WQCounterHelper>();
}

WQCounterHelper::WQCounterHelper() : _queue("wqsdk_counter.db", {"content"}, "counter_queue") {}

bool WQCounterHelper::pushCounter(const std::shared_ptr<WQCounterRequest>& counter) {
    if (!counter || !counter->needRetry) return false;
    // A resend that failed again goes to the back of the queue.
    if (counter->dbid >= 0)
        _queue.requeue(counter->dbid);
    else
        _queue.push({counter->content});
    return true;
}

void WQCounterHelper::popCounter(std::function<void(std::shared_ptr<WQCounterRequest>)> done) {
    _queue.take([this, done = std::move(done)](const std::optional<WQRetryQueue::Row>& row) {
        if (!row) {
            done(nullptr);
            return;
        }
        auto counter = std::make_shared<WQCounterRequest>(row->values[0]);
        if (counter->counterid.empty()) {
            WQSDKUtil::warn("queued counter %lld is not a counter body; dropped", (long long)row->id);
            _queue.remove(row->id);
            popCounter(done);
            return;
        }
        counter->needRetry = true;
        counter->dbid = row->id;
        done(counter);
    });
}

void WQCounterHelper::removeCounter(int64_t dbid) {
    _queue.remove(dbid);
}

void WQCounterHelper::releaseCounter(int64_t dbid) {
    _queue.release(dbid);
}
