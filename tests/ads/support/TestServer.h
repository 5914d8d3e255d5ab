#pragma once
// A loopback HTTP or HTTPS server that plays the SDK's endpoints in tests. Answers are
// scripted per path; every request is recorded. HTTPS uses certificates of a test CA made
// at run time, so nothing secret is committed.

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
    Answer(int s = 200, std::string b = "", int delay = 0, std::string loc = "")
        : status(s), body(std::move(b)), delayMs(delay), location(std::move(loc)) {}
    int status;
    std::string body;
    int delayMs;           // stall before answering (time-out tests)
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

private:
    void start();
    std::unique_ptr<httplib::Server> _server;
    std::thread _thread;
    int _port = 0;
    bool _tls = false;
    mutable std::mutex _mutex;
    std::map<std::string, Handler> _handlers;
    std::vector<RecordedRequest> _requests;
};

}  // namespace wqtest
