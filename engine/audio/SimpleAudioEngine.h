#pragma once
// GEAudio::SimpleAudioEngine: the engine's one door to sound. Music is one long track at a
// time; effects are short sounds decoded once and played on pooled sources. It keeps no
// state: it turns file names into full paths and forwards every call to the platform side.
// The operations are virtual, so a caller can be handed a stand-in.

#include <cstdint>

namespace GEAudio {

class SimpleAudioEngine {
public:
    // The singleton, made on first use (null only when memory runs out).
    static SimpleAudioEngine* getInstance();
    // Ends the singleton and the whole sound stack under it.
    static void end();
    // True between the first getInstance and end.
    static bool hasInstance();

    virtual void preloadBackgroundMusic(const char* filePath);
    virtual void playBackgroundMusic(const char* filePath, bool loop = false);
    // The flag is accepted for the interface's sake; stopping never frees the track.
    virtual void stopBackgroundMusic(bool releaseData = false);
    virtual void pauseBackgroundMusic();
    virtual void resumeBackgroundMusic();
    virtual void rewindBackgroundMusic();
    virtual bool willPlayBackgroundMusic();
    virtual bool isBackgroundMusicPlaying();
    virtual float getBackgroundMusicVolume();
    // Clamped to 0..1.
    virtual void setBackgroundMusicVolume(float volume);
    virtual float getEffectsVolume();
    // Clamped to 0..1.
    virtual void setEffectsVolume(float volume);
    // The sound id: the source that plays it, 0xFEEDBAB when nothing started (no such file),
    // 0xFEEDFAC when no source was free.
    virtual unsigned int playEffect(const char* filePath, bool loop = false, float pitch = 1.0f,
                                    float pan = 0.0f, float gain = 1.0f);
    virtual void pauseEffect(unsigned int soundId);
    virtual void pauseAllEffects();
    virtual void resumeEffect(unsigned int soundId);
    virtual void resumeAllEffects();
    virtual void stopEffect(unsigned int soundId);
    virtual void stopAllEffects();
    virtual void preloadEffect(const char* filePath);
    virtual void unloadEffect(const char* filePath);
    virtual ~SimpleAudioEngine();

protected:
    SimpleAudioEngine() = default;
};

}  // namespace GEAudio
