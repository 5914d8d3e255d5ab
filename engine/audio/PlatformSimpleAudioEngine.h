#pragma once
// The platform side of the audio facade: one shared object that holds the audio manager,
// its sound engine and a buffer manager, and maps music calls to the manager and effect
// calls to the engine. The engine side (GEAudio::SimpleAudioEngine) reaches it by full path.
// It lives in the platform namespace; never bring both facades into one scope.

#include <AL/al.h>

#include <memory>
#include <mutex>
#include <string>

#include "audio/GAProtocols.h"

namespace ge2d::platform {

class GAAudioManager;
class GASoundEngine;
class GABufferManager;
class GASoundSource;

class SimpleAudioEngine : public GAAudioInterruptProtocol {
public:
    static SimpleAudioEngine* sharedEngine();
    // Ends the shared object, the audio manager and with it the sound engine.
    static void end();
    static bool hasSharedEngine();

    ~SimpleAudioEngine() override;
    SimpleAudioEngine(const SimpleAudioEngine&) = delete;
    SimpleAudioEngine& operator=(const SimpleAudioEngine&) = delete;

    void preloadBackgroundMusic(const std::string& filePath);
    void playBackgroundMusic(const std::string& filePath);
    void playBackgroundMusic(const std::string& filePath, bool loop);
    void stopBackgroundMusic();
    void pauseBackgroundMusic();
    void resumeBackgroundMusic();
    void rewindBackgroundMusic();
    bool isBackgroundMusicPlaying() const;
    bool willPlayBackgroundMusic() const;
    float backgroundMusicVolume() const;
    void setBackgroundMusicVolume(float volume);
    float effectsVolume() const;
    void setEffectsVolume(float volume);

    ALuint playEffect(const std::string& filePath, bool loop);
    ALuint playEffect(const std::string& filePath, bool loop, float pitch, float pan, float gain);
    void stopEffect(ALuint soundId);
    void pauseEffect(ALuint soundId);
    void resumeEffect(ALuint soundId);
    void stopAllEffects();
    void pauseAllEffects();
    void resumeAllEffects();
    void preloadEffect(const std::string& filePath);
    void unloadEffect(const std::string& filePath);
    std::shared_ptr<GASoundSource> soundSourceForFile(const std::string& filePath);

    bool mute() const override { return _mute; }
    void setMute(bool mute) override;
    bool enabled() const override { return _enabled; }
    void setEnabled(bool enabled) override;

private:
    SimpleAudioEngine();

    bool _mute = false;
    bool _enabled = true;
};

}  // namespace ge2d::platform
