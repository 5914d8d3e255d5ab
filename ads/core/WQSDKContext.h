#pragma once
// The SDK's identity and configuration as every layer of it reads them: the application,
// publisher and channel identifiers, the device and user identifiers, the log switches and
// the SDK configuration (the promotion list and what the host set). The facade fills it at
// start-up and shows its fields as its own; the layers below read them here and send their
// counters through the sink the facade hands in.

#include <functional>
#include <string>

#include "ads/core/WQJson.h"

struct WQSDKContext {
    // The runtime's context (made on first use).
    static WQSDKContext& shared();

    WQSDKContext();

    std::string appID, publisherID, channelID;
    std::string udid;
    std::string wqid;  // "" until a user task names the user
    std::string userRegisterDate;
    bool debugEnv = false;
    bool enableLog = false;
    WQJson wqsdkconf = WQJson::object();

    // A configuration value; null when absent.
    const WQJson& config(const std::string& key) const { return wqjson::member(wqsdkconf, key.c_str()); }

    // Where event counters go (the facade's sendCounter); none: nothing is counted.
    std::function<void(const std::string& name, const WQJson& metaData)> counterSink;
    void sendCounter(const std::string& name, const WQJson& metaData) const {
        if (counterSink) counterSink(name, metaData);
    }
};
