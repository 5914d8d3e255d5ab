/*
 * Passes each request through three queues. send checks the policy and puts a Transfer in
 * _incoming under the lock; the worker moves it to _waiting, starts it into _active when a slot is
 * free, and finishTransfer posts the response to the executor. The worker alone drives the curl
 * handles, except that other threads may wake the multi handle and the destructor cleans up after
 * joining.
 */
#include "ads/core/WQHttpClient.h"

#include <algorithm>

#include "ads/core/WQCurlLibrary.h"
#include "ads/core/WQTransportPolicy.h"
#include "core/base/Log.h"
#include "core/util/ThreadName.h"

// Lives on the heap behind a unique_ptr because libcurl keeps its raw address, and pointers into
// its request body, while the transfer runs. Moving the unique_ptr between queues leaves that
// address unchanged.
struct WQHttpClient::Transfer {
    WQHttpRequest request;
    Completion completion;
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    std::string body;
    bool tooLarge = false;
    size_t cap = 0;

    // Made on the worker once libcurl is loaded.
    ~Transfer() {
        // Both stay null for a transfer that was never started, so destroying one does not need
        // libcurl to be loaded.
        if (headers) wqCurl()->slist_free_all(headers);
        if (easy) wqCurl()->easy_cleanup(easy);
    }
};

namespace {

size_t writeBody(char* data, size_t size, size_t count, void* user) {
    auto* body = static_cast<std::string*>(user);
    body->append(data, size * count);
    // libcurl takes any other count than the one it passed in as a write error.
    return size * count;
}

WQError errorForCurl(CURLcode code) {
    const std::string text = wqCurl()->easy_strerror(code);
    switch (code) {
        case CURLE_OPERATION_TIMEDOUT:
            return {"timed out: " + text, wqerror::kTimedOut};
        case CURLE_COULDNT_CONNECT:
        case CURLE_COULDNT_RESOLVE_HOST:
            return {"cannot connect: " + text, wqerror::kCannotConnect};
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_CONNECT_ERROR:
            return {"untrusted peer: " + text, wqerror::kUntrustedPeer};
        // Raised when libcurl itself sees the size limit passed; finishTransfer reports the same
        // error when the write callback hit the cap.
        case CURLE_FILESIZE_EXCEEDED:
            return {"answer too large", wqerror::kTooLarge};
        default:
            return {"transfer failed: " + text, wqerror::kUnknown};
    }
}

}  // namespace

WQHttpClient::WQHttpClient(WQExecutor& executor, WQTransportSettings settings)
    : _executor(executor), _settings(std::move(settings)) {
    // Started in the body, once every member the worker reads has been initialized.
    _worker = std::thread([this] { workerLoop(); });
}

WQHttpClient::~WQHttpClient() {
    {
        std::lock_guard<std::mutex> lock(_mutex);
        // Set before the wakeup, so the worker finds it when it wakes. After the join no other
        // thread touches the queues, and they need no lock.
        _stop = true;
    }
    wakeWorker();
    _worker.join();
    if (_multi) {
        // Easy handles must leave the multi handle before ~Transfer cleans them up, and the multi
        // handle itself goes last.
        for (auto& t : _active) wqCurl()->multi_remove_handle(static_cast<CURLM*>(_multi), t->easy);
    }
    _active.clear();
    _waiting.clear();
    _incoming.clear();
    if (_multi) wqCurl()->multi_cleanup(static_cast<CURLM*>(_multi));
}

size_t WQHttpClient::pending() const {
    std::lock_guard<std::mutex> lock(_mutex);
    return _pending;
}

size_t WQHttpClient::mostActive() const {
    std::lock_guard<std::mutex> lock(_mutex);
    return _mostActive;
}

void WQHttpClient::post(Completion completion, WQHttpResponse response) {
    // The lambda is mutable so that the completion gets a response it may move from.
    _executor.post([completion = std::move(completion), response = std::move(response)]() mutable {
        completion(response);
    });
}

void WQHttpClient::send(WQHttpRequest request, Completion completion) {
    // Checked on the caller's thread. A refused request never reaches the worker or the pending
    // count, yet its completion still goes through the executor and is not called from inside
    // send.
    const WQPolicyVerdict verdict =
        wqCheckTransportPolicy(request.url, _settings.allowLoopbackHttp, request.carriesSecret);
    if (!verdict.allowed) {
        // Host and path only: identifiers travel in the query.
        ge2d::logMessage("WQSDK: request refused (%s): %s", verdict.reason.c_str(),
                         wqEscapeForLog(wqUrlForLog(request.url)).c_str());
        WQHttpResponse refused;
        refused.error = WQError{"refused: " + verdict.reason, wqerror::kRefusedByPolicy};
        post(std::move(completion), std::move(refused));
        return;
    }
    auto transfer = std::make_unique<Transfer>();
    transfer->request = std::move(request);
    transfer->completion = std::move(completion);
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _incoming.push_back(std::move(transfer));
        ++_pending;
    }
    wakeWorker();
}

