#pragma once
// The audio session: the phone's record of how the application uses sound (its category),
// whether its audio is active, whether another application is playing, and who hears of
// interruptions. On Linux nothing refuses us, so every call succeeds; tests make activation
// fail or another application play through the hooks. Interruptions arrive as the
// notification kAudioSessionInterruptionNotification, which the platform host posts when the
// window loses or regains focus (or a script says "interrupt begin|end").

#include <functional>
#include <string>

namespace ge2d::platform {

class AudioSessionDelegate {
public:
    virtual ~AudioSessionDelegate() = default;
    virtual void beginInterruption() {}
    virtual void endInterruption() {}
};

class AudioSession {
public:
    static constexpr const char* kCategoryAmbient = "AVAudioSessionCategoryAmbient";
    static constexpr const char* kCategorySoloAmbient = "AVAudioSessionCategorySoloAmbient";
    static constexpr const char* kCategoryPlayback = "AVAudioSessionCategoryPlayback";
    static constexpr const char* kCategoryPlayAndRecord = "AVAudioSessionCategoryPlayAndRecord";

    static AudioSession* sharedInstance();

    // True when the category took (always, unless the category hook says no).
    bool setCategory(const std::string& category);
    const std::string& category() const { return _category; }
    // True when the change took (always, unless the activation hook says no).
    bool setActive(bool active);
    bool isActive() const { return _active; }
    bool isOtherAudioPlaying() const { return _otherAudioPlaying; }
    const std::string& currentRouteName() const { return _routeName; }
    bool isInterrupted() const { return _interrupted; }

    void setDelegate(AudioSessionDelegate* delegate) { _delegate = delegate; }
    AudioSessionDelegate* delegate() const { return _delegate; }

    // An interruption begins or ends: the delegate hears it first, then the players that
    // were playing.
    void beginInterruption();
    void endInterruption();

    // Test hooks. The activation hook gets the wanted state and answers whether it took.
    void setActivationHook(std::function<bool(bool active)> hook) { _activationHook = std::move(hook); }
    // The category hook gets the wanted category and answers whether it took.
    void setCategoryHook(std::function<bool(const std::string&)> hook) { _categoryHook = std::move(hook); }
    void setOtherAudioPlaying(bool playing) { _otherAudioPlaying = playing; }
    void setRouteName(const std::string& name) { _routeName = name; }
    // Back to the state of a fresh process (hooks cleared, inactive, no delegate).
    void reset();

private:
    AudioSession();

    std::string _category;
    std::string _routeName = "Speaker";
    std::function<bool(bool)> _activationHook;
    std::function<bool(const std::string&)> _categoryHook;
    AudioSessionDelegate* _delegate = nullptr;
    bool _active = false;
    bool _otherAudioPlaying = false;
    bool _interrupted = false;
};

}  // namespace ge2d::platform
