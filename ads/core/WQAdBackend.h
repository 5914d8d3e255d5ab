#pragma once
// An outside ad network as its adapter drives it: start with identifiers, cache an advert
// for a slot, tell whether one is ready, show it. The network answers with named events
// (its delegate callbacks) and their details. Linux has none of the networks' SDKs, so a
// backend is found by network name in a registry: the desktop build registers a demo
// backend, tests a scriptable fake; a network without a backend leaves its adapter inert.

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "ads/core/WQJson.h"

class WQAdBackend {
public:
    // An event of the network: its name (e.g. "didCompleteVideo") and details. May be
    // called from any thread; the adapter moves it onto the SDK's thread.
    using EventSink = std::function<void(const std::string& event, const WQJson& details)>;

    virtual ~WQAdBackend() = default;
    virtual void start(const WQJson& identifiers, EventSink sink) = 0;
    virtual void load(const std::string& slot) = 0;
    virtual bool isReady(const std::string& slot) = 0;
    // Shows the slot's advert. False when the network refuses at once (it may also
    // report a failure later as an event).
    virtual bool show(const std::string& slot, const WQJson& options) = 0;
};

using WQAdBackendFactory = std::function<std::shared_ptr<WQAdBackend>()>;

class WQBackendRegistry {
public:
    void registerBackend(const std::string& network, WQAdBackendFactory factory) {
        _factories[network] = std::move(factory);
    }
    void unregisterBackend(const std::string& network) { _factories.erase(network); }
    // A new backend for the network, or null when none is registered.
    std::shared_ptr<WQAdBackend> make(const std::string& network) const {
        auto it = _factories.find(network);
        return it == _factories.end() || !it->second ? nullptr : it->second();
    }

private:
    std::map<std::string, WQAdBackendFactory> _factories;
};
