#pragma once
// WQHttpClient: every transfer of the SDK, on one worker thread running a libcurl multi
// handle. A transfer's result is posted to the executor, so callbacks run on the SDK's
// thread. The transport policy is checked before anything is sent; peer and host are
// verified, redirects are not followed, bodies are capped and transfers time out.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ads/core/WQError.h"
#include "ads/core/WQExecutor.h"

struct WQHttpRequest {
    std::string method = "GET";  // "GET" or "POST"
    std::string url;
    std::vector<std::string> headers;  // "Name: value"
    std::string body;
    bool carriesSecret = false;  // never over plain http, URL never logged
};

struct WQHttpResponse {
    WQOptionalError error;  // transport failure or refusal; status and body are then unset
    long status = 0;
    std::string body;
};

struct WQTransportSettings {
    bool allowLoopbackHttp = false;
    std::string caFile;
    long timeoutMs = 60000;
    size_t maxBodyBytes = 1024 * 1024;
};

class WQHttpClient {
public:
    using Completion = std::function<void(const WQHttpResponse&)>;

    WQHttpClient(WQExecutor& executor, WQTransportSettings settings);
    ~WQHttpClient();  // stops the worker; unfinished transfers are dropped without callback

    // Any thread. The completion runs on the executor, also for a refused URL.
    void send(WQHttpRequest request, Completion completion);

    // Transfers handed over and not finished yet.
    size_t pending() const;

private:
    struct Transfer;
    void workerLoop();
    void startTransfer(std::unique_ptr<Transfer> transfer);
    void finishTransfer(Transfer* transfer, int curlCode);
    void post(Completion completion, WQHttpResponse response);

    WQExecutor& _executor;
    WQTransportSettings _settings;
    void* _multi = nullptr;  // CURLM*
    mutable std::mutex _mutex;
    std::vector<std::unique_ptr<Transfer>> _incoming;  // guarded by _mutex
    std::vector<std::unique_ptr<Transfer>> _active;    // worker thread only
    size_t _pending = 0;                               // guarded by _mutex
    bool _stop = false;                                // guarded by _mutex
    std::thread _worker;
};
