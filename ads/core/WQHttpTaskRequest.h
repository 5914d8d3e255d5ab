#pragma once
// WQHttpTaskRequest: the base of every request the SDK sends to its own servers. `run`
// queues the sending step behind the site test; the answer's outcome reaches the delegate
// on the SDK's thread. Subclasses choose the site and path, add parameters and reshape
// the result. Also the user tasks: register, log in and bind a user of the SDK's own
// platform or of a partner platform.

#include <any>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "ads/core/WQError.h"
#include "ads/core/WQHttpClient.h"
#include "ads/core/WQJson.h"
#include "ads/core/WQQuery.h"

class WQHttpTaskRequest;

// The caller's label of a task, handed back with its completion.
using WQTag = std::any;
// success, the task's tag, the result (or {"kWQSDKServiceResultErrorInfo": error}).
using WQTaskCallback = std::function<void(bool, const WQTag&, const WQJson&)>;

class WQHttpTaskRequestDelegate {
public:
    virtual ~WQHttpTaskRequestDelegate() = default;
    virtual void onRequest(const std::shared_ptr<WQHttpTaskRequest>& request, const WQJson& result) = 0;
    virtual void onRequest(const std::shared_ptr<WQHttpTaskRequest>& request, const WQError& error) = 0;
};

// How an answer ends: success with the decoded body, or an error.
struct WQAnswerOutcome {
    bool success = false;
    WQJson decoded;
    WQError error;
};

class WQHttpTaskRequest : public std::enable_shared_from_this<WQHttpTaskRequest> {
public:
    virtual ~WQHttpTaskRequest() = default;

    WQTaskCallback callback;
    WQHttpTaskRequestDelegate* delegate = nullptr;  // not owned
    WQTag tag;

    // Sends after the requests queued before it (behind the site test's queue).
    void run();
    virtual void runWithoutWaitBestSite();

    virtual WQParams getParameters();
    std::string assembleParameters();
    virtual WQJson parseResult(const WQJson& answer) { return answer; }
    // Site and path, ending where the query starts; none when no site is known.
    virtual std::optional<std::string> baseURL();
    // Requests with a password go only over https.
    virtual bool carriesSecret() const { return false; }
    // The largest answer taken; a larger one fails as "answer too large". 0: the client's cap.
    virtual size_t maxAnswerBytes() const { return 0; }
    // The whole transfer's time-out when it must be shorter than the client's; 0: the client's.
    virtual long timeoutMs() const { return 0; }

    // The outcome table of an answer to a GET task, as a pure function.
    static WQAnswerOutcome decideAnswer(const WQHttpResponse& response);

protected:
    void deliverFailure(const WQError& error);
    // The outcome, decided on the HTTP worker when the response carries it.
    void deliverAnswer(WQHttpResponse& response);
    // A successful answer's decoded body: parseResult, then the delegate.
    virtual void deliverSuccess(WQJson decoded);
    static std::vector<std::string> jsonHeaders();
};

// Base of the user tasks: the common parameters plus "wqid".
class WQUserTaskRequest : public WQHttpTaskRequest {
public:
    WQParams getParameters() override;
    // {"id", "userRegisterDate"} from the answer's "user", or none without one.
    WQJson parseResult(const WQJson& answer) override;
};

class WQPlatformRegisterTaskRequest : public WQUserTaskRequest {
public:
    std::string userName, userPassword;
    WQParams getParameters() override;
    bool carriesSecret() const override { return true; }
};

class WQPartnerRegisterTaskRequest : public WQUserTaskRequest {
public:
    std::string puid, partner;
    WQParams getParameters() override;
};

class WQPlatformLoginTaskRequest : public WQUserTaskRequest {
public:
    std::string userName, userPassword;
    WQParams getParameters() override;
    bool carriesSecret() const override { return true; }
};

class WQPartnerLoginTaskRequest : public WQUserTaskRequest {
public:
    std::string puid, partner;
    WQParams getParameters() override;
};

class WQPartnerBindTaskRequest : public WQUserTaskRequest {
public:
    std::string puid, partner;
    bool isnew = false;
    WQParams getParameters() override;
    WQJson parseResult(const WQJson& answer) override;
};

// The request of the best-site test: one per candidate host; its own delegate.
class WQSiteTestRequest : public WQHttpTaskRequest, public WQHttpTaskRequestDelegate {
public:
    WQSiteTestRequest(std::string host, bool forced);

    std::string host;
    bool isTesting;
    int64_t time;  // creation, milliseconds since 1970

    int64_t getTime() const;
    std::optional<std::string> baseURL() override;
    // A host slower than this is no best site: the start does not wait for it.
    long timeoutMs() const override;
    WQParams getParameters() override;
    WQJson parseResult(const WQJson& answer) override;
    void onRequest(const std::shared_ptr<WQHttpTaskRequest>& request, const WQJson& result) override;
    void onRequest(const std::shared_ptr<WQHttpTaskRequest>& request, const WQError& error) override;
};
