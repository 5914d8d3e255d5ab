#pragma once
// GASoundSource: a handle on one pooled source of the sound engine, through which a caller
// keeps a sound and changes its pitch, pan, gain and looping while it plays. The engine makes
// handles (GASoundEngine::soundSourceForSound) and keeps their sources from other plays until
// the handle is destroyed. A handle that outlives its engine does nothing.

#include <AL/al.h>

#include <cstdint>

#include "audio/GAProtocols.h"

namespace ge2d::platform {

class GASoundEngine;

class GASoundSource : public GAAudioInterruptProtocol, public GAAudioTransportProtocol {
public:
    ~GASoundSource() override;
    GASoundSource(const GASoundSource&) = delete;
    GASoundSource& operator=(const GASoundSource&) = delete;

    float pitch() const;
    void setPitch(float pitch);
    float gain() const;
    // While muted the new gain is kept aside and applied on unmute.
    void setGain(float gain);
    float pan() const;
    void setPan(float pan);
    bool looping() const;
    void setLooping(bool looping);
    bool isPlaying() const;
    int soundId() const { return _soundId; }
    void setSoundId(int soundId);
    float durationInSeconds() const;
    int lastError() const { return _lastError; }
    ALuint sourceId() const { return _sourceId; }
    // False once the engine that made it is gone.
    bool isValid() const { return _engine != nullptr; }

    bool play() override;
    bool pause() override;
    bool stop() override;
    bool rewind() override;

    bool mute() const override { return _mute; }
    void setMute(bool mute) override;
    bool enabled() const override { return _enabled; }
    void setEnabled(bool enabled) override;

private:
    friend class GASoundEngine;
    GASoundSource(ALuint sourceId, int sourceIndex, GASoundEngine* engine);
    bool keepError() const;

    mutable int _lastError = AL_NO_ERROR;
    ALuint _sourceId;
    uint32_t _sourceIndex;
    GASoundEngine* _engine;  // not owned; cleared when the engine goes
    int _soundId = -1;
    float _preMuteGain = 1.0f;
    bool _enabled = true;
    bool _mute = false;
};

}  // namespace ge2d::platform
