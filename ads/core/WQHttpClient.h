#pragma once
// WQHttpClient: every transfer of the SDK, on one worker thread running a libcurl multi
// handle. libcurl is loaded and the handle made when the first transfer arrives: a client
// that never sends loads nothing, and without libcurl every transfer fails with the reason.
// A transfer's result is posted to the executor, so callbacks run on the SDK's thread; what
// is costly to make of a body (parsing, decoding) a request can have done on the worker
// first. The transport policy is checked before anything is sent; peer and host are
// verified, redirects are not followed, bodies are capped, transfers time out, and at most a
// few run at once (the rest wait their turn), so sockets stay few.

#include <any>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ads/core/WQError.h"
#include "ads/core/WQExecutor.h"

struct WQHttpResponse;

struct WQHttpRequest {
    std::string method = "GET";  // "GET" or "POST"
    std::string url;
    std::vector<std::string> headers;  // "Name: value"
    std::string body;
    bool carriesSecret = false;  // never over plain http
    size_t maxBodyBytes = 0;     // a body larger than this fails; 0: the client's cap
    long timeoutMs = 0;          // the whole transfer, when shorter than the client's; 0: the client's
    // Runs on the worker thread on a body that arrived, before the completion is posted:
    // parsing or decoding that would stall the SDK's thread. It leaves its work in `digested`.
    std::function<void(WQHttpResponse&)> digest;
};

struct WQHttpResponse {
    WQOptionalError error;  // transport failure or refusal; status and body are then unset
    long status = 0;
    std::string body;
    std::any digested;  // what the request's digest made of the body
};

struct WQTransportSettings {
    bool allowLoopbackHttp = false;
    std::string caFile;
    long timeoutMs = 60000;
    size_t maxBodyBytes = 1024 * 1024;
    size_t maxActive = 4;  // transfers running at once
};

class WQHttpClient {
public:
    // The response is the completion's own (it may move what it needs out of it).
    using Completion = std::function<void(WQHttpResponse&)>;

    WQHttpClient(WQExecutor& executor, WQTransportSettings settings);
    ~WQHttpClient();  // stops the worker; unfinished transfers are dropped without callback

    // Any thread. The completion runs on the executor, also for a refused URL.
    void send(WQHttpRequest request, Completion completion);

    // Transfers handed over and not finished yet (running or waiting their turn).
    size_t pending() const;
    // The most transfers that ran at once so far.
    size_t mostActive() const;

private:
    struct Transfer;
    void workerLoop();
    void startTransfer(std::unique_ptr<Transfer> transfer);
    void finishTransfer(Transfer* transfer, int curlCode);
    void post(Completion completion, WQHttpResponse response);
    void wakeWorker();
    // Waits for the first transfer, then loads libcurl and makes the multi handle; false
    // when the client stops first or libcurl is missing (then fails every transfer).
    bool startCurl();

    WQExecutor& _executor;
    WQTransportSettings _settings;
    void* _multi = nullptr;  // CURLM*, made by the worker; guarded by _mutex
    mutable std::mutex _mutex;
    std::condition_variable _firstWork;                // the worker waits on it for the first transfer
    std::vector<std::unique_ptr<Transfer>> _incoming;  // guarded by _mutex
    std::deque<std::unique_ptr<Transfer>> _waiting;    // worker thread only
    std::vector<std::unique_ptr<Transfer>> _active;    // worker thread only
    size_t _pending = 0;                               // guarded by _mutex
    size_t _mostActive = 0;                            // guarded by _mutex
    bool _stop = false;                                // guarded by _mutex
    std::thread _worker;
};
