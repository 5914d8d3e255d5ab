/*
 * Builds, hands out and takes down the services the SDK runs on, through a single runtime held in
 * a global pointer. install ends the old runtime before it makes the new one, and the constructor
 * sets up the clock, executor, worker and HTTP client in that order. Preference changes leave in
 * batches: the executor's after-drain hook passes them to the worker, which writes them. Slow
 * network readings take the same road, sharing only a small block of atomics with the SDK's
 * thread.
 */
#include "ads/core/WQRuntime.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include <mutex>
#include <random>

#include "ads/core/WQTransportPolicy.h"
#include "core/files/FileWrite.h"
#include "core/base/Log.h"
#include "core/base/Macros.h"
#include "core/files/PlatformPaths.h"

namespace {

std::unique_ptr<WQRuntime> g_runtime;

// "/a" becomes "/a/" and "/a/" stays as it is. An empty name stays empty, so it cannot turn into
// the root folder.
std::string withSlash(std::string folder) {
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder;
}

// One interface that is up, running and not loopback is enough to answer Wi-Fi. The flags do not
// tell mobile data apart, so cellular is never the answer here; a host that needs it supplies its
// own networkKind.
int interfacesNetworkKind() {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return kWQNetworkUnknown;
    bool up = false;
    for (ifaddrs* a = list; a; a = a->ifa_next) {
        if ((a->ifa_flags & IFF_UP) && (a->ifa_flags & IFF_RUNNING) && !(a->ifa_flags & IFF_LOOPBACK))
            up = true;
    }
    freeifaddrs(list);
    return up ? kWQNetworkWiFi : kWQNetworkUnknown;
}

}  // namespace

WQRuntime& WQRuntime::get() {
    GE_ASSERT(g_runtime,
              "WQRuntime::get before WQRuntime::install: the host installs the SDK's runtime first");
    return *g_runtime;
}

bool WQRuntime::exists() {
    return g_runtime != nullptr;
}

void WQRuntime::install(WQEnvironment environment) {
    GE_ASSERT(environment.ownFiles, "WQRuntime::install without the run's own files: the host hands them in");
    shutdown();
    // g_runtime is still null while the constructor runs, so nothing the constructor calls may use
    // WQRuntime::get().
    g_runtime.reset(new WQRuntime(std::move(environment)));
}

void WQRuntime::shutdown() {
    if (!g_runtime) return;
    const WQExecutor& ex = *g_runtime->_executor;
    if (ex.mostPerDrain() > 0)
        ge2d::logMessage(
            "WQSDK: longest drain %.3f ms of processor time (%zu tasks); most tasks in a drain %zu",
            ex.longestDrainMs(), ex.longestDrainTasks(), ex.mostPerDrain());
    // Taken down while still installed: the state's destructors may reach the runtime.
    g_runtime->tearDown();
    // The destructor calls tearDown a second time, which by then finds the HTTP client, the worker
    // and the state objects gone.
    g_runtime.reset();
}

WQRuntime::WQRuntime(WQEnvironment environment) : _environment(std::move(environment)) {
    // The parameter has been moved from by now, so everything below reads _environment instead.
    _clock = _environment.clock ? _environment.clock : std::make_shared<WQSystemClock>();
    const WQSettings& s = _environment.settings;
    _executor = std::make_unique<WQExecutor>(_clock, s.drainBudget);
    _worker = std::make_unique<WQWorker>();
    _executor->setAfterDrain([this] { writePreferenceBatch(); });
    _http = std::make_unique<WQHttpClient>(
        *_executor,
        WQTransportSettings{s.allowLoopbackHttp, s.caFile, s.timeoutMs, s.maxBodyBytes, s.maxTransfers});
    // A configured folder is made as the default ones are: the queues and the cache live there.
    for (const std::string* folder : {&s.documentsFolder, &s.cachesFolder}) {
        // A folder that cannot be made is only logged and the runtime still comes up. An empty
        // setting is skipped here, because the folder methods then answer with the platform's
        // default.
        if (!folder->empty() && !ge2d::files::makeFolders(*folder))
            ge2d::logMessage("WQSDK: cannot make the folder \"%s\" (%s)", folder->c_str(),
                             std::strerror(errno));
    }
    _readNetworkKind = _environment.networkKind ? _environment.networkKind : interfacesNetworkKind;
    if (_environment.random) {
        _random = _environment.random;
    } else {
        // The engine sits behind a shared_ptr so that copies of the function draw from one
        // sequence. Copies that each held an engine would repeat one another's numbers.
        auto engine = std::make_shared<std::mt19937>(std::random_device{}());
        _random = [engine] { return uint32_t((*engine)()); };
    }
}

