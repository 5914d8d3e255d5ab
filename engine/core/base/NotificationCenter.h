#pragma once
// The one notification centre of the engine: named notifications posted by any layer (and
// any thread) reach the observers registered for that name, on the posting thread, in the
// order they were added. Observers are identified by an owner pointer so one call removes
// all of an owner's observations; once removeObserver returns, no delivery starts to that
// owner (one already running on another thread finishes). Callbacks run without the
// centre's lock, so they may take locks of their own, post, add and remove.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/util/Value.h"

namespace ge2d {

struct Notification {
    std::string name;
    const void* object = nullptr;  // the poster, when it names itself
    ValueMap userInfo;
};

// The application's life cycle, posted by the platform host.
constexpr const char* kApplicationWillResignActiveNotification = "UIApplicationWillResignActiveNotification";
constexpr const char* kApplicationDidBecomeActiveNotification = "UIApplicationDidBecomeActiveNotification";
constexpr const char* kApplicationWillTerminateNotification = "UIApplicationWillTerminateNotification";
// An audio interruption (the window lost or regained focus, or a script said so); userInfo
// "type" is kAudioInterruptionBegan or kAudioInterruptionEnded.
constexpr const char* kAudioSessionInterruptionNotification = "AVAudioSessionInterruptionNotification";
constexpr int kAudioInterruptionEnded = 0;
constexpr int kAudioInterruptionBegan = 1;

class NotificationCenter {
public:
    using Callback = std::function<void(const Notification&)>;

    static NotificationCenter* defaultCenter();

    // Adds an observation of `name` for `owner` (not null).
    void addObserver(const void* owner, const std::string& name, Callback callback);
    // Removes every observation of the owner, or only those of one name.
    void removeObserver(const void* owner);
    void removeObserver(const void* owner, const std::string& name);
    // Delivers to every observer of the notification's name that is registered now.
    void postNotification(const Notification& notification);
    void postNotification(const std::string& name, const void* object = nullptr);

    bool hasObserver(const void* owner, const std::string& name) const;

private:
    struct Entry {
        const void* owner;
        std::string name;
        Callback callback;
        std::atomic<bool> removed{false};
    };

    mutable std::mutex _mutex;
    std::vector<std::shared_ptr<Entry>> _entries;
};

}  // namespace ge2d
