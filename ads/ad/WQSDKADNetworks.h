#pragma once
// The adapters of the seven outside networks. Each drives its network's backend (found by
// network name in the runtime's registry) and turns the network's events into event codes.
// Without a backend an adapter is inert: it is never ready and sends nothing.

#include <memory>
#include <string>

#include "ads/ad/IWQSDKAD.h"
#include "ads/ad/WQSDKADConfig.h"
#include "ads/core/WQAdBackend.h"

class WQSDKADNetwork : public IWQSDKAD, public std::enable_shared_from_this<WQSDKADNetwork> {
public:
    WQSDKADNetwork(WQSDKAD* ad, std::string name, std::string platformId);
    std::string name() const override { return _name; }
    std::string platformId() const override { return _platformId; }

    // Starts the backend (when one is registered) with the identifiers read from the SDK
    // configuration; its events come back through onNetworkEvent on the SDK's thread.
    void start(std::initializer_list<const char*> identifierKeys);
    virtual void onNetworkEvent(const std::string& event, const WQJson& details) = 0;
    // Reads the identifiers and starts the network (the adapter must be owned by then).
    virtual void init() = 0;

    WQADCallback callback;   // show events
    WQADCallback preloadcb;  // preload events

protected:
    void emitShow(WQADEvent event, const WQOptionalError& error = std::nullopt);
    void emitPreload(WQADEvent event);
    bool ready(const std::string& slot) const { return _backend && _backend->isReady(slot); }
    bool showSlot(const std::string& slot, const WQJson& options = WQJson::object());
    void loadSlot(const std::string& slot);
    void logEvent(const std::string& event, const WQJson& details) const;
    static WQError errorFrom(const WQJson& details, const char* fallbackDomain, int fallbackCode);

    WQSDKAD* _ad;
    std::shared_ptr<WQAdBackend> _backend;

private:
    std::string _name, _platformId;
};

class WQSDKADChance : public WQSDKADNetwork {
public:
    explicit WQSDKADChance(WQSDKAD* ad);
    bool couldShowAD(const WQSDKADConfig& config) override;
    void preload(WQSDKAD* ad, const WQADConfigPtr& config, WQADCallback cb) override;
    void show(WQSDKAD* ad, const WQADConfigPtr& config, WQADCallback cb) override;
    void onNetworkEvent(const std::string& event, const WQJson& details) override;
    void init() override;
    bool hasPreloaded = false, couldShow = false, couldReward = false, hasCalledClose = false;
};

class WQSDKADChartboost : public WQSDKADNetwork {
public:
    explicit WQSDKADChartboost(WQSDKAD* ad);
    bool couldShowAD(const WQSDKADConfig& config) override;
    void preload(WQSDKAD* ad, const WQADConfigPtr& config, WQADCallback cb) override;
    void show(WQSDKAD* ad, const WQADConfigPtr& config, WQADCallback cb) override;
    void onNetworkEvent(const std::string& event, const WQJson& details) override;
    void init() override;
    void fetch();
    static const char* formatCBLoadError(int64_t code);
    bool hasPreload = false, hasComplete = false;
};

class WQSDKADVungle : public WQSDKADNetwork {
public:
    explicit WQSDKADVungle(WQSDKAD* ad);
    bool couldShowAD(const WQSDKADConfig& config) override;
    void preload(WQSDKAD* ad, const WQADConfigPtr& config, WQADCallback cb) override;
    void show(WQSDKAD* ad, const WQADConfigPtr& config, WQADCallback cb) override;
    void onNetworkEvent(const std::string& event, const WQJson& details) override;
    void init() override;
};

class WQSDKADAdcolony : public WQSDKADNetwork {
public:
    explicit WQSDKADAdcolony(WQSDKAD* ad);
    bool couldShowAD(const WQSDKADConfig& config) override;
    void preload(WQSDKAD* ad, const WQADConfigPtr& config, WQADCallback cb) override;
    void show(WQSDKAD* ad, const WQADConfigPtr& config, WQADCallback cb) override;
    void onNetworkEvent(const std::string& event, const WQJson& details) override;
    void init() override;
    bool interstitialCouldShow = false, incentivizedCouldShow = false;
    std::string interstitialZoneId, incentivizedZoneId;
};

class WQSDKADApplovin : public WQSDKADNetwork {
public:
    explicit WQSDKADApplovin(WQSDKAD* ad);
    bool couldShowAD(const WQSDKADConfig& config) override;
    void preload(WQSDKAD* ad, const WQADConfigPtr& config, WQADCallback cb) override;
    void show(WQSDKAD* ad, const WQADConfigPtr& config, WQADCallback cb) override;
    void onNetworkEvent(const std::string& event, const WQJson& details) override;
    void init() override;
};

class WQSDKADNativex : public WQSDKADNetwork {
public:
    explicit WQSDKADNativex(WQSDKAD* ad);
    bool couldShowAD(const WQSDKADConfig& config) override;
    void preload(WQSDKAD* ad, const WQADConfigPtr& config, WQADCallback cb) override;
    void show(WQSDKAD* ad, const WQADConfigPtr& config, WQADCallback cb) override;
    void onNetworkEvent(const std::string& event, const WQJson& details) override;
    void init() override;
    std::string placementName;
    bool converted = false;
};

class WQSDKADUnityads : public WQSDKADNetwork {
public:
    explicit WQSDKADUnityads(WQSDKAD* ad);
    bool couldShowAD(const WQSDKADConfig& config) override;
    void preload(WQSDKAD* ad, const WQADConfigPtr& config, WQADCallback cb) override;
    void show(WQSDKAD* ad, const WQADConfigPtr& config, WQADCallback cb) override;
    void onNetworkEvent(const std::string& event, const WQJson& details) override;
    void init() override;
};

// The adapter for a network name, or null for a name outside the table.
std::shared_ptr<IWQSDKAD> wqMakeNetworkAdapter(const std::string& name, WQSDKAD* ad);
