#pragma once
// The client for the outside analytics service: each report is a JSON object posted to
// "/receive/rest/<kind>" under the configured base URL. Reports that fail in transit wait
// in "reyun_counter.db" (caches folder) and are posted again, one after each later report
// the service accepts; a stored report leaves the queue only once the service has answered
// it. A stored report is replayed only to a URL under the configured base. The queue lives
// on the SDK's worker: storing and taking return at once.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "ads/core/WQHttpClient.h"
#include "ads/core/WQJson.h"
#include "ads/core/WQRetryQueue.h"

class WQReyunRESTRequest {
public:
    virtual ~WQReyunRESTRequest() = default;
    // Path word of the kind; "" for the base, whose path is "/".
    virtual std::string word() const { return ""; }
    std::string getLocation() const;
    // The kind's context: its parent's with the kind's own fields; null for the base.
    virtual WQJson getContext() const { return nullptr; }
    virtual std::string what() const { return ""; }  // event reports only
    virtual bool retries() const { return true; }

protected:
    static WQJson extend(const WQJson& parent,
                         std::initializer_list<std::pair<const char*, const std::string*>> fields);
};

class WQReyunInstallRequest : public WQReyunRESTRequest {
public:
    std::string word() const override { return "install"; }
    WQJson getContext() const override { return WQJson::object(); }
};

class WQReyunStartupRequest : public WQReyunRESTRequest {
public:
    std::optional<std::string> tz, devicetype, op, network, os, resolution;
    std::string word() const override { return "startup"; }
    WQJson getContext() const override;
};

class WQReyunRegisterRequest : public WQReyunRESTRequest {
public:
    std::string accounttype = "wq", gender = "unknow", age = "-1", serverid = "unknow";
    std::string word() const override { return "register"; }
    WQJson getContext() const override;
};

class WQReyunLoggedinRequest : public WQReyunRESTRequest {
public:
    std::string serverid = "unknow", level = "-1";
    std::string word() const override { return "loggedin"; }
    WQJson getContext() const override;
};

class WQReyunPaymentRequest : public WQReyunLoggedinRequest {
public:
    std::string transactionid, paymenttype = "apple", currencytype = "CNY", currencyamount = "0",
                               virtualcoinamount = "0", iapname, iapamount = "0";
    std::string word() const override { return "payment"; }
    WQJson getContext() const override;
};

class WQReyunEconomyRequest : public WQReyunLoggedinRequest {
public:
    std::string itemname = "unknow", itemamount = "0", itemtotalprice = "0";
    std::string word() const override { return "economy"; }
    WQJson getContext() const override;
};

class WQReyunQuestRequest : public WQReyunLoggedinRequest {
public:
    std::string questid = "unknow", queststatus = "a", questtype = "unknow";
    std::string word() const override { return "quest"; }
    WQJson getContext() const override;
};

class WQReyunEventRequest : public WQReyunLoggedinRequest {
public:
    WQReyunEventRequest(std::string what, const WQJson& context);
    void setEventValue(const WQJson& value, const std::string& key);
    std::string word() const override { return "event"; }
    std::string what() const override { return _what; }
    WQJson getContext() const override;

    WQJson event;  // null or an object

private:
    std::string _what;
};

class WQReyunHeartbeatRequest : public WQReyunLoggedinRequest {
public:
    std::string word() const override { return "heartbeat"; }
    bool retries() const override { return false; }
};

class WQReyunHelper {
public:
    static WQReyunHelper& helper();

    WQReyunHelper();  // the queue "reyun_counter.db" in the caches folder

    void sendRequest(const WQReyunRESTRequest& request);
    WQJson assembleRequest(const WQReyunRESTRequest& request);
    std::string appid();
    // One POST; `queued` is the queue row the body comes from (-1 for a fresh report).
    void sendData(const std::string& body, const std::string& url, bool retry, int64_t queued = -1);
    void retryData(const std::string& body, const std::string& url);
    // Posts the oldest stored report not already on its way.
    void run();
    // The outcome of an answer: accepted ({"status": 0}), dropped, or to be stored.
    enum class Answer { Accepted, Ignored, Dropped, Retry };
    static Answer judgeAnswer(const WQHttpResponse& response);

    uint32_t count() const { return _queue.count(); }

private:
    bool underBase(const std::string& url) const;
    void onAnswer(const WQHttpResponse& response, const std::string& body, const std::string& url, bool retry,
                  int64_t queued);

    std::optional<std::string> reyunAppID;
    WQAsyncRetryQueue _queue;
};
