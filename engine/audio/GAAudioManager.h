#pragma once
// GAAudioManager: the process-wide owner of the sound stack. It picks the audio session's
// category from its mode, owns the sound engine and two long-audio channels (channel 0 is
// the background music), survives interruptions by suspending and restoring the session and
// the OpenAL context, and, when asked, reacts to the application resigning and regaining the
// active state (the platform host posts those as notifications).
//
// Index: modes and states, class side, session, music, channels, switches, resign and
// interruptions, test hooks, members.

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "audio/AudioSession.h"
#include "audio/GALongAudioSource.h"
#include "audio/GAProtocols.h"
#include "audio/GASoundEngine.h"

namespace ge2d::platform {

// Modes: which category the session gets and whether background music may play.
enum GAManagerMode {
    kGAModeEffectsOnly = 0,          // ambient, no music
    kGAModeEffectsAndMusic = 1,      // solo ambient, music
    kGAModeMusicIfNoOtherAudio = 2,  // ambient and no music while another app plays, else 1
    kGAModeMediaPlayback = 3,        // playback, music
    kGAModePlayAndRecord = 4,        // play and record, music
};

enum GAManagerState { kGAStateUninitialised = 0, kGAStateInitialising = 1, kGAStateInitialised = 2 };

enum GAResignBehavior {
    kGAResignDoNothing = 0,        // only the category changes
    kGAResignHaltAndContinue = 1,  // playing channels halt and continue on return
    kGAResignStopAll = 2,          // every channel stops
};

class GAAudioManager : public GAAudioInterruptProtocol,
                       public GALongAudioSourceDelegate,
                       public AudioSessionDelegate {
public:
    // --- Class side ---
    // The manager, made on first use with the configured mode (2 when none was configured);
    // posts kGAN_AudioManagerInitialised when it makes it.
    static GAAudioManager* sharedManager();
    // The manager when it exists; never makes one.
    static GAAudioManager* existingManager();
    static GAManagerState sharedManagerState();
    static void configure(int mode);
    // Makes the manager on a thread of its own (only from the uninitialised state).
    static void initAsynchronously(int mode);
    // Ends the manager (the state stays initialised).
    static void end();

    ~GAAudioManager() override;
    GAAudioManager(const GAAudioManager&) = delete;
    GAAudioManager& operator=(const GAAudioManager&) = delete;

    // --- Session ---
    void setMode(int mode);
    int mode() const { return _mode; }
    const std::string& audioSessionCategory() const { return _audioSessionCategory; }
    bool isOtherAudioPlaying() const;
    bool isDeviceMuted() const;
    bool audioSessionSetActive(bool active);
    bool audioSessionSetCategory(const std::string& category);

    // --- Music ---
    void preloadBackgroundMusic(const std::string& filePath);
    void playBackgroundMusic(const std::string& filePath, bool loop);
    void stopBackgroundMusic();
    void pauseBackgroundMusic();
    void resumeBackgroundMusic();
    void rewindBackgroundMusic();
    bool isBackgroundMusicPlaying() const;
    bool willPlayBackgroundMusic() const { return _willPlayBackgroundMusic; }
    // Called when the music finishes (a track that does not loop).
    void setBackgroundMusicCompletionListener(std::function<void()> listener);

    // --- Channels and engine ---
    std::shared_ptr<GALongAudioSource> audioSourceForChannel(int channel) const;
    std::shared_ptr<GALongAudioSource> audioSourceLoad(const std::string& filePath, int channel);
    const std::shared_ptr<GASoundEngine>& soundEngine() const { return _soundEngine; }
    const std::shared_ptr<GALongAudioSource>& backgroundMusic() const { return _backgroundMusic; }

    // --- Switches ---
    bool mute() const override { return _mute; }
    void setMute(bool mute) override;
    bool enabled() const override { return _enabled; }
    void setEnabled(bool enabled) override;

    // --- Resign and interruptions ---
    // With autoHandle, the application's notifications drive the three handlers below.
    void setResignBehavior(int behavior, bool autoHandle);
    int resignBehavior() const { return _resignBehavior; }
    void applicationWillResignActive();
    void applicationDidBecomeActive();
    void applicationWillTerminate();
    void beginInterruption() override { audioSessionInterrupted(); }
    void endInterruption() override { audioSessionResumed(); }
    void audioSessionInterrupted();
    void audioSessionResumed();
    void badAlContextHandler();
    bool isInterrupted() const { return _interrupted; }

    // GALongAudioSourceDelegate
    void cdAudioSourceDidFinishPlaying(GALongAudioSource* source) override;

    // --- Test hooks ---
    // Back to a fresh process: no manager, uninitialised, no configured mode.
    static void reset();
    // How the interruption end waits between activation tries (default: sleeps).
    static void setRetryWait(std::function<void(double seconds)> wait);

private:
    explicit GAAudioManager(int mode);
    void observeApplication();
    void haltChannels();
    void continueChannels();

    std::shared_ptr<GASoundEngine> _soundEngine;
    std::shared_ptr<GALongAudioSource> _backgroundMusic;
    std::vector<std::shared_ptr<GALongAudioSource>> _audioSourceChannels;
    std::string _audioSessionCategory;
    int _mode = kGAModeMusicIfNoOtherAudio;
    std::function<void()> _completionListener;
    bool _willPlayBackgroundMusic = false;
    bool _mute = false;
    bool _resigned = false;
    bool _interrupted = false;
    bool _audioSessionActive = false;
    bool _enabled = true;
    bool _isObservingAppEvents = false;
    int _resignBehavior = kGAResignDoNothing;
};

}  // namespace ge2d::platform