void WQHttpClient::wakeWorker() {
    void* multi = nullptr;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        // Null means the worker has not yet come to its first look at _incoming in workerLoop, so
        // what was just queued will be found there. The lock is released before libcurl is called.
        multi = _multi;
    }
    // Before the first transfer the worker waits on the condition; after it, in curl's poll.
    if (multi) {
        // A wakeup sent before the worker reaches multi_poll ends that next poll at once, so it is
        // not lost.
        wqCurl()->multi_wakeup(static_cast<CURLM*>(multi));
    } else {
        _firstWork.notify_one();
    }
}

bool WQHttpClient::startCurl() {
    {
        std::unique_lock<std::mutex> lock(_mutex);
        // The predicate covers spurious wakeups and a notify that came before the wait. The
        // transfer stays in _incoming for whichever loop runs next.
        _firstWork.wait(lock, [this] { return _stop || !_incoming.empty(); });
        if (_stop) return false;
    }
    const WQCurlLibrary* curl = wqCurl();
    CURLM* multi = curl ? curl->multi_init() : nullptr;
    if (multi) {
        std::lock_guard<std::mutex> lock(_mutex);
        _multi = multi;
        return true;
    }
    // Without libcurl nothing is sent: every transfer fails at once, now and later.
    const std::string why = curl ? "cannot start a transfer" : wqCurlError();
    // The thread stays alive only to answer: it sleeps until something is sent, fails the whole
    // batch, and ends when the client stops.
    while (true) {
        std::vector<std::unique_ptr<Transfer>> incoming;
        {
            std::unique_lock<std::mutex> lock(_mutex);
            _firstWork.wait(lock, [this] { return _stop || !_incoming.empty(); });
            if (_stop) return false;
            incoming.swap(_incoming);
            _pending -= incoming.size();
        }
        for (auto& t : incoming) {
            WQHttpResponse response;
            response.error = WQError{"transfer failed: " + why, wqerror::kUnknown};
            post(std::move(t->completion), std::move(response));
        }
    }
}

void WQHttpClient::startTransfer(std::unique_ptr<Transfer> t) {
    const WQCurlLibrary& curl = *wqCurl();
    t->easy = curl.easy_init();
    // The request can lower the client's cap but not raise it. With a client cap of 1048576,
    // asking for 65536 gives 65536, asking for 5000000 gives 1048576, and 0 gives 1048576.
    t->cap = t->request.maxBodyBytes ? std::min(t->request.maxBodyBytes, _settings.maxBodyBytes)
                                     : _settings.maxBodyBytes;
    CURL* e = t->easy;
    curl.easy_setopt(e, CURLOPT_URL, t->request.url.c_str());
    curl.easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl.easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
    // Keeps libcurl from using signals for its timeouts, which do not suit a process with several
    // threads.
    curl.easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    const long timeout =
        t->request.timeoutMs > 0 ? std::min(t->request.timeoutMs, _settings.timeoutMs) : _settings.timeoutMs;
    curl.easy_setopt(e, CURLOPT_TIMEOUT_MS, timeout);
    // The first option checks the certificate chain, the second that the certificate names the
    // host; one without the other would accept a wrong peer.
    curl.easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl.easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!_settings.caFile.empty()) curl.easy_setopt(e, CURLOPT_CAINFO, _settings.caFile.c_str());
    curl.easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(t->cap));
    // The plus turns the lambda into a plain function pointer, which is what libcurl calls. The
    // callback counts bytes as they arrive, so the cap also holds for an answer that announces no
    // length. With a cap of 100 and 90 bytes held, a chunk of 10 fits and one of 11 aborts.
    curl.easy_setopt(
        e, CURLOPT_WRITEFUNCTION, +[](char* d, size_t s, size_t n, void* u) -> size_t {
            auto* tr = static_cast<Transfer*>(u);
            if (tr->body.size() + s * n > tr->cap) {
                tr->tooLarge = true;
                return 0;  // aborts the transfer
            }
            return writeBody(d, s, n, &tr->body);
        });
    curl.easy_setopt(e, CURLOPT_WRITEDATA, t.get());
    for (const std::string& h : t->request.headers) t->headers = curl.slist_append(t->headers, h.c_str());
    // No "Expect: 100-continue" round trip for our small bodies.
    t->headers = curl.slist_append(t->headers, "Expect:");
    // libcurl does not copy the list, so it stays with the Transfer until the handle is done.
    curl.easy_setopt(e, CURLOPT_HTTPHEADER, t->headers);
    if (t->request.method == "POST") {
        curl.easy_setopt(e, CURLOPT_POST, 1L);
        // The explicit size lets a body contain zero bytes. POSTFIELDS keeps only the pointer, so
        // request.body must not change while the transfer runs.
        curl.easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(t->request.body.size()));
        curl.easy_setopt(e, CURLOPT_POSTFIELDS, t->request.body.data());
    } else {
        curl.easy_setopt(e, CURLOPT_HTTPGET, 1L);
    }
    // Lets workerLoop get from a finished easy handle back to its Transfer.
    curl.easy_setopt(e, CURLOPT_PRIVATE, t.get());
    curl.multi_add_handle(static_cast<CURLM*>(_multi), e);
    _active.push_back(std::move(t));
    std::lock_guard<std::mutex> lock(_mutex);
    _mostActive = std::max(_mostActive, _active.size());
}

