/*
 * Delivers named events to registered callbacks from one list guarded by a mutex. Each
 * registration is a shared entry: the list holds one reference, and a post in progress holds
 * another through its own copy. Removal therefore both flags the entry and takes it out of the
 * list, since a post that has already copied it can see only the flag.
 */
#include "core/base/NotificationCenter.h"

#include <algorithm>

#include "core/base/Macros.h"

namespace ge2d {

NotificationCenter* NotificationCenter::defaultCenter() {
    static NotificationCenter center;
    return &center;
}

// Duplicates are not merged: adding the same owner and name twice gives two callbacks per post.
void NotificationCenter::addObserver(const void* owner, const std::string& name, Callback callback) {
    GE_ASSERT(owner != nullptr, "an observer needs an owner");
    std::lock_guard<std::mutex> lock(_mutex);
    auto entry = std::make_shared<Entry>();
    entry->owner = owner;
    entry->name = name;
    entry->callback = std::move(callback);
    _entries.push_back(std::move(entry));
}

void NotificationCenter::removeObserver(const void* owner) {
    std::lock_guard<std::mutex> lock(_mutex);
    for (auto& e : _entries) {
        // The flag reaches posts that have already copied this entry; erasing it from the list
        // alone would not stop them.
        if (e->owner == owner) e->removed = true;
    }
    _entries.erase(
        std::remove_if(_entries.begin(), _entries.end(), [](const auto& e) { return e->removed.load(); }),
        _entries.end());
}

void NotificationCenter::removeObserver(const void* owner, const std::string& name) {
    std::lock_guard<std::mutex> lock(_mutex);
    for (auto& e : _entries) {
        if (e->owner == owner && e->name == name) e->removed = true;
    }
    _entries.erase(
        std::remove_if(_entries.begin(), _entries.end(), [](const auto& e) { return e->removed.load(); }),
        _entries.end());
}

void NotificationCenter::postNotification(const Notification& notification) {
    // A copy taken under the lock and delivered without it; one removed meanwhile is skipped.
    std::vector<std::shared_ptr<Entry>> targets;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        for (const auto& e : _entries) {
            if (e->name == notification.name) targets.push_back(e);
        }
    }
    // The shared pointers keep a callback alive while it runs, even when it removes its own
    // observation.
    for (const auto& e : targets) {
        if (!e->removed) e->callback(notification);
    }
}

// Builds a notification with an empty userInfo and forwards it.
void NotificationCenter::postNotification(const std::string& name, const void* object) {
    Notification n;
    n.name = name;
    n.object = object;
    postNotification(n);
}

bool NotificationCenter::hasObserver(const void* owner, const std::string& name) const {
    std::lock_guard<std::mutex> lock(_mutex);
    return std::any_of(_entries.begin(), _entries.end(),
                       [&](const auto& e) { return e->owner == owner && e->name == name; });
}

}  // namespace ge2d
