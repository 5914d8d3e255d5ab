#pragma once
// A loopback HTTP or HTTPS server that plays the SDK's endpoints in tests. Answers are
// scripted per path; every request is recorded. HTTPS uses certificates of a test CA made
// at run time, so nothing secret is committed.
//
// A test that needs a transfer in flight holds its path: the requests wait in the server,
// unanswered, until the test releases them, so what the test sees meanwhile stays true
// however loaded the machine is. Nothing here waits on a clock.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
}

namespace wqtest {

struct RecordedRequest {
    std::string method, path, query, body;
    std::multimap<std::string, std::string> params;  // decoded query
    std::map<std::string, std::string> headers;
    std::string param(const std::string& key) const {
        auto it = params.find(key);
        return it == params.end() ? std::string("<missing>") : it->second;
    }
};

struct Answer {
    Answer(int s = 200, std::string b = "", std::string loc = "")
        : status(s), body(std::move(b)), location(std::move(loc)) {}
    int status;
    std::string body;
    std::string location;  // a redirect target
};

// A certificate authority and a server certificate for 127.0.0.1, made in memory.
class TestCA {
public:
    explicit TestCA(const std::string& folder);
    ~TestCA();
    const std::string& caFile() const { return _caFile; }  // PEM, for the client's trust
    void* serverCert() const { return _serverCert; }       // X509*
    void* serverKey() const { return _serverKey; }         // EVP_PKEY*

private:
    std::string _caFile;
    void* _caKey = nullptr;
    void* _caCert = nullptr;
    void* _serverCert = nullptr;
    void* _serverKey = nullptr;
};

class TestServer {
public:
    using Handler = std::function<Answer(const RecordedRequest&)>;

    TestServer();                           // plain http
    explicit TestServer(const TestCA& ca);  // https
    ~TestServer();

    std::string base() const;  // "http://127.0.0.1:<port>" or "https://..."
    std::string hostPort() const;
    void on(const std::string& path, Handler handler);
    void answer(const std::string& path, int status, const std::string& body);
    // Answers in turn; the last one repeats.
    void answers(const std::string& path, std::vector<Answer> answers);
    std::vector<RecordedRequest> requests(const std::string& path = "") const;
    size_t count(const std::string& path) const { return requests(path).size(); }
    void clear();

    // From now on requests to `path` wait unanswered (they are recorded on arrival). Each
    // one keeps a worker of the server (it has a handful) until it is released.
    void hold(const std::string& path);
    // Lets the oldest held request of `path` be answered; later ones are still held.
    void releaseOne(const std::string& path);
    // Answers every held request of `path` and stops holding it.
    void release(const std::string& path);
    // Requests of `path` waiting now: once a count is reached it stays until a release.
    size_t held(const std::string& path) const;
    // Held requests of every path.
    size_t held() const;

private:
    struct Gate {
        bool holding = false;
        uint64_t arrived = 0;   // tickets handed to held requests, in order of arrival
        uint64_t released = 0;  // tickets below this may be answered
    };
    void start();
    void waitAtGate(const std::string& path);
    std::unique_ptr<httplib::Server> _server;
    std::thread _thread;
    int _port = 0;
    bool _tls = false;
    std::atomic<bool> _listenEnded{false};
    mutable std::mutex _mutex;
    std::condition_variable _gateOpened;
    bool _stopping = false;  // guarded by _mutex: the destructor lets every held request go
    std::map<std::string, Handler> _handlers;
    std::map<std::string, Gate> _gates;
    std::vector<RecordedRequest> _requests;
};

}  // namespace wqtest
