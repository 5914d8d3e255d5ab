/*
 * Drives one OpenAL source through AL calls and records the error code after nearly every one.
 * Setters, getters and transport calls test the engine pointer first, so once it is cleared they
 * make no AL call, and queries return fixed defaults or the gain kept while muted. Attaching a
 * sound, reading its duration and giving the source up go through the engine instead. Mute and
 * enabled are flags held here, not AL state.
 */
#include "audio/GASoundSource.h"

#include <AL/alc.h>

#include "audio/GASoundEngine.h"
#include "core/base/NotificationCenter.h"

namespace ge2d::platform {

GASoundSource::GASoundSource(ALuint sourceId, int sourceIndex, GASoundEngine* engine)
    : _sourceId(sourceId), _sourceIndex(static_cast<uint32_t>(sourceIndex)), _engine(engine) {
    alGetSourcef(_sourceId, AL_GAIN, &_preMuteGain);
}

GASoundSource::~GASoundSource() {
    if (_engine) _engine->soundSourcePreRelease(this);
}

// alGetError also clears the stored code, so each call replaces _lastError, and a success resets
// it to AL_NO_ERROR.
bool GASoundSource::keepError() const {
    _lastError = alGetError();
    return _lastError == AL_NO_ERROR;
}

void GASoundSource::setPitch(float pitch) {
    if (!_engine) return;
    alSourcef(_sourceId, AL_PITCH, pitch);
    keepError();
}

void GASoundSource::setLooping(bool looping) {
    if (!_engine) return;
    alSourcei(_sourceId, AL_LOOPING, looping ? AL_TRUE : AL_FALSE);
    keepError();
}

// Pan is the source's x position, with y and z held at 0. OpenAL positions only mono buffers, so a
// stereo sound does not move.
void GASoundSource::setPan(float pan) {
    if (!_engine) return;
    alSource3f(_sourceId, AL_POSITION, pan, 0.0f, 0.0f);
    keepError();
}

void GASoundSource::setGain(float gain) {
    if (!_engine) return;
    if (_mute) {
        _preMuteGain = gain;
        return;
    }
    alSourcef(_sourceId, AL_GAIN, gain);
    keepError();
}

float GASoundSource::pitch() const {
    float v = 0.0f;
    if (!_engine) return v;
    alGetSourcef(_sourceId, AL_PITCH, &v);
    keepError();
    return v;
}

float GASoundSource::gain() const {
    if (_mute) return _preMuteGain;
    float v = 0.0f;
    if (!_engine) return v;
    alGetSourcef(_sourceId, AL_GAIN, &v);
    keepError();
    return v;
}

float GASoundSource::pan() const {
    float x = 0.0f, y = 0.0f, z = 0.0f;
    if (!_engine) return x;
    alGetSource3f(_sourceId, AL_POSITION, &x, &y, &z);
    keepError();
    return x;
}

bool GASoundSource::looping() const {
    if (!_engine) return false;
    ALint v = 0;
    alGetSourcei(_sourceId, AL_LOOPING, &v);
    keepError();
    return v != 0;
}

bool GASoundSource::isPlaying() const {
    if (!_engine) return false;
    ALint state = 0;
    alGetSourcei(_sourceId, AL_SOURCE_STATE, &state);
    keepError();
    return state == AL_PLAYING;
}

void GASoundSource::setSoundId(int soundId) {
    if (_engine) _engine->soundSourceAttachToBuffer(this, soundId);
}

float GASoundSource::durationInSeconds() const {
    return _engine ? _engine->bufferDurationInSeconds(_soundId) : -1.0f;
}

bool GASoundSource::play() {
    if (!_enabled || !_engine) return false;
    // Drops any older error, so that keepError() below judges alSourcePlay alone.
    alGetError();
    alSourcePlay(_sourceId);
    if (keepError()) return true;
    if (!alcGetCurrentContext()) NotificationCenter::defaultCenter()->postNotification(kGAN_BadAlContext);
    return false;
}

bool GASoundSource::stop() {
    if (!_engine) return false;
    alSourceStop(_sourceId);
    return keepError();
}

bool GASoundSource::pause() {
    if (!_engine) return false;
    alSourcePause(_sourceId);
    return keepError();
}

bool GASoundSource::rewind() {
    if (!_engine) return false;
    alSourceRewind(_sourceId);
    return keepError();
}

void GASoundSource::setMute(bool mute) {
    if (mute == _mute) return;
    if (mute) {
        // Read before _mute is set, since gain() then returns _preMuteGain itself. At gain 0.8,
        // muting keeps 0.8 and sends 0; setGain(0.5) meanwhile only replaces the kept value, and
        // unmuting sends 0.5.
        _preMuteGain = gain();
        if (_engine) alSourcef(_sourceId, AL_GAIN, 0.0f);
        _mute = true;
    } else {
        // Cleared first, or setGain() would store the value and leave the source silent.
        _mute = false;
        setGain(_preMuteGain);
    }
}

void GASoundSource::setEnabled(bool enabled) {
    if (enabled == _enabled) return;
    _enabled = enabled;
    // Enabling again does not restart the sound; play() must be called.
    if (!enabled) stop();
}

}  // namespace ge2d::platform
