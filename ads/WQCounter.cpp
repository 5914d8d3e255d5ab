#include "ads/WQCounter.h"

#include <sys/utsname.h>

#include "ads/WQSDK.h"
#include "ads/WQSDKUtil.h"
#include "ads/core/WQRuntime.h"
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
    const WQSDK& sdk = WQSDK::sharedInstance();
    WQJson meta = metaData.is_object() ? metaData : WQJson::object();
    meta["net"] = netText(WQSDK::isWIFI());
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
    return WQRuntime::get().counterHelper();
}

WQCounterHelper::WQCounterHelper(const std::string& path) {
    const WQJson limit = WQSDK::getSDKConfig("counterLimit");
    if (wqjson::isScalar(limit) && wqjson::integer(limit) > 0) _countLimit = uint32_t(wqjson::integer(limit));
    _db = std::make_unique<WQDatabase>(path);
    if (!_db->open()) {
        _db.reset();
        return;
    }
    if (!_db->executeUpdate("CREATE TABLE IF NOT EXISTS counter_queue (id INTEGER PRIMARY KEY AUTOINCREMENT, "
                            "content TEXT);")) {
        _db.reset();
        return;
    }
    if (auto rows = _db->executeQuery("SELECT COUNT(*) FROM counter_queue;"); rows && rows->next())
        _count = uint32_t(rows->intForColumnIndex(0));
    WQSDKUtil::debug("counter_queue count : %u", _count);
    if (_count == 0) _db->executeUpdate("DELETE FROM SQLITE_SEQUENCE WHERE NAME = 'counter_queue';");
}

bool WQCounterHelper::dropOldest() {
    auto rows = _db->executeQuery("SELECT id FROM counter_queue ORDER BY id ASC LIMIT 1;");
    if (!rows || !rows->next()) return false;
    const int64_t id = rows->intForColumnIndex(0);
    rows.reset();
    if (!_db->executeUpdate("DELETE FROM counter_queue WHERE id = ?;", {id})) return false;
    _inFlight.erase(id);
    if (_count > 0) --_count;
    return true;
}

bool WQCounterHelper::pushCounter(const std::shared_ptr<WQCounterRequest>& counter) {
    if (!counter || !counter->needRetry || !_db) return false;
    if (counter->dbid >= 0) {
        // A resend that failed again goes to the back of the queue.
        _inFlight.erase(counter->dbid);
        if (_db->executeUpdate("DELETE FROM counter_queue WHERE id = ?;", {counter->dbid}) &&
            _db->changes() > 0 && _count > 0)
            --_count;
        counter->dbid = -1;
    }
    if (_count >= _countLimit) dropOldest();
    if (!_db->executeUpdate("INSERT INTO counter_queue (content) VALUES (?);", {counter->content}))
        return false;
    counter->dbid = _db->lastInsertRowId();
    ++_count;
    return true;
}

std::shared_ptr<WQCounterRequest> WQCounterHelper::popCounter() {
    if (!_db) return nullptr;
    while (true) {
        auto rows = _db->executeQuery("SELECT * FROM counter_queue ORDER BY id ASC LIMIT ?;",
                                      {int64_t(_inFlight.size() + 1)});
        if (!rows) return nullptr;
        int64_t id = -1;
        std::string content;
        while (rows->next()) {
            const int64_t rowId = rows->intForColumn("id");
            if (_inFlight.count(rowId)) continue;
            id = rowId;
            content = rows->stringForColumn("content");
            break;
        }
        rows.reset();
        if (id < 0) return nullptr;
        auto counter = std::make_shared<WQCounterRequest>(content);
        if (counter->counterid.empty()) {
            WQSDKUtil::warn("queued counter %lld is not a counter body; dropped", (long long)id);
            removeCounter(id);
            continue;
        }
        counter->needRetry = true;
        counter->dbid = id;
        _inFlight.insert(id);
        return counter;
    }
}

void WQCounterHelper::removeCounter(int64_t dbid) {
    _inFlight.erase(dbid);
    if (!_db || dbid < 0) return;
    if (_db->executeUpdate("DELETE FROM counter_queue WHERE id = ?;", {dbid}) && _db->changes() > 0 &&
        _count > 0)
        --_count;
}

void WQCounterHelper::releaseCounter(int64_t dbid) {
    _inFlight.erase(dbid);
}
