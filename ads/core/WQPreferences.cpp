/*
 * Passes the SDK's text values to the engine's user defaults and remembers in one flag whether the
 * SDK changed any. Setting or removing raises the flag; taking a batch or flushing lowers it.
 */
#include "ads/core/WQPreferences.h"

#include "core/files/UserDefault.h"

std::optional<std::string> WQPreferences::getString(const std::string& key) const {
    // The engine's store answers a default for a missing key; a sentinel tells them apart.
    static const std::string kMissing = "\x01wq-missing\x01";
    std::string value = ge2d::UserDefault::getInstance()->getStringForKey(key.c_str(), kMissing);
    if (value == kMissing) return std::nullopt;
    return value;
}

void WQPreferences::setString(const std::string& key, const std::string& value) {
    ge2d::UserDefault::getInstance()->setStringForKey(key.c_str(), value);
    _changed = true;
}

// Raises the flag even when the key was absent, so a batch may follow without a real change.
void WQPreferences::remove(const std::string& key) {
    ge2d::UserDefault::getInstance()->removeValueForKey(key.c_str());
    _changed = true;
}

ge2d::PreferenceStore::Snapshot WQPreferences::takeBatch() {
    if (!_changed) return {};
    _changed = false;
    return ge2d::UserDefault::getInstance()->snapshot();
}

bool WQPreferences::flush() {
    _changed = false;
    return ge2d::UserDefault::getInstance()->flush();
}
