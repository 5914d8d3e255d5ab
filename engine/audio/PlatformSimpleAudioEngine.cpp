/*
 * Forwards requests through file-scope pointers that the shared object's constructor fills in and
 * end clears. An effect takes two steps: the buffer manager turns a path into a buffer id, then
 * the sound engine plays that buffer and returns the id used to pause, resume or stop it. Music
 * skips the lookup, as the audio manager takes the path itself. The forwarding methods use the
 * pointers unchecked, so calls belong between sharedEngine and end.
 */
#include "audio/PlatformSimpleAudioEngine.h"

#include "audio/AudioDefaults.h"
#include "audio/GAAudioManager.h"
#include "audio/GASoundEngine.h"
#include "audio/GASoundSource.h"
#include "core/base/Macros.h"

namespace ge2d::platform {

namespace {

// Guards creation, the existence test and teardown; the forwarding methods do not take it. It is
// not recursive, so the constructor and destructor, which run while it is held, must not call
// sharedEngine, hasSharedEngine or end.
std::mutex s_classLock;
SimpleAudioEngine* s_sharedEngine = nullptr;
GAAudioManager* s_audioManager = nullptr;
// Borrowed from the audio manager and so not deleted here, unlike the buffer manager below, which
// this code allocates and frees itself.
GASoundEngine* s_soundEngine = nullptr;
GABufferManager* s_bufferManager = nullptr;

}  // namespace

SimpleAudioEngine* SimpleAudioEngine::sharedEngine() {
    std::lock_guard<std::mutex> lock(s_classLock);
    if (!s_sharedEngine) s_sharedEngine = new SimpleAudioEngine();
    return s_sharedEngine;
}

bool SimpleAudioEngine::hasSharedEngine() {
    std::lock_guard<std::mutex> lock(s_classLock);
    return s_sharedEngine != nullptr;
}

SimpleAudioEngine::SimpleAudioEngine() {
    GE_ASSERT(s_sharedEngine == nullptr, "Attempted to allocate a second instance of a singleton.");
    s_audioManager = GAAudioManager::sharedManager();
    s_soundEngine = s_audioManager->soundEngine().get();
    s_bufferManager = new GABufferManager(s_soundEngine);
}

// Clears the pointers without freeing anything, so end has to delete the buffer manager before the
// shared object, or its address would be lost.
SimpleAudioEngine::~SimpleAudioEngine() {
    s_audioManager = nullptr;
    s_soundEngine = nullptr;
    s_bufferManager = nullptr;
}

void SimpleAudioEngine::end() {
    std::lock_guard<std::mutex> lock(s_classLock);
    s_audioManager = nullptr;
    GAAudioManager::end();
    delete s_bufferManager;
    s_bufferManager = nullptr;
    delete s_sharedEngine;
    s_sharedEngine = nullptr;
}

// --- music -------------------------------------------------------------------------------------

void SimpleAudioEngine::preloadBackgroundMusic(const std::string& filePath) {
    s_audioManager->preloadBackgroundMusic(filePath);
}

void SimpleAudioEngine::playBackgroundMusic(const std::string& filePath) {
    s_audioManager->playBackgroundMusic(filePath, true);
}

void SimpleAudioEngine::playBackgroundMusic(const std::string& filePath, bool loop) {
    s_audioManager->playBackgroundMusic(filePath, loop);
}

void SimpleAudioEngine::stopBackgroundMusic() {
    s_audioManager->stopBackgroundMusic();
}

void SimpleAudioEngine::pauseBackgroundMusic() {
    s_audioManager->pauseBackgroundMusic();
}

void SimpleAudioEngine::resumeBackgroundMusic() {
    s_audioManager->resumeBackgroundMusic();
}

void SimpleAudioEngine::rewindBackgroundMusic() {
    s_audioManager->rewindBackgroundMusic();
}

bool SimpleAudioEngine::isBackgroundMusicPlaying() const {
    return s_audioManager->isBackgroundMusicPlaying();
}

bool SimpleAudioEngine::willPlayBackgroundMusic() const {
    return s_audioManager->willPlayBackgroundMusic();
}

float SimpleAudioEngine::backgroundMusicVolume() const {
    return s_audioManager->backgroundMusic()->volume();
}

void SimpleAudioEngine::setBackgroundMusicVolume(float volume) {
    s_audioManager->backgroundMusic()->setVolume(volume);
}

float SimpleAudioEngine::effectsVolume() const {
    return s_soundEngine->masterGain();
}

// Sets one gain on the sound engine, apart from the gain playEffect passes for a single sound. The
// range is not checked here; GEAudio clamps before it calls.
void SimpleAudioEngine::setEffectsVolume(float volume) {
    s_soundEngine->setMasterGain(volume);
}

// --- effects -------------------------------------------------------------------------------------

ALuint SimpleAudioEngine::playEffect(const std::string& filePath, bool loop) {
    return playEffect(filePath, loop, 1.0f, 0.0f, 1.0f);
}

ALuint SimpleAudioEngine::playEffect(const std::string& filePath, bool loop, float pitch, float pan,
                                     float gain) {
    // This id names the loaded buffer, whereas the value returned below names the playing source,
    // which is what stopEffect, pauseEffect and resumeEffect take.
    const int soundId = s_bufferManager->bufferForFile(filePath, true);
    // There is no buffer to play, so the sound engine is not asked and the caller gets a marker
    // id.
    if (soundId == -1) return kMuteSoundId;
    return s_soundEngine->playSound(soundId, 0, pitch, pan, gain, loop);
}

void SimpleAudioEngine::stopEffect(ALuint soundId) {
    s_soundEngine->stopSound(soundId);
}

void SimpleAudioEngine::pauseEffect(ALuint soundId) {
    s_soundEngine->pauseSound(soundId);
}

void SimpleAudioEngine::resumeEffect(ALuint soundId) {
    s_soundEngine->resumeSound(soundId);
}

void SimpleAudioEngine::stopAllEffects() {
    s_soundEngine->stopAllSounds();
}

void SimpleAudioEngine::pauseAllEffects() {
    s_soundEngine->pauseAllSounds();
}

void SimpleAudioEngine::resumeAllEffects() {
    s_soundEngine->resumeAllSounds();
}

void SimpleAudioEngine::preloadEffect(const std::string& filePath) {
    // The result is dropped, so a failed load is not reported here; playEffect makes the same call
    // and tests for -1 itself.
    s_bufferManager->bufferForFile(filePath, true);
}

void SimpleAudioEngine::unloadEffect(const std::string& filePath) {
    s_bufferManager->releaseBufferForFile(filePath);
}

std::shared_ptr<GASoundSource> SimpleAudioEngine::soundSourceForFile(const std::string& filePath) {
    const int soundId = s_bufferManager->bufferForFile(filePath, true);
    if (soundId == -1) return nullptr;
    return s_soundEngine->soundSourceForSound(soundId, 0);
}

// --- switches ------------------------------------------------------------------------------------

void SimpleAudioEngine::setMute(bool mute) {
    // Compares with this object's last setting, not the manager's state: _mute starts false, so a
    // first setMute(false) never reaches the manager.
    if (mute == _mute) return;
    _mute = mute;
    s_audioManager->setMute(mute);
}

void SimpleAudioEngine::setEnabled(bool enabled) {
    // The same test, but _enabled starts true, so a first setEnabled(true) is the one skipped.
    if (enabled == _enabled) return;
    _enabled = enabled;
    s_audioManager->setEnabled(enabled);
}

}  // namespace ge2d::platform
