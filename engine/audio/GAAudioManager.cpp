// Index: class side, making and ending, session and mode, music, channels, switches, resign,
// interruptions.

#include "audio/GAAudioManager.h"

#include <AL/alc.h>

#include <chrono>
#include <thread>

#include "audio/AudioDefaults.h"
#include "core/base/Log.h"
#include "core/base/Macros.h"
#include "core/base/NotificationCenter.h"
#include "core/util/ThreadName.h"

namespace ge2d::platform {

namespace {

// Recursive because one thread may take it twice: initAsynchronously calls configure while holding
// it, and sharedManager holds it while making the manager and posting its notification.
std::recursive_mutex s_classLock;
GAAudioManager* s_sharedManager = nullptr;
int s_configuredMode = kGAModeMusicIfNoOtherAudio;
bool s_configured = false;
GAManagerState s_state = kGAStateUninitialised;
// Runs sharedManager for initAsynchronously. end joins it, since a std::thread destroyed while
// still joinable terminates the program.
std::thread s_initialiser;

// The pause between tries to reactivate the session, kept as a function so that setRetryWait can
// replace the real sleep.
std::function<void(double)>& retryWait() {
    static std::function<void(double)> wait = [](double seconds) {
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    };
    return wait;
}

}  // namespace

// --- class side ---------------------------------------------------------------------------------

GAAudioManager* GAAudioManager::sharedManager() {
    std::lock_guard<std::recursive_mutex> lock(s_classLock);
    if (!s_sharedManager) {
        const int mode = s_configured ? s_configuredMode : kGAModeMusicIfNoOtherAudio;
        s_sharedManager = new GAAudioManager(mode);
        s_state = kGAStateInitialised;
        // Pointer and state are set before posting, so an observer that asks for the manager gets
        // this one instead of making a second.
        NotificationCenter::defaultCenter()->postNotification(kGAN_AudioManagerInitialised);
    }
    return s_sharedManager;
}

// Never makes a manager. AudioOutput::tick asks here, so that a refresh without sound does not
// start the sound engine.
GAAudioManager* GAAudioManager::existingManager() {
    std::lock_guard<std::recursive_mutex> lock(s_classLock);
    return s_sharedManager;
}

GAManagerState GAAudioManager::sharedManagerState() {
    std::lock_guard<std::recursive_mutex> lock(s_classLock);
    return s_state;
}

// The mode is read when a manager is made; an existing one keeps its own until its setMode is
// called.
void GAAudioManager::configure(int mode) {
    std::lock_guard<std::recursive_mutex> lock(s_classLock);
    s_configuredMode = mode;
    s_configured = true;
}

void GAAudioManager::initAsynchronously(int mode) {
    std::lock_guard<std::recursive_mutex> lock(s_classLock);
    // Once the state has moved on, the call does nothing, and the mode it brings is not stored
    // either.
    if (s_state != kGAStateUninitialised) return;
    s_state = kGAStateInitialising;
    configure(mode);
    // The new thread waits in sharedManager until this function gives up the lock. If another
    // thread gets in first, that one makes the manager and this one merely finds it.
    s_initialiser = std::thread([] {
        nameThisThread("kolva-audio");
        sharedManager();
    });
}

void GAAudioManager::end() {
    // Joined before the lock is taken: the thread needs the same lock to finish, so waiting for it
    // while holding the lock would never end.
    if (s_initialiser.joinable()) s_initialiser.join();
    std::lock_guard<std::recursive_mutex> lock(s_classLock);
    delete s_sharedManager;
    // The state is left as it was; only reset makes it uninitialised again, which
    // initAsynchronously requires.
    s_sharedManager = nullptr;
}

void GAAudioManager::reset() {
    end();
    std::lock_guard<std::recursive_mutex> lock(s_classLock);
    s_state = kGAStateUninitialised;
    s_configured = false;
    s_configuredMode = kGAModeMusicIfNoOtherAudio;
}

void GAAudioManager::setRetryWait(std::function<void(double)> wait) {
    // An empty function brings the real sleep back.
    retryWait() = wait ? std::move(wait) : [](double seconds) {
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    };
}

// --- making and ending ----------------------------------------------------------------------------

GAAudioManager::GAAudioManager(int mode) {
    GE_ASSERT(s_sharedManager == nullptr, "Attempted to allocate a second instance of a singleton.");
    AudioSession::sharedInstance()->setDelegate(this);
    _mode = mode;
    setMode(mode);
    // The engine comes first because the channels play on its music context. Channel 0 is marked
    // as background music, channel 1 is not, and the manager is the delegate of both.
    _soundEngine = std::make_shared<GASoundEngine>();
    for (int channel = 0; channel < 2; ++channel) {
        auto source = std::make_shared<GALongAudioSource>(_soundEngine->musicContext());
        source->setBackgroundMusic(channel == 0);
        source->setDelegate(this);
        _audioSourceChannels.push_back(source);
    }
    _backgroundMusic = _audioSourceChannels[0];
    NotificationCenter::defaultCenter()->addObserver(this, kGAN_BadAlContext,
                                                     [this](const Notification&) { badAlContextHandler(); });
}

GAAudioManager::~GAAudioManager() {
    stopBackgroundMusic();
    // The observers' lambdas hold this pointer, so they must go before the object does.
    NotificationCenter::defaultCenter()->removeObserver(this);
    AudioSession* session = AudioSession::sharedInstance();
    // If something else has become the session's delegate since, it stays in place.
    if (session->delegate() == this) session->setDelegate(nullptr);
    audioSessionSetActive(false);
    // The channels' players go before the engine whose context they play on.
    _backgroundMusic.reset();
    _audioSourceChannels.clear();
    _soundEngine.reset();
}

// --- session and mode ---------------------------------------------------------------------------------

void GAAudioManager::setMode(int mode) {
    _mode = mode;
    std::string category;
    bool music = true;
    switch (mode) {
        case kGAModeEffectsOnly:
            category = AudioSession::kCategoryAmbient;
            music = false;
            break;
        case kGAModeEffectsAndMusic:
            category = AudioSession::kCategorySoloAmbient;
            break;
        case kGAModeMediaPlayback:
            category = AudioSession::kCategoryPlayback;
            break;
        case kGAModePlayAndRecord:
            category = AudioSession::kCategoryPlayAndRecord;
            break;
        default:  // 2 and anything unknown
            // Decided at the moment of the call: while another application plays, the category is
            // ambient and music is held back until setMode runs again, as it does on return from
            // the background.
            music = !isOtherAudioPlaying();
            category = music ? AudioSession::kCategorySoloAmbient : AudioSession::kCategoryAmbient;
            break;
    }
    _audioSessionCategory = category;
    _willPlayBackgroundMusic = music;
    audioSessionSetCategory(category);
}

bool GAAudioManager::isOtherAudioPlaying() const {
    return AudioSession::sharedInstance()->isOtherAudioPlaying();
}

bool GAAudioManager::isDeviceMuted() const {
    // An empty route name counts as muted. The session starts with "Speaker", so the answer is
    // false until setRouteName changes that.
    return AudioSession::sharedInstance()->currentRouteName().empty();
}

bool GAAudioManager::audioSessionSetActive(bool active) {
    if (!AudioSession::sharedInstance()->setActive(active)) return false;
    // Holds the last state the session accepted; a refusal leaves it alone and is reported to the
    // caller, which audioSessionResumed uses to try again.
    _audioSessionActive = active;
    return true;
}

bool GAAudioManager::audioSessionSetCategory(const std::string& category) {
    return AudioSession::sharedInstance()->setCategory(category);
}

// --- music ---------------------------------------------------------------------------------------------

void GAAudioManager::preloadBackgroundMusic(const std::string& filePath) {
    _backgroundMusic->load(filePath);
}

void GAAudioManager::playBackgroundMusic(const std::string& filePath, bool loop) {
    // Loading and looping are set even when the manager is muted or the mode holds music back;
    // only the start depends on those. Looping is -1, endless, and otherwise 0, a single pass.
    _backgroundMusic->load(filePath);
    _backgroundMusic->setNumberOfLoops(loop ? -1 : 0);
    if (_willPlayBackgroundMusic && !_mute) _backgroundMusic->play();
}

void GAAudioManager::stopBackgroundMusic() {
    _backgroundMusic->stop();
}

void GAAudioManager::pauseBackgroundMusic() {
    _backgroundMusic->pause();
}

void GAAudioManager::resumeBackgroundMusic() {
    if (_willPlayBackgroundMusic && !_mute && _backgroundMusic->paused()) _backgroundMusic->resume();
}

void GAAudioManager::rewindBackgroundMusic() {
    _backgroundMusic->rewind();
}

bool GAAudioManager::isBackgroundMusicPlaying() const {
    return _backgroundMusic->isPlaying();
}

void GAAudioManager::setBackgroundMusicCompletionListener(std::function<void()> listener) {
    _completionListener = std::move(listener);
}

void GAAudioManager::cdAudioSourceDidFinishPlaying(GALongAudioSource*) {
    if (_completionListener) _completionListener();
}

// --- channels and switches ------------------------------------------------------------------------------

std::shared_ptr<GALongAudioSource> GAAudioManager::audioSourceForChannel(int channel) const {
    // The constructor makes two channels, so only 0 and 1 are valid. Other numbers give null,
    // which audioSourceLoad hands on to its caller.
    if (channel < 0 || channel >= static_cast<int>(_audioSourceChannels.size())) return nullptr;
    return _audioSourceChannels[channel];
}

std::shared_ptr<GALongAudioSource> GAAudioManager::audioSourceLoad(const std::string& filePath, int channel) {
    std::shared_ptr<GALongAudioSource> source = audioSourceForChannel(channel);
    if (source) source->load(filePath);
    return source;
}

void GAAudioManager::setMute(bool mute) {
    if (mute == _mute) return;
    _mute = mute;
    // Music plays on a context of its own, out of reach of the effects' mute, so the engine and
    // each channel are told separately.
    _soundEngine->setMute(mute);
    for (auto& channel : _audioSourceChannels) channel->setMute(mute);
}

void GAAudioManager::setEnabled(bool enabled) {
    if (enabled == _enabled) return;
    _enabled = enabled;
    _soundEngine->setEnabled(enabled);
    for (auto& channel : _audioSourceChannels) channel->setEnabled(enabled);
}

// --- resign ------------------------------------------------------------------------------------------------

void GAAudioManager::setResignBehavior(int behavior, bool autoHandle) {
    // The flag keeps the observers from being registered twice. A later call with autoHandle false
    // leaves them registered; the destructor removes them.
    if (autoHandle && !_isObservingAppEvents) observeApplication();
    _resignBehavior = behavior;
}

void GAAudioManager::observeApplication() {
    NotificationCenter* center = NotificationCenter::defaultCenter();
    center->addObserver(this, kApplicationWillResignActiveNotification,
                        [this](const Notification&) { applicationWillResignActive(); });
    center->addObserver(this, kApplicationDidBecomeActiveNotification,
                        [this](const Notification&) { applicationDidBecomeActive(); });
    center->addObserver(this, kApplicationWillTerminateNotification,
                        [this](const Notification&) { applicationWillTerminate(); });
    _isObservingAppEvents = true;
}

void GAAudioManager::applicationWillResignActive() {
    _resigned = true;
    // Changes the session only. _mode stays as it was, so applicationDidBecomeActive can derive
    // the proper category from it again.
    audioSessionSetCategory(AudioSession::kCategoryAmbient);
    if (_resignBehavior == kGAResignStopAll) {
        for (auto& channel : _audioSourceChannels) channel->stop();
    } else if (_resignBehavior == kGAResignHaltAndContinue) {
        haltChannels();
    }
}

void GAAudioManager::haltChannels() {
    // Marks the channels that were playing and notes their time, so that continueChannels starts
    // those and no others. The rest have their mark cleared, as an earlier halt may have left it
    // set.
    for (auto& channel : _audioSourceChannels) {
        AudioPlayer* player = channel->audioSourcePlayer();
        if (channel->isPlaying()) {
            channel->_systemPaused = true;
            channel->_systemPauseLocation = player->currentTime();
        } else {
            channel->_systemPaused = false;
        }
        // AudioPlayer::stop pauses and keeps the position. A channel may have no player yet, hence
        // the check.
        if (player) player->stop();
    }
}

void GAAudioManager::applicationDidBecomeActive() {
    if (!_resigned) return;
    _resigned = false;
    // Asks again whether another application is playing. In the default mode the answer may have
    // changed while away, and if music is now held back the halted channels stay silent.
    setMode(_mode);
    if (_resignBehavior == kGAResignHaltAndContinue && _willPlayBackgroundMusic) continueChannels();
}

void GAAudioManager::continueChannels() {
    for (auto& channel : _audioSourceChannels) {
        if (!channel->_systemPaused) continue;
        if (AudioPlayer* player = channel->audioSourcePlayer()) {
            // The seek refills the queue from the noted time, so play starts with the right sound.
            player->setCurrentTime(channel->_systemPauseLocation);
            player->play();
        }
        channel->_systemPaused = false;
    }
}

void GAAudioManager::applicationWillTerminate() {
    stopBackgroundMusic();
}

// --- interruptions
// --------------------------------------------------------------------------------------------

void GAAudioManager::audioSessionInterrupted() {
    if (_interrupted) return;
    _interrupted = true;
    audioSessionSetActive(false);
    // Having no current context is also one of the two signs badAlContextHandler checks before it
    // resumes.
    if (alcGetCurrentContext()) alcMakeContextCurrent(nullptr);
}

void GAAudioManager::audioSessionResumed() {
    if (!_interrupted) return;
    _interrupted = false;
    bool active = audioSessionSetActive(true);
    // The try above is followed by up to kSessionRetries more, each after a wait that holds up the
    // calling thread; a value of 3 would mean at most four tries.
    for (int retry = 0; !active && retry < kSessionRetries; ++retry) {
        retryWait()(kSessionRetryWaitSeconds);
        active = audioSessionSetActive(true);
    }
    if (!active) logMessage("AUDIO: the audio session stays inactive after the interruption");
    // The context is restored even if the session stayed inactive. One that is already current is
    // kept.
    if (!alcGetCurrentContext()) alcMakeContextCurrent(_soundEngine->openALContext());
}

void GAAudioManager::badAlContextHandler() {
    // Makes up for an interruption whose end was never announced: a bad context reported while the
    // manager is still marked as interrupted and no context is current starts the resumption here.
    // Otherwise the report is ignored.
    if (_interrupted && !alcGetCurrentContext()) audioSessionResumed();
}

}  // namespace ge2d::platform
