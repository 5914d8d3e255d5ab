#pragma once
// What the host implements to hear from the SDK. Every method is optional (a default that
// does nothing); the first argument is a network name, "" for none. The SDK calls them on
// its own thread, the host's engine thread.

#include <string>

#include "ads/core/WQError.h"

class WQRewardVideoADDelegate {
public:
    virtual ~WQRewardVideoADDelegate() = default;
    virtual void onADAwardSuccess(const std::string& name) {}
    virtual void onADAwardFailed(const std::string& name, const WQOptionalError& error) {}
};

class WQADDelegate {
public:
    virtual ~WQADDelegate() = default;
    virtual void onShowSuccess(const std::string& name) {}
    virtual void onShowFailed(const std::string& name, const WQOptionalError& error) {}
    virtual void onADComplete(const std::string& name) {}
    virtual void onADClick(const std::string& name) {}
    virtual void onADClose(const std::string& name) {}
};

class WQPreloadADDelegate {
public:
    virtual ~WQPreloadADDelegate() = default;
    virtual void onPreloadSuccess(const std::string& scenes) {}
    virtual void onPreloadFailed(const std::string& text, const WQOptionalError& error) {}
    virtual void onCPADLoaded(const std::string& name) {}
    virtual void onVideoADLoaded(const std::string& name) {}
};
