#include "TestServer.h"

#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <stdexcept>

namespace wqtest {
namespace {

EVP_PKEY* newKey() {
    return EVP_EC_gen("P-256");
}

void addExtension(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (!ext) throw std::runtime_error("test CA: bad extension");
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

X509* newCert(const char* commonName, EVP_PKEY* key, X509* issuer, EVP_PKEY* issuerKey, long serial,
              bool ca) {
    X509* cert = X509_new();
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), serial);
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 7 * 24 * 3600);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName),
                               -1, -1, 0);
    X509_set_issuer_name(cert, issuer ? X509_get_subject_name(issuer) : name);
    X509* signer = issuer ? issuer : cert;
    if (ca) {
        addExtension(cert, signer, NID_basic_constraints, "critical,CA:TRUE");
        addExtension(cert, signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        addExtension(cert, signer, NID_basic_constraints, "CA:FALSE");
        addExtension(cert, signer, NID_subject_alt_name, "IP:127.0.0.1");
        addExtension(cert, signer, NID_ext_key_usage, "serverAuth");
    }
    X509_sign(cert, issuerKey, EVP_sha256());
    return cert;
}

}  // namespace

TestCA::TestCA(const std::string& folder) {
    auto* caKey = newKey();
    auto* caCert = newCert("kolva test CA", caKey, nullptr, caKey, 1, true);
    auto* serverKey = newKey();
    auto* serverCert = newCert("127.0.0.1", serverKey, caCert, caKey, 2, false);
    _caKey = caKey;
    _caCert = caCert;
    _serverKey = serverKey;
    _serverCert = serverCert;
    _caFile = folder + "/test-ca.pem";
    FILE* f = std::fopen(_caFile.c_str(), "w");
    if (!f) throw std::runtime_error("test CA: cannot write " + _caFile);
    PEM_write_X509(f, caCert);
    std::fclose(f);
}

TestCA::~TestCA() {
    X509_free(static_cast<X509*>(_serverCert));
    EVP_PKEY_free(static_cast<EVP_PKEY*>(_serverKey));
    X509_free(static_cast<X509*>(_caCert));
    EVP_PKEY_free(static_cast<EVP_PKEY*>(_caKey));
}

TestServer::TestServer() : _server(new httplib::Server()) {
    start();
}

TestServer::TestServer(const TestCA& ca)
    : _server(new httplib::SSLServer(static_cast<X509*>(ca.serverCert()),
                                     static_cast<EVP_PKEY*>(ca.serverKey()))),
      _tls(true) {
    start();
}

void TestServer::start() {
    auto handle = [this](const httplib::Request& req, httplib::Response& res) {
        RecordedRequest r;
        r.method = req.method;
        r.path = req.path;
        const size_t q = req.target.find('?');
        r.query = q == std::string::npos ? "" : req.target.substr(q + 1);
        r.body = req.body;
        for (const auto& [k, v] : req.params) r.params.emplace(k, v);
        for (const auto& [k, v] : req.headers) r.headers[k] = v;
        {
            std::lock_guard<std::mutex> lock(_mutex);
            _requests.push_back(r);
        }
        waitAtGate(r.path);
        Handler handler;
        {
            std::lock_guard<std::mutex> lock(_mutex);
            auto it = _handlers.find(r.path);
            if (it != _handlers.end()) handler = it->second;
        }
        Answer a = handler ? handler(r) : Answer{404, "{}"};
        res.status = a.status;
        // One request per connection: the client never reuses a connection this server is
        // about to close, and the server can stop at once.
        res.set_header("Connection", "close");
        if (!a.location.empty()) res.set_header("Location", a.location);
        res.set_content(a.body, "application/json");
    };
    _server->Get(".*", handle);
    _server->Post(".*", handle);
    // A client on a loaded machine may take a while to send its request; the server's
    // waits only end a connection nobody uses (stopping closes them anyway).
    _server->set_read_timeout(60, 0);
    _server->set_write_timeout(60, 0);
    _port = _server->bind_to_any_port("127.0.0.1");
    if (_port <= 0) throw std::runtime_error("test server: cannot bind a loopback port");
    _thread = std::thread([this] {
        _server->listen_after_bind();
        _listenEnded = true;
    });
    // Running, a state that lasts until stop: a stop before the accept loop started would
    // not end it.
    while (!_server->is_running() && !_listenEnded) std::this_thread::yield();
    if (!_server->is_running()) throw std::runtime_error("test server: the accept loop did not start");
}

TestServer::~TestServer() {
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _stopping = true;
    }
    _gateOpened.notify_all();  // held requests answer, so their workers can finish
    _server->stop();
    if (_thread.joinable()) _thread.join();
}

void TestServer::waitAtGate(const std::string& path) {
    std::unique_lock<std::mutex> lock(_mutex);
    auto it = _gates.find(path);
    if (it == _gates.end() || !it->second.holding) return;
    const uint64_t ticket = it->second.arrived++;
    Gate& gate = it->second;  // map nodes stay put
    _gateOpened.wait(lock, [&] { return _stopping || !gate.holding || ticket < gate.released; });
}

void TestServer::hold(const std::string& path) {
    std::lock_guard<std::mutex> lock(_mutex);
    _gates[path].holding = true;
}

void TestServer::releaseOne(const std::string& path) {
    {
        std::lock_guard<std::mutex> lock(_mutex);
        Gate& gate = _gates[path];
        if (gate.released < gate.arrived) ++gate.released;
    }
    _gateOpened.notify_all();
}

void TestServer::release(const std::string& path) {
    {
        std::lock_guard<std::mutex> lock(_mutex);
        Gate& gate = _gates[path];
        gate.holding = false;
        gate.released = gate.arrived;
    }
    _gateOpened.notify_all();
}

size_t TestServer::held(const std::string& path) const {
    std::lock_guard<std::mutex> lock(_mutex);
    auto it = _gates.find(path);
    return it == _gates.end() ? 0 : size_t(it->second.arrived - it->second.released);
}

size_t TestServer::held() const {
    std::lock_guard<std::mutex> lock(_mutex);
    size_t total = 0;
    for (const auto& [path, gate] : _gates) total += size_t(gate.arrived - gate.released);
    return total;
}

std::string TestServer::hostPort() const {
    return "127.0.0.1:" + std::to_string(_port);
}
std::string TestServer::base() const {
    return (_tls ? "https://" : "http://") + hostPort();
}

void TestServer::on(const std::string& path, Handler handler) {
    std::lock_guard<std::mutex> lock(_mutex);
    _handlers[path] = std::move(handler);
}

void TestServer::answer(const std::string& path, int status, const std::string& body) {
    on(path, [status, body](const RecordedRequest&) { return Answer{status, body}; });
}

void TestServer::answers(const std::string& path, std::vector<Answer> list) {
    auto shared = std::make_shared<std::vector<Answer>>(std::move(list));
    auto index = std::make_shared<size_t>(0);
    on(path, [shared, index](const RecordedRequest&) {
        const Answer a = (*shared)[std::min(*index, shared->size() - 1)];
        ++*index;
        return a;
    });
}

std::vector<RecordedRequest> TestServer::requests(const std::string& path) const {
    std::lock_guard<std::mutex> lock(_mutex);
    if (path.empty()) return _requests;
    std::vector<RecordedRequest> out;
    for (const auto& r : _requests)
        if (r.path == path) out.push_back(r);
    return out;
}

void TestServer::clear() {
    std::lock_guard<std::mutex> lock(_mutex);
    _requests.clear();
}

}  // namespace wqtest