void WQHttpClient::finishTransfer(Transfer* t, int curlCode) {
    WQHttpResponse response;
    const auto code = CURLcode(curlCode);
    // Tested first, because the aborted write comes back from libcurl as a write error and would
    // be reported as an unknown failure.
    if (t->tooLarge) {
        response.error = WQError{"answer too large", wqerror::kTooLarge};
    } else if (code != CURLE_OK) {
        response.error = errorForCurl(code);
    } else {
        // Any HTTP status counts as an arrived answer here: a 404 leaves error unset and reaches
        // the completion with its status and body.
        wqCurl()->easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &response.status);
        response.body = std::move(t->body);
        // Runs on the worker without the lock, so a slow digest holds up the other transfers but
        // not send.
        if (t->request.digest) t->request.digest(response);
    }
    if (response.error) {
        // Host and path only: identifiers travel in the query.
        ge2d::logMessage("WQSDK: %s %s failed: %s", t->request.method.c_str(),
                         wqEscapeForLog(wqUrlForLog(t->request.url)).c_str(), response.error->domain.c_str());
    }
    post(std::move(t->completion), std::move(response));
    // The handle leaves the multi before the erase below destroys the Transfer; t must not be used
    // after that.
    wqCurl()->multi_remove_handle(static_cast<CURLM*>(_multi), t->easy);
    auto it = std::find_if(_active.begin(), _active.end(), [t](const auto& p) { return p.get() == t; });
    if (it != _active.end()) _active.erase(it);
    std::lock_guard<std::mutex> lock(_mutex);
    --_pending;
}

void WQHttpClient::workerLoop() {
    ge2d::nameThisThread("kolva-http");
    if (!startCurl()) return;
    const WQCurlLibrary& curl = *wqCurl();
    auto* multi = static_cast<CURLM*>(_multi);
    while (true) {
        std::vector<std::unique_ptr<Transfer>> incoming;
        {
            std::lock_guard<std::mutex> lock(_mutex);
            if (_stop) return;
            incoming.swap(_incoming);
        }
        for (auto& t : incoming) _waiting.push_back(std::move(t));
        // The floor of 1 keeps a maxActive of 0 from leaving everything waiting for good. With 6
        // waiting and a limit of 4, 4 start and 2 wait.
        while (!_waiting.empty() && _active.size() < std::max<size_t>(1, _settings.maxActive)) {
            startTransfer(std::move(_waiting.front()));
            _waiting.pop_front();
        }
        int running = 0;
        curl.multi_perform(multi, &running);
        int left = 0;
        bool finished = false;
        while (CURLMsg* msg = curl.multi_info_read(multi, &left)) {
            if (msg->msg != CURLMSG_DONE) continue;
            Transfer* t = nullptr;
            curl.easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &t);
            // The result is read before the call, since removing the handle inside finishTransfer
            // makes msg invalid.
            if (t) finishTransfer(t, int(msg->data.result));
            finished = true;
        }
        // A freed slot goes to a waiting transfer at once.
        if (!(finished && !_waiting.empty())) curl.multi_poll(multi, nullptr, 0, 1000, nullptr);
    }
}
