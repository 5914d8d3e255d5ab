/*
 * Keeps the process's one audio session and passes interruptions on. The constructor subscribes to
 * the interruption notification, so the session hears none before the first sharedInstance call.
 * Beginning and ending act only when _interrupted changes, telling the delegate and then the
 * players through AudioPlayer::interruptAll. Category and activation are stored only when their
 * hook is unset or agrees.
 */
#include "audio/AudioSession.h"

#include "audio/AudioPlayer.h"
#include "core/base/NotificationCenter.h"

namespace ge2d::platform {

AudioSession* AudioSession::sharedInstance() {
    static AudioSession session;
    return &session;
}

AudioSession::AudioSession() {
    NotificationCenter::defaultCenter()->addObserver(
        this, kAudioSessionInterruptionNotification, [this](const Notification& n) {
            // A notification without a type is ignored; a type other than kAudioInterruptionBegan
            // counts as the end.
            auto type = n.userInfo.find("type");
            if (type == n.userInfo.end()) return;
            if (type->second.asInt() == kAudioInterruptionBegan) {
                beginInterruption();
            } else {
                endInterruption();
            }
        });
}

bool AudioSession::setCategory(const std::string& category) {
    if (_categoryHook && !_categoryHook(category)) return false;
    _category = category;
    return true;
}

bool AudioSession::setActive(bool active) {
    if (_activationHook && !_activationHook(active)) return false;
    _active = active;
    return true;
}

void AudioSession::beginInterruption() {
    if (_interrupted) return;
    _interrupted = true;
    if (_delegate) _delegate->beginInterruption();
    AudioPlayer::interruptAll(true);
}

void AudioSession::endInterruption() {
    if (!_interrupted) return;
    _interrupted = false;
    if (_delegate) _delegate->endInterruption();
    AudioPlayer::interruptAll(false);
}

void AudioSession::reset() {
    _category.clear();
    _routeName = "Speaker";
    _activationHook = nullptr;
    _categoryHook = nullptr;
    _delegate = nullptr;
    _active = false;
    _otherAudioPlaying = false;
    _interrupted = false;
}

}  // namespace ge2d::platform
