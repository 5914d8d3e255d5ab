#pragma once
// A scriptable ad network for tests, registered under any network name: readiness per
// slot, the events it sends (at once or when a show starts), and a record of what the
// adapter asked of it.

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ads/core/WQAdBackend.h"
#include "ads/core/WQRuntime.h"

namespace wqtest {

class FakeBackend : public WQAdBackend {
public:
    void start(const WQJson& ids, EventSink s) override {
        identifiers = ids;
        sink = std::move(s);
        started = true;
    }
    void load(const std::string& slot) override { loads.push_back(slot); }
    bool isReady(const std::string& slot) override { return readyAll || ready[slot]; }
    bool show(const std::string& slot, const WQJson&) override {
        shows.push_back(slot);
        for (const auto& [event, details] : onShow) emit(event, details);
        return !refuseShow;
    }
    void emit(const std::string& event, const WQJson& details = WQJson::object()) {
        if (sink) sink(event, details);
    }

    bool started = false, readyAll = false, refuseShow = false;
    std::map<std::string, bool> ready;
    std::vector<std::pair<std::string, WQJson>> onShow;
    std::vector<std::string> loads, shows;
    WQJson identifiers;
    EventSink sink;
};

// Registers one fake under the network's name and returns it.
inline std::shared_ptr<FakeBackend> registerFake(const std::string& network) {
    auto fake = std::make_shared<FakeBackend>();
    WQRuntime::get().backends().registerBackend(network, [fake] { return fake; });
    return fake;
}

}  // namespace wqtest
