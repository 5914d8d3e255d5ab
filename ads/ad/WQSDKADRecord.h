#pragma once
// The level list: an ordered list of networks that rewarded placements use one after the
// other, each once per cycle of "duration" seconds. WQSDKADRecord keeps that state across
// starts in the preference store (under its class name), with the version stamp
// ("lastTime") of the list it belongs to.

#include <cstdint>
#include <string>
#include <vector>

#include "ads/core/WQJson.h"

class WQSDKRecord {
public:
    explicit WQSDKRecord(std::string className) : _className(std::move(className)) {}
    virtual ~WQSDKRecord() = default;
    WQJson load();                           // the stored object, or null
    std::string dump(const WQJson& record);  // stores; the text stored

private:
    std::string _className;
};

class WQSDKADRecord : public WQSDKRecord {
public:
    explicit WQSDKADRecord(const WQJson& level);

    void initRecord(const WQJson& level);
    void refresh();
    bool isHasADToShow() const;
    // The show list without the "third_" prefixes; empty when nothing is to be shown.
    std::vector<std::string> adList() const;
    void recordAD(int64_t index);

    WQJson record = WQJson::object();
    WQJson adLevelList;  // null or an array
};
