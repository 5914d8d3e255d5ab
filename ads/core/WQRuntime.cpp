#include "ads/core/WQRuntime.h"

#include <ifaddrs.h>
#include <net/if.h>

#include <mutex>
#include <random>

#include "ads/WQCounter.h"
#include "ads/WQReyun.h"
#include "ads/WQSDK.h"
#include "ads/WQSDKUtil.h"
#include "ads/ad/WQAdBackend.h"
#include "ads/ad/WQSDKADWqcpad.h"
#include "core/base/Log.h"
#include "core/files/PlatformPaths.h"

namespace {

std::unique_ptr<WQRuntime> g_runtime;

std::string withSlash(std::string folder) {
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder;
}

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
    if (!g_runtime) install(WQEnvironment{});
    return *g_runtime;
}

bool WQRuntime::exists() {
    return g_runtime != nullptr;
}

void WQRuntime::install(WQEnvironment environment) {
    shutdown();
    g_runtime.reset(new WQRuntime(std::move(environment)));
}

void WQRuntime::shutdown() {
    if (!g_runtime) return;
    // Stop traffic and drop queued work first: their captures point into the state.
    g_runtime->_http.reset();
    g_runtime->_executor->clear();
    g_runtime.reset();
}

WQRuntime::WQRuntime(WQEnvironment environment) : _environment(std::move(environment)) {
    _clock = _environment.clock ? _environment.clock : std::make_shared<WQSystemClock>();
    _preferences =
        _environment.preferences ? _environment.preferences : std::make_shared<WQUserDefaultPreferences>();
    _executor = std::make_unique<WQExecutor>(_clock);
    const WQSettings& s = _environment.settings;
    _http = std::make_unique<WQHttpClient>(
        *_executor, WQTransportSettings{s.allowLoopbackHttp, s.caFile, s.timeoutMs, s.maxBodyBytes});
    if (_environment.random) {
        _random = _environment.random;
    } else {
        auto engine = std::make_shared<std::mt19937>(std::random_device{}());
        _random = [engine] { return uint32_t((*engine)()); };
    }
}

WQRuntime::~WQRuntime() {
    _http.reset();
    if (_executor) _executor->clear();
    _sdk.reset();
    _cpadPresenter.reset();
    _counterHelper.reset();
    _reyunHelper.reset();
}

int WQRuntime::networkKind() {
    return _environment.networkKind ? _environment.networkKind() : interfacesNetworkKind();
}

uint32_t WQRuntime::random() {
    return _random();
}

bool WQRuntime::openURL(const std::string& url) {
    if (url.compare(0, 7, "http://") != 0 && url.compare(0, 8, "https://") != 0) {
        ge2d::logMessage("WQSDK: will not open \"%s\" (only http and https)", url.c_str());
        return false;
    }
    if (!_environment.openURL) {
        ge2d::logMessage("WQSDK: open URL %s", url.c_str());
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

WQSDK& WQRuntime::sdk() {
    if (!_sdk) _sdk.reset(new WQSDK());
    return *_sdk;
}

WQSiteState& WQRuntime::sites() {
    if (!_sites) _sites = std::make_unique<WQSiteState>();
    return *_sites;
}

WQCounterHelper& WQRuntime::counterHelper() {
    if (!_counterHelper)
        _counterHelper = std::make_unique<WQCounterHelper>(cachesFolder() + "wqsdk_counter.db");
    return *_counterHelper;
}

WQReyunHelper& WQRuntime::reyunHelper() {
    if (!_reyunHelper) _reyunHelper = std::make_unique<WQReyunHelper>(cachesFolder() + "reyun_counter.db");
    return *_reyunHelper;
}

WQBackendRegistry& WQRuntime::backends() {
    if (!_backends) _backends = std::make_unique<WQBackendRegistry>();
    return *_backends;
}
