#include "ads/core/WQPreferences.h"

#include "core/files/PreferenceStore.h"
#include "core/files/UserDefault.h"

namespace {
// Text of a stored item; keys the SDK writes are always text, others are read as absent.
std::optional<std::string> itemText(const ge2d::PreferenceStore::Item* item) {
    if (!item) return std::nullopt;
    if (const auto* s = std::get_if<std::string>(item)) return *s;
    return std::nullopt;
}
}  // namespace

std::optional<std::string> WQUserDefaultPreferences::getString(const std::string& key) {
    // The engine's store answers a default for a missing key; a sentinel tells them apart.
    static const std::string kMissing = "\x01wq-missing\x01";
    std::string value = ge2d::UserDefault::getInstance()->getStringForKey(key.c_str(), kMissing);
    if (value == kMissing) return std::nullopt;
    return value;
}

void WQUserDefaultPreferences::setString(const std::string& key, const std::string& value) {
    ge2d::UserDefault::getInstance()->setStringForKey(key.c_str(), value);
    _changed = true;
}

void WQUserDefaultPreferences::remove(const std::string& key) {
    ge2d::UserDefault::getInstance()->removeValueForKey(key.c_str());
    _changed = true;
}

ge2d::PreferenceStore::Snapshot WQUserDefaultPreferences::takeBatch() {
    // The game's own changes not flushed yet go along: written early, never lost.
    if (!_changed) return {};
    _changed = false;
    return ge2d::UserDefault::getInstance()->snapshot();
}

bool WQUserDefaultPreferences::flush() {
    _changed = false;
    return ge2d::UserDefault::getInstance()->flush();
}

WQFilePreferences::WQFilePreferences(const std::string& path) : _store(new ge2d::PreferenceStore(path)) {
    _store->load();
}

WQFilePreferences::~WQFilePreferences() {
    _store->save();
}

std::optional<std::string> WQFilePreferences::getString(const std::string& key) {
    return itemText(_store->find(key));
}

void WQFilePreferences::setString(const std::string& key, const std::string& value) {
    _store->set(key, value);
}

void WQFilePreferences::remove(const std::string& key) {
    _store->erase(key);
}

ge2d::PreferenceStore::Snapshot WQFilePreferences::takeBatch() {
    return _store->snapshot();
}

bool WQFilePreferences::flush() {
    return _store->save();
}
