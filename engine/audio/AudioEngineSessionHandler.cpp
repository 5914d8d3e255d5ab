/*
 * Keeps OpenAL's current context in step with audio interruptions and with whether the application
 * is active. Notices arrive through the notification centre: a beginning clears the context, and
 * an end either restores it at once or sets a flag that the next activation consumes. The kept
 * context, the flag and the activity state are file-wide, so all handlers share them and they
 * outlive any one handler. A set of lookup tables, independent of that, is built during static
 * initialization.
 */
#include "audio/AudioEngineSessionHandler.h"

#include <AL/alc.h>

#include <new>

#include "audio/AudioSession.h"
#include "core/base/Log.h"
#include "core/base/NotificationCenter.h"

namespace ge2d {

namespace {

// Borrowed: nothing here creates or destroys the context, so it must stay valid for as long as it
// is set.
ALCcontext* s_keptContext = nullptr;
// Set when an interruption ends while the application is inactive; cleared by the next activation
// or by reset().
bool s_resumeOnActive = false;
// The application's state as its notices tell it.
bool s_applicationActive = true;

AudioEngineTables makeTables() {
    AudioEngineTables tables;
    tables.audioIDsByFile.max_load_factor(1.0f);
    tables.profiles.max_load_factor(1.0f);
    tables.values.max_load_factor(1.0f);
    return tables;
}

AudioEngineTables s_tables = makeTables();

}  // namespace

AudioEngineTables& audioEngineTables() {
    return s_tables;
}

AudioEngineSessionHandler* AudioEngineSessionHandler::create() {
    auto* handler = new (std::nothrow) AudioEngineSessionHandler();
    if (!handler) return nullptr;
    NotificationCenter* centre = NotificationCenter::defaultCenter();
    // The lambda holds a bare pointer, so the destructor has to remove the observers before the
    // handler's memory goes. All three are registered under the handler, and one removeObserver()
    // call covers them.
    auto handle = [handler](const Notification& n) { handler->handleInterruption(n); };
    centre->addObserver(handler, kAudioSessionInterruptionNotification, handle);
    centre->addObserver(handler, kApplicationDidBecomeActiveNotification, handle);
    centre->addObserver(handler, kApplicationWillResignActiveNotification,
                        [](const Notification&) { s_applicationActive = false; });
    handler->autorelease();
    return handler;
}

AudioEngineSessionHandler::~AudioEngineSessionHandler() {
    NotificationCenter::defaultCenter()->removeObserver(this);
}

ALCcontext* AudioEngineSessionHandler::keptContext() {
    return s_keptContext;
}

void AudioEngineSessionHandler::setKeptContext(ALCcontext* context) {
    s_keptContext = context;
}

bool AudioEngineSessionHandler::resumeOnBecomingActive() {
    return s_resumeOnActive;
}

// Resets only the variables; OpenAL's current context and the audio session are left as they are.
void AudioEngineSessionHandler::reset() {
    s_keptContext = nullptr;
    s_resumeOnActive = false;
    s_applicationActive = true;
}

void AudioEngineSessionHandler::restoreContext() {
    // No kept context: the current one (the main sound engine's) stays.
    if (s_keptContext) alcMakeContextCurrent(s_keptContext);
}

void AudioEngineSessionHandler::handleInterruption(const Notification& notification) {
    auto* session = platform::AudioSession::sharedInstance();
    if (notification.name == kAudioSessionInterruptionNotification) {
        auto type = notification.userInfo.find("type");
        // A notice without a "type" entry reads as -1 instead of dereferencing the end iterator.
        int kind = type != notification.userInfo.end() ? type->second.asInt() : -1;
        if (kind == kAudioInterruptionBegan) {
            alcMakeContextCurrent(nullptr);
        } else if (kind == kAudioInterruptionEnded) {
            if (!s_applicationActive) {
                s_resumeOnActive = true;
            } else {
                session->setActive(true);
                restoreContext();
            }
        }
        return;
    }
    if (notification.name != kApplicationDidBecomeActiveNotification) return;
    s_applicationActive = true;
    if (!s_resumeOnActive) return;
    // Cleared before the attempt, so one postponed end leads to one attempt, even if setting the
    // category fails.
    s_resumeOnActive = false;
    if (session->setCategory(platform::AudioSession::kCategoryAmbient)) {
        session->setActive(true);
        restoreContext();
    } else {
        logMessage("AUDIO: Fail to set audio session.");
    }
}

}  // namespace ge2d
