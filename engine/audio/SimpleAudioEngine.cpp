/*
 * Resolves file names to full paths, limits the two volumes and passes other arguments on
 * unchanged. The facade and the platform object are separate singletons: getInstance makes only
 * the facade, and the first forwarded call creates the platform object if nothing else has. After
 * end has torn both down, using either one again makes it anew.
 */
#include "audio/SimpleAudioEngine.h"

#include <algorithm>
#include <new>
#include <string>

#include "audio/PlatformSimpleAudioEngine.h"
#include "core/files/FileUtils.h"

namespace GEAudio {

namespace {

SimpleAudioEngine* s_engine = nullptr;

// A null name is replaced by an empty one, so FileUtils is not handed a null pointer.
std::string fullPath(const char* filePath) {
    return ge2d::FileUtils::getInstance()->fullPathForFilename(filePath ? filePath : "");
}

// Fetched for each call rather than cached, because end deletes the object and a stored pointer
// would dangle. Even a getter or a stop creates the platform object when there is none.
ge2d::platform::SimpleAudioEngine* platformSide() {
    return ge2d::platform::SimpleAudioEngine::sharedEngine();
}

}  // namespace

SimpleAudioEngine* SimpleAudioEngine::getInstance() {
    // A failed allocation leaves the pointer null, so the next call tries again.
    if (!s_engine) s_engine = new (std::nothrow) SimpleAudioEngine();
    return s_engine;
}

bool SimpleAudioEngine::hasInstance() {
    return s_engine != nullptr;
}

void SimpleAudioEngine::end() {
    if (s_engine) {
        delete s_engine;
        s_engine = nullptr;
    }
    // Kept outside the test above because the platform object can exist without a facade, through
    // a direct sharedEngine call.
    ge2d::platform::SimpleAudioEngine::end();
}

SimpleAudioEngine::~SimpleAudioEngine() = default;

void SimpleAudioEngine::preloadBackgroundMusic(const char* filePath) {
    platformSide()->preloadBackgroundMusic(fullPath(filePath));
}

void SimpleAudioEngine::playBackgroundMusic(const char* filePath, bool loop) {
    platformSide()->playBackgroundMusic(fullPath(filePath), loop);
}

void SimpleAudioEngine::stopBackgroundMusic(bool) {
    platformSide()->stopBackgroundMusic();
}

void SimpleAudioEngine::pauseBackgroundMusic() {
    platformSide()->pauseBackgroundMusic();
}

void SimpleAudioEngine::resumeBackgroundMusic() {
    platformSide()->resumeBackgroundMusic();
}

void SimpleAudioEngine::rewindBackgroundMusic() {
    platformSide()->rewindBackgroundMusic();
}

bool SimpleAudioEngine::willPlayBackgroundMusic() {
    return platformSide()->willPlayBackgroundMusic();
}

bool SimpleAudioEngine::isBackgroundMusicPlaying() {
    return platformSide()->isBackgroundMusicPlaying();
}

float SimpleAudioEngine::getBackgroundMusicVolume() {
    return platformSide()->backgroundMusicVolume();
}

void SimpleAudioEngine::setBackgroundMusicVolume(float volume) {
    // A volume of 1.5 goes on as 1 and -0.2 as 0; the platform side passes on what it gets.
    platformSide()->setBackgroundMusicVolume(std::clamp(volume, 0.0f, 1.0f));
}

float SimpleAudioEngine::getEffectsVolume() {
    return platformSide()->effectsVolume();
}

void SimpleAudioEngine::setEffectsVolume(float volume) {
    platformSide()->setEffectsVolume(std::clamp(volume, 0.0f, 1.0f));
}

unsigned int SimpleAudioEngine::playEffect(const char* filePath, bool loop, float pitch, float pan,
                                           float gain) {
    // Unlike the volumes, pitch, pan and gain are not clamped here.
    return platformSide()->playEffect(fullPath(filePath), loop, pitch, pan, gain);
}

void SimpleAudioEngine::pauseEffect(unsigned int soundId) {
    platformSide()->pauseEffect(soundId);
}

void SimpleAudioEngine::pauseAllEffects() {
    platformSide()->pauseAllEffects();
}

void SimpleAudioEngine::resumeEffect(unsigned int soundId) {
    platformSide()->resumeEffect(soundId);
}

void SimpleAudioEngine::resumeAllEffects() {
    platformSide()->resumeAllEffects();
}

void SimpleAudioEngine::stopEffect(unsigned int soundId) {
    platformSide()->stopEffect(soundId);
}

void SimpleAudioEngine::stopAllEffects() {
    platformSide()->stopAllEffects();
}

void SimpleAudioEngine::preloadEffect(const char* filePath) {
    platformSide()->preloadEffect(fullPath(filePath));
}

void SimpleAudioEngine::unloadEffect(const char* filePath) {
    // Resolved through fullPath just as in preloadEffect, so both calls name the file in the same
    // form.
    platformSide()->unloadEffect(fullPath(filePath));
}

}  // namespace GEAudio
