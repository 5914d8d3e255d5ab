#pragma once
// GALongAudioSource: one channel of long audio (a whole compressed file such as the music),
// played through the platform's audio player. The audio manager owns two: channel 0 is the
// background music. A file that cannot be opened leaves the channel without a player: it
// still counts as loaded, and every call that would reach the player does nothing.

#include <AL/alc.h>

#include <cstdint>
#include <memory>
#include <string>

#include "audio/AudioPlayer.h"
#include "audio/GAProtocols.h"

namespace ge2d::platform {

class GALongAudioSource;

class GALongAudioSourceDelegate {
public:
    virtual ~GALongAudioSourceDelegate() = default;
    virtual void cdAudioSourceDidFinishPlaying(GALongAudioSource* source) {}
    virtual void cdAudioSourceFileDidChange(GALongAudioSource* source) {}
};

class GALongAudioSource : public GAAudioInterruptProtocol,
                          public GAAudioTransportProtocol,
                          public AudioPlayerDelegate {
public:
    // Players of this channel play on `output` (the sound engine's music context).
    explicit GALongAudioSource(ALCcontext* output) : _output(output) {}

    void load(const std::string& filePath);
    bool play() override;
    bool stop() override;
    bool pause() override;
    bool rewind() override;
    void resume();
    bool isPlaying() const;
    float volume() const { return _volume; }
    void setVolume(float volume);
    int64_t numberOfLoops() const { return _numberOfLoops; }
    void setNumberOfLoops(int64_t loops);
    bool mute() const override { return _mute; }
    void setMute(bool mute) override;
    bool enabled() const override { return _enabled; }
    void setEnabled(bool enabled) override;

    AudioPlayer* audioSourcePlayer() const { return _player.get(); }
    const std::string& audioSourceFilePath() const { return _filePath; }
    GALongAudioSourceDelegate* delegate() const { return _delegate; }
    void setDelegate(GALongAudioSourceDelegate* delegate) { _delegate = delegate; }
    bool backgroundMusic() const { return _backgroundMusic; }
    void setBackgroundMusic(bool backgroundMusic) { _backgroundMusic = backgroundMusic; }
    bool paused() const { return _paused; }
    bool stopped() const { return _stopped; }
    int state() const { return _state; }  // 0 nothing loaded, 1 loaded
    void setOutput(ALCcontext* output) { _output = output; }

    // AudioPlayerDelegate
    void audioPlayerDidFinishPlaying(AudioPlayer* player, bool successfully) override;
    void audioPlayerEndInterruption(AudioPlayer* player) override;

private:
    friend class GAAudioManager;  // halts and continues channels around a resign

    std::unique_ptr<AudioPlayer> _player;
    std::string _filePath;
    ALCcontext* _output;
    int64_t _numberOfLoops = 0;
    float _volume = 1.0f;
    GALongAudioSourceDelegate* _delegate = nullptr;
    bool _mute = false;
    bool _enabled = true;
    bool _backgroundMusic = false;
    bool _paused = false;
    bool _stopped = false;
    bool _systemPaused = false;
    double _systemPauseLocation = 0.0;
    int _state = 0;
};

}  // namespace ge2d::platform
