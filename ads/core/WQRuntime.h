#pragma once
// WQRuntime: the services the SDK runs on (executor, clock, HTTP client, preference store,
// settings, network kind, random numbers, URL opener) and, with them, every piece of
// SDK state that lives for the process. Installing a new runtime drops the old one whole,
// so tests start each case from a clean SDK; the host installs one at start-up (or lets
// the first SDK call make one from the defaults).

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "ads/core/WQClock.h"
#include "ads/core/WQExecutor.h"
#include "ads/core/WQHttpClient.h"
#include "ads/core/WQPreferences.h"
#include "ads/core/WQSettings.h"

class WQSDK;
class WQCounterHelper;
class WQReyunHelper;
struct WQSiteState;
class WQBackendRegistry;
class WQCPADPresenter;

// Network kinds as `isWIFI` answers them.
enum WQNetworkKind : int { kWQNetworkCellular = 0, kWQNetworkWiFi = 1, kWQNetworkUnknown = 2 };

struct WQEnvironment {
    WQSettings settings;
    std::shared_ptr<WQClock> clock;              // null: the system clock
    std::shared_ptr<WQPreferences> preferences;  // null: the engine's user defaults
    std::function<int()> networkKind;  // null: Wi-Fi when a non-loopback interface is up, else unknown
    std::function<uint32_t()> random;  // null: a generator seeded from the system
    std::function<bool(const std::string&)> openURL;  // null: URLs are only logged
};

class WQRuntime {
public:
    static WQRuntime& get();
    static void install(WQEnvironment environment);
    static void shutdown();
    static bool exists();

    ~WQRuntime();

    WQExecutor& executor() { return *_executor; }
    WQHttpClient& http() { return *_http; }
    const WQClock& clock() const { return *_clock; }
    WQPreferences& preferences() { return *_preferences; }
    const WQSettings& settings() const { return _environment.settings; }
    int networkKind();
    uint32_t random();
    // Opens an http or https URL through the host; anything else is refused and logged.
    bool openURL(const std::string& url);

    // Folders, each ending in "/".
    std::string documentsFolder() const;
    std::string cachesFolder() const;
    std::string bundleFolder() const;

    // Process-long SDK state, made on first use.
    WQSDK& sdk();
    WQSiteState& sites();
    WQCounterHelper& counterHelper();
    WQReyunHelper& reyunHelper();
    WQBackendRegistry& backends();
    // The host's presenter of the cross-promotion offer (none: the offer cannot show).
    std::shared_ptr<WQCPADPresenter> cpadPresenter() const { return _cpadPresenter; }
    void setCPADPresenter(std::shared_ptr<WQCPADPresenter> presenter) {
        _cpadPresenter = std::move(presenter);
    }

private:
    explicit WQRuntime(WQEnvironment environment);

    WQEnvironment _environment;
    std::shared_ptr<WQClock> _clock;
    std::shared_ptr<WQPreferences> _preferences;
    std::unique_ptr<WQExecutor> _executor;
    std::unique_ptr<WQHttpClient> _http;
    std::function<uint32_t()> _random;

    std::unique_ptr<WQSiteState> _sites;
    std::unique_ptr<WQSDK> _sdk;
    std::unique_ptr<WQCounterHelper> _counterHelper;
    std::unique_ptr<WQReyunHelper> _reyunHelper;
    std::unique_ptr<WQBackendRegistry> _backends;
    std::shared_ptr<WQCPADPresenter> _cpadPresenter;
};