WQRuntime::~WQRuntime() {
    tearDown();
}

void WQRuntime::tearDown() {
    // Stop traffic and drop queued work first: their captures point into the state.
    _http.reset();
    if (_executor) _executor->clear();
    _cpadPresenter.reset();
    while (!_objects.empty()) _objects.pop_back();  // the last made first: it may use the earlier
    // This comes after the objects are dropped, so changes made by their destructors are in the
    // last batch, and before the worker goes, since the batch is posted to it.
    writePreferenceBatch();
    // What the state handed the worker on its way out (queued counters, files) still lands;
    // what the worker posts back meanwhile is dropped with the rest.
    _worker.reset();
    if (_executor) _executor->clear();
}

void WQRuntime::writePreferenceBatch() {
    ge2d::PreferenceStore::Snapshot batch = _preferences.takeBatch();
    if (batch.empty()) return;
    // The worker owns the moved batch and so does not read the live store while the SDK's thread
    // goes on changing it.
    _worker->post([batch = std::move(batch)] {
        if (!batch.write())
            ge2d::logMessage("WQSDK: preference changes not written; the next change writes them");
    });
}

bool WQRuntime::flushPreferences() {
    return _preferences.flush();
}

// The address points into a holder of its own on the heap, so it stays valid when _objects grows
// and moves its entries.
void* WQRuntime::findObject(const std::type_info& type) const {
    for (const auto& [key, holder] : _objects) {
        if (key == std::type_index(type)) return holder->address();
    }
    return nullptr;
}

int WQRuntime::networkKind() {
    // Reading the interfaces takes system calls and a netlink dump, most of an answer's drain:
    // after the first reading the worker reads them, and the SDK's thread takes the last one.
    const double now = _clock->now();
    int kind = _network->kind.load();
    if (kind < 0) {
        kind = _readNetworkKind();
        _network->kind.store(kind);
        _networkReadAt = now;
        return kind;
    }
    // A clock that went backwards counts as stale too; otherwise no new reading would come until
    // it caught up. With a refresh of 10 seconds and the last reading at 100, a call at 105 just
    // answers the stored kind, while a call at 110 also posts a new reading and still returns the
    // old kind.
    const bool stale = now < _networkReadAt || now - _networkReadAt >= settings().networkKindRefreshSeconds;
    // The exchange lets one reading be under way at a time, however many calls find the value
    // stale before the worker gets to it.
    if (stale && !_network->reading.exchange(true)) {
        _networkReadAt = now;
        // The task holds the shared block and a copy of the reader, not the runtime itself, so it
        // touches no runtime members from the worker's thread.
        _worker->post([network = _network, read = _readNetworkKind] {
            network->kind.store(read());
            network->reading.store(false);
        });
    }
    return kind;
}

uint32_t WQRuntime::random() {
    return _random();
}

bool WQRuntime::openURL(const std::string& url) {
    if (url.compare(0, 7, "http://") != 0 && url.compare(0, 8, "https://") != 0) {
        ge2d::logMessage("WQSDK: will not open \"%s\" (only http and https)",
                         wqEscapeForLog(wqUrlForLog(url)).c_str());
        return false;
    }
    // Without a host opener the URL is only logged, yet the answer is true, as if it had been
    // opened.
    if (!_environment.openURL) {
        ge2d::logMessage("WQSDK: open URL %s", wqEscapeForLog(wqUrlForLog(url)).c_str());
        return true;
    }
    return _environment.openURL(url);
}

std::string WQRuntime::documentsFolder() const {
    const std::string& f = _environment.settings.documentsFolder;
    return f.empty() ? ge2d::files::documentsFolder() : withSlash(f);
}

std::string WQRuntime::cachesFolder() const {
    const std::string& f = _environment.settings.cachesFolder;
    return f.empty() ? ge2d::files::cachesFolder() : withSlash(f);
}

std::string WQRuntime::bundleFolder() const {
    const std::string& f = _environment.settings.bundleFolder;
    return f.empty() ? ge2d::files::resourceRoot() + "res/" : withSlash(f);
}
