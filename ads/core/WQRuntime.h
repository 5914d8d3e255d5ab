#pragma once
// WQRuntime: the services the SDK runs on (executor, clock, HTTP client, preference store,
// settings, network kind, random numbers, URL opener, the host's advert backends and
// cross-promotion presenter, the run's own files) and, with them, every piece of SDK state that
// lives for the process. Installing a new runtime drops the old one whole, so tests start each
// case from a clean SDK (what the run's own files hold is the run's: a test starts a run of its
// own with files of its own). The host installs one at start-up; asking for it before is a
// programmer error (reading never installs one).

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <typeindex>
#include <utility>
#include <vector>

#include "ads/core/WQAdBackend.h"
#include "ads/core/WQCPADPresenter.h"
#include "ads/core/WQClock.h"
#include "ads/core/WQExecutor.h"
#include "ads/core/WQHttpClient.h"
#include "ads/core/WQPreferences.h"
#include "ads/core/WQSettings.h"
#include "ads/core/WQWorker.h"

// Network kinds as `isWIFI` answers them.
enum WQNetworkKind : int { kWQNetworkCellular = 0, kWQNetworkWiFi = 1, kWQNetworkUnknown = 2 };

namespace ge2d::files {
class OwnFiles;
}

struct WQEnvironment {
    // The run's own files, made by the program at its start (they outlive the runtime): the
    // SDK's files it could neither use nor keep aside are held there (WQOwnFiles.h). Required.
    ge2d::files::OwnFiles* ownFiles = nullptr;
    WQSettings settings;
    std::shared_ptr<WQClock> clock;  // null: the system clock
    // How the system is asked for the network kind (null: Wi-Fi when a non-loopback interface
    // is up, else unknown). The first reading is taken at once; after it the worker reads
    // again whenever the last reading is settings.networkKindRefreshSeconds old, and the
    // SDK answers from the last reading meanwhile.
    std::function<int()> networkKind;
    std::function<uint32_t()> random;                 // null: a generator seeded from the system
    std::function<bool(const std::string&)> openURL;  // null: URLs are only logged
};

class WQRuntime {
public:
    // The installed runtime; asserts when none is.
    static WQRuntime& get();
    // Asserts when the environment hands no run's own files.
    static void install(WQEnvironment environment);
    static void shutdown();
    static bool exists();

    ~WQRuntime();

    WQExecutor& executor() { return *_executor; }
    WQHttpClient& http() { return *_http; }
    // The thread for databases and files, so that no frame waits on a disk.
    WQWorker& worker() { return *_worker; }
    const WQClock& clock() const { return *_clock; }
    // The run's own files (WQEnvironment::ownFiles), for any thread.
    ge2d::files::OwnFiles& ownFiles() const { return *_environment.ownFiles; }
    // The SDK's keys in the game's preference store.
    WQPreferences& preferences() { return _preferences; }
    // Hands the preference changes made since the last batch to the worker as one write (at
    // the end of every drain, and at shutdown before the worker's last tasks run).
    void writePreferenceBatch();
    // Writes every preference change not on disk yet (batches on their way too) on the
    // calling thread: the application going to the background, where the process may end at
    // any moment. False when the write failed.
    bool flushPreferences();
    const WQSettings& settings() const { return _environment.settings; }
    int networkKind();
    uint32_t random();
    // Opens an http or https URL through the host; anything else is refused and logged.
    bool openURL(const std::string& url);

    // Folders, each ending in "/".
    std::string documentsFolder() const;
    std::string cachesFolder() const;
    std::string bundleFolder() const;

    // Process-long SDK state of any layer, one object per type, made on first use with its
    // default constructor and dropped with the runtime, the last made first.
    template <typename T>
    T& object() {
        if (void* found = findObject(typeid(T))) return *static_cast<T*>(found);
        auto holder = std::make_unique<Holder<T>>();  // T() may make objects of its own first
        T* made = &holder->value;
        _objects.emplace_back(std::type_index(typeid(T)), std::move(holder));
        return *made;
    }

    // The advert backends the host registers by network name.
    WQBackendRegistry& backends() { return _backends; }
    // The host's presenter of the cross-promotion offer (none: the offer cannot show).
    std::shared_ptr<WQCPADPresenter> cpadPresenter() const { return _cpadPresenter; }
    void setCPADPresenter(std::shared_ptr<WQCPADPresenter> presenter) {
        _cpadPresenter = std::move(presenter);
    }

private:
    struct AnyHolder {
        virtual ~AnyHolder() = default;
        virtual void* address() = 0;
    };
    template <typename T>
    struct Holder : AnyHolder {
        T value;
        void* address() override { return &value; }
    };

    explicit WQRuntime(WQEnvironment environment);
    void tearDown();
    void* findObject(const std::type_info& type) const;

    WQEnvironment _environment;
    std::shared_ptr<WQClock> _clock;
    WQPreferences _preferences;
    std::unique_ptr<WQExecutor> _executor;
    std::unique_ptr<WQHttpClient> _http;
    std::unique_ptr<WQWorker> _worker;
    std::function<uint32_t()> _random;
    // How the system is asked; the network kind as last read (-1: never), and whether the
    // worker reads it now.
    std::function<int()> _readNetworkKind;
    struct NetworkReading {
        std::atomic<int> kind{-1};
        std::atomic<bool> reading{false};
    };
    std::shared_ptr<NetworkReading> _network = std::make_shared<NetworkReading>();
    double _networkReadAt = 0;

    std::vector<std::pair<std::type_index, std::unique_ptr<AnyHolder>>> _objects;  // in order made
    WQBackendRegistry _backends;
    std::shared_ptr<WQCPADPresenter> _cpadPresenter;
};
