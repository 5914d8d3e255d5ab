#pragma once
// What the audio objects share: mute and enable switches (the audio manager, the sound
// engine, music channels, source handles and groups of them) and the transport of a single
// sound (play, pause, stop, rewind).

namespace ge2d::platform {

class GAAudioInterruptProtocol {
public:
    virtual ~GAAudioInterruptProtocol() = default;
    virtual bool mute() const = 0;
    virtual void setMute(bool mute) = 0;
    virtual bool enabled() const = 0;
    virtual void setEnabled(bool enabled) = 0;
};

class GAAudioTransportProtocol {
public:
    virtual ~GAAudioTransportProtocol() = default;
    virtual bool play() = 0;
    virtual bool pause() = 0;
    virtual bool stop() = 0;
    virtual bool rewind() = 0;
};

// Notifications of the sound stack, posted on the engine's notification centre.
constexpr const char* kGAN_BadAlContext = "kGAN_BadAlContext";
constexpr const char* kGAN_AsynchLoadComplete = "kGAN_AsynchLoadComplete";
constexpr const char* kGAN_AudioManagerInitialised = "kGAN_AudioManagerInitialised";

}  // namespace ge2d::platform
