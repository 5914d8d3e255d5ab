// Index: process-wide settings, utilities, start and end, switches, source groups, buffers,
// asynchronous loads, playing, handles, loopback, buffer manager.

#include "audio/GASoundEngine.h"

#define AL_ALEXT_PROTOTYPES
#include <AL/alext.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "audio/AudioDecoder.h"
#include "audio/AudioDefaults.h"
#include "audio/AudioPlayer.h"
#include "audio/GASoundSource.h"
#include "core/base/Log.h"
#include "core/base/Macros.h"
#include "core/base/NotificationCenter.h"
#include "core/files/PlatformPaths.h"
#include "core/util/ThreadName.h"
#include "core/util/Utils.h"

namespace ge2d::platform {

namespace {

std::mutex s_settingsLock;
float s_mixerRate = 0.0f;
bool s_mixerRateSet = false;
GAOutputDevice s_outputDevice;

// What the player must know of the sound, said once a process on standard error; the log
// keeps every time.
void tellSoundOff(const std::string& why) {
    // exchange returns the previous value, so even when several threads arrive together just one
    // gets past this line.
    static std::atomic<bool> told{false};
    if (told.exchange(true)) return;
    tellUser("sound is off: " + why);
}

int16_t toSample16(float v) {
    // Full scale is lopsided in 16 bits: 1.0 becomes 32768 and is clamped to 32767, while -1.0
    // fits exactly as -32768. Clamping before the cast also keeps louder mixes from overflowing.
    float s = std::nearbyint(v * 32768.0f);
    return static_cast<int16_t>(std::clamp(s, -32768.0f, 32767.0f));
}

}  // namespace

// --- process-wide settings ----------------------------------------------------------------

void GASoundEngine::setMixerSampleRate(float hertz) {
    std::lock_guard<std::mutex> lock(s_settingsLock);
    s_mixerRate = hertz;
    s_mixerRateSet = true;
}

float GASoundEngine::mixerSampleRate() {
    std::lock_guard<std::mutex> lock(s_settingsLock);
    return s_mixerRateSet ? s_mixerRate : static_cast<float>(kDefaultMixerRate);
}

void GASoundEngine::setOutputDevice(const GAOutputDevice& device) {
    std::lock_guard<std::mutex> lock(s_settingsLock);
    s_outputDevice = device;
}

GAOutputDevice GASoundEngine::outputDevice() {
    std::lock_guard<std::mutex> lock(s_settingsLock);
    return s_outputDevice;
}

std::string GAUtilities::fullPathFromRelativePath(const std::string& relPath) {
    // Absolute and empty paths pass through. Another path is tried under the resource root first,
    // and when no regular file is there it comes back unchanged, so it then counts from the
    // working directory.
    if (relPath.empty() || relPath[0] == '/') return relPath;
    std::string bundled = files::resourceRoot() + relPath;
    struct stat st {};
    if (stat(bundled.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return bundled;
    return relPath;
}

// --- start and end -------------------------------------------------------------------------

GASoundEngine::GASoundEngine() {
    _buffers.resize(kInitialBufferTotal);
    _sources.resize(kMaxSources);
    const bool up = openDevice();
    if (up) {
        generateBuffers(0, kInitialBufferTotal);
        generateSources();
        alGetError();
    }
    // The engine works only with a device, a context and at least one source. Otherwise
    // _functioning stays false, and loading, playing and making handles are refused instead of
    // reaching OpenAL.
    if (up && _sourceTotal > 0) {
        // At the start one group, number 0, holds all the sources that could be made.
        int all = _sourceTotal;
        setUpSourceGroups(&all, 1);
        _functioning = true;
        alGetListenerf(AL_GAIN, &_preMuteGain);
        testGetGain();
    } else {
        _functioning = false;
    }
}

bool GASoundEngine::openDevice() {
    const ScopedThreadName libraryThreads("kolva-openal");  // its mixer and event threads
    // Both getters take s_settingsLock, which is not recursive, so they must run before the block
    // below locks it; calling them inside would deadlock.
    const GAOutputDevice device = outputDevice();
    const float rate = mixerSampleRate();
    {
        std::lock_guard<std::mutex> lock(s_settingsLock);
        if (!s_mixerRateSet) {  // the default becomes the set rate
            s_mixerRate = rate;
            s_mixerRateSet = true;
        }
    }
    const char* name = device.name.empty() ? nullptr : device.name.c_str();
    _loopback = device.kind == GAOutputDevice::Kind::LOOPBACK;
    // A loopback device needs no sound server: keep OpenAL from probing one (PulseAudio would
    // start threads and may try to launch a daemon) unless the user chose the drivers.
    if (_loopback) setenv("ALSOFT_DRIVERS", "null", 0);
    _device = _loopback ? alcLoopbackOpenDeviceSOFT(name) : alcOpenDevice(name);
    if (!_device) {
        // A device's name is outside text: quoted, it can neither break the line nor reach
        // the terminal raw.
        const std::string why = std::string("cannot open the ") + (_loopback ? "loopback" : "default") +
                                " audio device" + (name ? " " + quotedEscaped(name) : std::string());
        logMessage("AUDIO: %s; sound is off", why.c_str());
        tellSoundOff(why);
        return false;
    }
    // Float output: the engine quantises to 16 bits itself, without the library's dither, so
    // silence renders as zeros and a replay gives the same samples. No effect sends: nothing
    // here uses them, and each of the context's voices would carry their mixing state.
    const ALCint loopbackAttrs[] = {ALC_FORMAT_CHANNELS_SOFT,
                                    ALC_STEREO_SOFT,
                                    ALC_FORMAT_TYPE_SOFT,
                                    ALC_FLOAT_SOFT,
                                    ALC_FREQUENCY,
                                    static_cast<ALCint>(rate),
                                    ALC_HRTF_SOFT,
                                    ALC_FALSE,
                                    ALC_OUTPUT_LIMITER_SOFT,
                                    ALC_FALSE,
                                    ALC_MAX_AUXILIARY_SENDS,
                                    0,
                                    0};
    const ALCint deviceAttrs[] = {ALC_FREQUENCY, static_cast<ALCint>(rate), ALC_MAX_AUXILIARY_SENDS, 0, 0};
    _context = alcCreateContext(_device, _loopback ? loopbackAttrs : deviceAttrs);
    if (!_context) {
        char why[64];
        std::snprintf(why, sizeof why, "cannot make an OpenAL context (error 0x%x)", alcGetError(_device));
        logMessage("AUDIO: %s; sound is off", why);
        tellSoundOff(why);
        alcCloseDevice(_device);
        _device = nullptr;
        return false;
    }
    // Music gets its own context on the same device, so the master gain, which belongs to a
    // context's listener, does not touch it. Failing here is not fatal: the effects go on without
    // music.
    _musicContext = alcCreateContext(_device, _loopback ? loopbackAttrs : deviceAttrs);
    if (!_musicContext) logMessage("AUDIO: cannot make the music's OpenAL context; music is off");
    // Creating a context does not make it current, and the buffer and source calls that follow in
    // the constructor work on the current one.
    alcMakeContextCurrent(_context);
    return true;
}

void GASoundEngine::generateBuffers(int from, int to) {
    for (int i = from; i < to; ++i) {
        // OpenAL holds an error until it is read, so an old one is cleared first; otherwise it
        // would be blamed on this buffer. A slot's state is 0 when empty, 1 when loaded and 2
        // after a failure.
        alGetError();
        BufferInfo& b = _buffers[i];
        b = BufferInfo();
        alGenBuffers(1, &b.bufferId);
        b.state = alGetError() == AL_NO_ERROR ? 0 : 2;
    }
}

void GASoundEngine::generateSources() {
    for (int i = 0; i < kMaxSources; ++i) {
        alGetError();
        ALuint source = 0;
        alGenSources(1, &source);
        // A device may offer fewer sources than kMaxSources. The first refusal ends the loop, and
        // _sourceTotal then bounds each walk over the pool, so entries beyond it are not used.
        if (alGetError() != AL_NO_ERROR) break;
        alSourcei(source, AL_BUFFER, 0);
        _sources[i] = SourceInfo{true, source, 0};
        ++_sourceTotal;
    }
}

// Writes two different gains and reads the second back, to learn whether the driver reports a
// source's gain. It needs source 0 to exist, which the constructor checks first, and it leaves
// that source at 0.7.
void GASoundEngine::testGetGain() {
    ALuint source = _sources[0].sourceId;
    alSourcef(source, AL_GAIN, 0.0f);
    alSourcef(source, AL_GAIN, 0.7f);
    float gain = 0.0f;
    alGetSourcef(source, AL_GAIN, &gain);
    _getGainWorks = gain == 0.7f;
}

GASoundEngine::~GASoundEngine() {
    // Loader threads hold a pointer to this engine and write into its buffers, so they must finish
    // before anything is torn down.
    waitForAsynchronousLoads();
    // Handles that outlive the engine must not reach back into it.
    for (GASoundSource* handle : _liveHandles) handle->_engine = nullptr;
    _liveHandles.clear();
    if (_device) {
        if (_context) alcMakeContextCurrent(_context);
        stopAllSounds();
        _groups.clear();
        for (int i = 0; i < _sourceTotal; ++i) {
            // A buffer still attached to a source cannot be deleted, so the sources let go of
            // theirs and are deleted before the buffers.
            alSourcei(_sources[i].sourceId, AL_BUFFER, 0);
            alDeleteSources(1, &_sources[i].sourceId);
            int err = alGetError();
            if (err != AL_NO_ERROR) _lastErrorCode = err;
        }
        for (BufferInfo& b : _buffers) {
            if (b.bufferId) alDeleteBuffers(1, &b.bufferId);
        }
        // The order from here matters: no context may be current when it is destroyed, the players
        // are detached while the music context still exists, and the device closes last because
        // both contexts belong to it.
        alcMakeContextCurrent(nullptr);
        if (_musicContext) {
            AudioPlayer::detachAll(_musicContext);
            alcDestroyContext(_musicContext);
        }
        if (_context) alcDestroyContext(_context);
        alcCloseDevice(_device);
    }
}

int GASoundEngine::bufferTotal() const {
    std::lock_guard<std::recursive_mutex> lock(_bufferLock);
    return static_cast<int>(_buffers.size());
}

// --- switches --------------------------------------------------------------------------------

float GASoundEngine::masterGain() const {
    // While muted the listener's real gain is 0, so the remembered gain is reported. A fader
    // running during a mute therefore reads and moves the value that unmuting will restore.
    if (_mute) return _preMuteGain;
    float gain = 0.0f;
    alGetListenerf(AL_GAIN, &gain);
    return gain;
}

void GASoundEngine::setMasterGain(float gain) {
    if (_mute) {
        _preMuteGain = gain;
        return;
    }
    alListenerf(AL_GAIN, gain);
}

void GASoundEngine::setMute(bool mute) {
    if (mute == _mute) return;
    if (mute) {
        // _mute must still be false here, because masterGain() would otherwise return the old
        // remembered gain instead of the listener's present one. That is why the flag is set at
        // the end.
        _preMuteGain = masterGain();
        alListenerf(AL_GAIN, 0.0f);
    } else {
        alListenerf(AL_GAIN, _preMuteGain);
    }
    _mute = mute;
}

void GASoundEngine::setEnabled(bool enabled) {
    if (enabled == _enabled) return;
    _enabled = enabled;
    if (!enabled) stopAllSounds();
}

// --- source groups ------------------------------------------------------------------------------

bool GASoundEngine::defineSourceGroups(const std::vector<int>& definitions) {
    return redefineSourceGroups(definitions.data(), static_cast<int>(definitions.size()));
}

bool GASoundEngine::defineSourceGroups(const int* definitions, int total) {
    return redefineSourceGroups(definitions, total);
}

bool GASoundEngine::redefineSourceGroups(const int* definitions, int total) {
    if (!_groups.empty()) {
        // Sounds are stopped first because the sources are about to be dealt out to other groups.
        stopAllSounds();
        _groups.clear();
    }
    return setUpSourceGroups(definitions, total);
}

// Deals the pool out in order, each group taking the next run of sources. With 10 sources and
// definitions of 6 and 6, the first group gets sources 0 to 5 and the second is cut to the 4 that
// remain. A negative count becomes 0.
bool GASoundEngine::setUpSourceGroups(const int* definitions, int total) {
    if (total <= 0 || !definitions) return false;
    int next = 0;
    _groups.assign(static_cast<size_t>(total), SourceGroup());
    for (int g = 0; g < total; ++g) {
        // More than the sources made would point past the pool: such a group gets what is left.
        int count = std::clamp(definitions[g], 0, _sourceTotal - next);
        GE_ASSERT(count == definitions[g], "source groups ask for more sources than were made");
        SourceGroup& group = _groups[g];
        group.totalSources = count;
        // A status packs the source's index in the upper bits and its lock in bit 0: source 5 is
        // 10 when free and 11 when locked. Shifting right by one gives the index back.
        for (int i = 0; i < count; ++i) group.statuses.push_back((next + i) * 2);
        next += count;
    }
    return true;
}

void GASoundEngine::setSourceGroupNonInterruptible(int groupId, bool nonInterruptible) {
    if (validGroup(groupId)) _groups[groupId].nonInterruptible = nonInterruptible;
}

void GASoundEngine::setSourceGroupEnabled(int groupId, bool enabled) {
    if (!validGroup(groupId)) return;
    _groups[groupId].enabled = enabled;
    if (enabled) stopSourceGroup(groupId);
}

bool GASoundEngine::sourceGroupEnabled(int groupId) const {
    return validGroup(groupId) && _groups[groupId].enabled;
}

void GASoundEngine::stopSourceGroup(int groupId) {
    if (!validGroup(groupId) || !_functioning) return;
    for (int status : _groups[groupId].statuses) alSourceStop(_sources[status >> 1].sourceId);
}

// Picks a source round-robin, beginning after the one handed out last, so the one used longest ago
// is taken over first. Locked sources are passed over, and so are playing ones in a
// non-interruptible group. With 4 sources, a start at 2 and number 2 locked, it returns number 3
// of the group and the next search starts at 0. It returns -1 when a full round finds nothing, and
// startIndex then stays as it was.
int GASoundEngine::sourceIndexForSourceGroup(int groupId) {
    if (!validGroup(groupId)) return -1;
    SourceGroup& group = _groups[groupId];
    const int n = group.totalSources;
    if (n == 0) return -1;
    group.currentIndex = group.startIndex;
    for (int step = 0; step < n; ++step) {
        const int i = group.currentIndex;
        group.currentIndex = (i + 1) % n;
        const int status = group.statuses[i];
        if (status & 1) continue;
        if (group.nonInterruptible) {
            ALint state = 0;
            alGetSourcei(_sources[status >> 1].sourceId, AL_SOURCE_STATE, &state);
            if (state == AL_PLAYING) continue;
        }
        group.startIndex = (i + 1) % n;
        return status >> 1;
    }
    return -1;
}

// Sets or clears bit 0 of the source's status, which keeps sourceIndexForSourceGroup() from
// handing it out while a handle owns it. The groups do not overlap, so the first match is the only
// one.
void GASoundEngine::lockSource(int sourceIndex, bool lock) {
    for (SourceGroup& group : _groups) {
        for (int& status : group.statuses) {
            if ((status >> 1) != sourceIndex) continue;
            status = lock ? (status | 1) : (status & ~1);
            return;
        }
    }
}

// --- buffers -------------------------------------------------------------------------------------

bool GASoundEngine::isLoadedLocked(int soundId) const {
    return soundId >= 0 && soundId < static_cast<int>(_buffers.size()) && _buffers[soundId].state == 1;
}

bool GASoundEngine::validateBufferId(int soundId) const {
    std::lock_guard<std::recursive_mutex> lock(_bufferLock);
    return isLoadedLocked(soundId);
}

float GASoundEngine::bufferDurationInSeconds(int soundId) const {
    std::lock_guard<std::recursive_mutex> lock(_bufferLock);
    if (!isLoadedLocked(soundId)) return -1.0f;
    const BufferInfo& b = _buffers[soundId];
    float factor = 0.0f;
    switch (b.format) {
        case AL_FORMAT_MONO8:
            factor = 1.0f;
            break;
        case AL_FORMAT_MONO16:
        case AL_FORMAT_STEREO8:
            factor = 0.5f;
            break;
        case AL_FORMAT_STEREO16:
            factor = 0.25f;
            break;
        default:
            break;
    }
    return b.frequency > 0 ? static_cast<float>(b.size) / static_cast<float>(b.frequency) * factor : 0.0f;
}

ALsizei GASoundEngine::bufferSizeInBytes(int soundId) const {
    std::lock_guard<std::recursive_mutex> lock(_bufferLock);
    return isLoadedLocked(soundId) ? _buffers[soundId].size : -1;
}

ALsizei GASoundEngine::bufferFrequencyInHertz(int soundId) const {
    std::lock_guard<std::recursive_mutex> lock(_bufferLock);
    return isLoadedLocked(soundId) ? _buffers[soundId].frequency : -1;
}

bool GASoundEngine::loadBuffer(int soundId, const std::string& filePath) {
    const std::string path = GAUtilities::fullPathFromRelativePath(filePath);
    DecodedAudio decoded;
    // Decoding happens before _bufferLock is taken, so a slow file on a loader thread does not
    // hold up playSound(). A failed decode still goes on with null data, which marks the slot as
    // failed.
    const bool ok = decodeAudioFile(path, &decoded);
    if (!ok) return loadBufferFromData(soundId, nullptr, 0, 0, 0);
    return loadBufferFromData(soundId, decoded.data.data(), decoded.format.alFormat(),
                              static_cast<ALsizei>(decoded.data.size()), decoded.format.sampleRate);
}

bool GASoundEngine::resizeBuffers(int newTotal) {
    const int old = static_cast<int>(_buffers.size());
    // Growing the vector may move its elements, so a BufferInfo reference taken earlier must not
    // be used after this call.
    _buffers.resize(static_cast<size_t>(newTotal));
    generateBuffers(old, newTotal);
    return true;
}

bool GASoundEngine::loadBufferFromData(int soundId, const void* data, ALenum format, ALsizei size,
                                       ALsizei freq) {
    std::lock_guard<std::recursive_mutex> lock(_bufferLock);
    if (soundId < 0 || !_functioning) return false;
    const int total = static_cast<int>(_buffers.size());
    if (soundId >= total) {
        // Grows in whole steps of kBufferGrowth until the id fits: an id equal to the total adds
        // one step, and an id one full step further adds two.
        const int grow = ((soundId - total) / kBufferGrowth + 1) * kBufferGrowth;
        if (!resizeBuffers(total + grow)) return false;
    }
    BufferInfo& entry = _buffers[soundId];
    if (!data) {
        entry.state = 2;
        return false;
    }
    // A slot that was loaded or has failed is emptied first, which stops sources playing the old
    // sound and gives the slot a new OpenAL buffer. This is also how a slot in state 2 becomes
    // usable again.
    if (entry.state != 0 && !unloadBufferLocked(soundId)) return false;
    alGetError();
    alBufferData(entry.bufferId, format, data, size, freq);
    const int err = alGetError();
    if (err != AL_NO_ERROR) {
        _lastErrorCode = err;
        entry.state = 2;
        logMessage("AUDIO: OpenAL refused the data of sound %d (error 0x%x)", soundId, err);
        return false;
    }
    entry.format = format;
    entry.size = size;
    entry.frequency = freq;
    entry.state = 1;
    return true;
}

bool GASoundEngine::unloadBuffer(int soundId) {
    std::lock_guard<std::recursive_mutex> lock(_bufferLock);
    return unloadBufferLocked(soundId);
}

bool GASoundEngine::unloadBufferLocked(int soundId) {
    if (soundId < 0 || soundId >= static_cast<int>(_buffers.size()) || !_functioning) return false;
    BufferInfo& entry = _buffers[soundId];
    for (int i = 0; i < _sourceTotal; ++i) {
        SourceInfo& s = _sources[i];
        // OpenAL refuses to delete a buffer that a source still holds, so each source using this
        // one is stopped and detached before the delete below.
        if (s.attachedBufferId != entry.bufferId) continue;
        alGetError();
        alSourceStop(s.sourceId);
        alSourcei(s.sourceId, AL_BUFFER, 0);
        if (alGetError() == AL_NO_ERROR) s.attachedBufferId = 0;
    }
    alGetError();
    alDeleteBuffers(1, &entry.bufferId);
    if (alGetError() != AL_NO_ERROR) {
        entry.state = 2;
        return false;
    }
    entry.bufferId = 0;
    // The slot gets a new buffer at once, under the same sound id, so that a later load can fill
    // it without generating one.
    alGenBuffers(1, &entry.bufferId);
    if (alGetError() != AL_NO_ERROR) {
        entry.state = 2;
        return false;
    }
    entry.state = 0;
    entry.format = 0;
    entry.size = 0;
    entry.frequency = 0;
    return true;
}

// --- asynchronous loads -------------------------------------------------------------------------

void GASoundEngine::loadBuffersAsynchronously(std::vector<GABufferLoadRequest> requests) {
    // The lock covers only the list of threads. Each call starts a thread of its own, and
    // overlapping calls share one progress value, so that value describes a single batch only when
    // batches do not overlap.
    std::lock_guard<std::mutex> lock(_loaderLock);
    _asynchLoadProgress.store(0.0f);
    _loaders.emplace_back([this, requests = std::move(requests)]() {
        nameThisThread("kolva-sndload");
        _asynchLoadProgress.store(0.0f);
        const float step = requests.empty() ? 0.0f : 1.0f / static_cast<float>(requests.size());
        for (const GABufferLoadRequest& r : requests) {
            if (_loadHook) _loadHook(r.soundId());
            // The result is not looked at: a file that fails marks its own slot, and the batch
            // goes on. With 4 requests each one adds 0.25 to the progress, loaded or not.
            loadBuffer(r.soundId(), r.filePath());
            _asynchLoadProgress.store(_asynchLoadProgress.load() + step);
        }
        // Repeated float additions may not sum to exactly 1, so the end is stored outright, before
        // the notification. The notification is posted from this loader thread.
        _asynchLoadProgress.store(1.0f);
        NotificationCenter::defaultCenter()->postNotification(kGAN_AsynchLoadComplete);
    });
}

void GASoundEngine::waitForAsynchronousLoads() {
    std::vector<std::thread> loaders;
    {
        std::lock_guard<std::mutex> lock(_loaderLock);
        // The threads are taken out under the lock but joined outside it, so another caller can
        // still start loads meanwhile; those are not waited for. This must not be called on a
        // loader thread, which cannot join itself.
        loaders.swap(_loaders);
    }
    for (std::thread& t : loaders) t.join();
}

// --- playing ---------------------------------------------------------------------------------------

void GASoundEngine::postBadContextIfNeeded() {
    if (!alcGetCurrentContext()) NotificationCenter::defaultCenter()->postNotification(kGAN_BadAlContext);
}

ALuint GASoundEngine::playSound(int soundId, int sourceGroupId, float pitch, float pan, float gain,
                                bool loop) {
    // The lock is held from the loaded check to the end, so a loader thread cannot replace the
    // buffer between the check and its attachment to the source.
    std::lock_guard<std::recursive_mutex> lock(_bufferLock);
    if (!_enabled || !_functioning || !isLoadedLocked(soundId)) return kMuteSoundId;
    if (validGroup(sourceGroupId) && _groups[sourceGroupId].enabled) return kMuteSoundId;
    const int index = sourceIndexForSourceGroup(sourceGroupId);
    if (index < 0) return kNoSourceSoundId;
    SourceInfo& s = _sources[index];
    const ALuint buffer = _buffers[soundId].bufferId;
    alGetError();
    ALint state = 0;
    alGetSourcei(s.sourceId, AL_SOURCE_STATE, &state);
    // A playing source does not accept another buffer, so the sound being taken over stops first.
    if (state == AL_PLAYING) alSourceStop(s.sourceId);
    alSourcei(s.sourceId, AL_BUFFER, static_cast<ALint>(buffer));
    alSourcef(s.sourceId, AL_PITCH, pitch);
    alSourcei(s.sourceId, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
    alSourcef(s.sourceId, AL_GAIN, gain);
    // Pan is the source's x position, with 0 in the centre. OpenAL places only mono sounds this
    // way; stereo data ignores the position.
    alSource3f(s.sourceId, AL_POSITION, pan, 0.0f, 0.0f);
    // Errors from the settings above are dropped here, so the result depends on alSourcePlay
    // alone.
    alGetError();
    alSourcePlay(s.sourceId);
    const int err = alGetError();
    if (err == AL_NO_ERROR) {
        s.attachedBufferId = buffer;
        return s.sourceId;
    }
    _lastErrorCode = err;
    postBadContextIfNeeded();
    return kNoSourceSoundId;
}

void GASoundEngine::stopSound(ALuint sourceId) {
    if (_functioning) alSourceStop(sourceId);
}

void GASoundEngine::pauseSound(ALuint sourceId) {
    if (_functioning) alSourcePause(sourceId);
}

void GASoundEngine::resumeSound(ALuint sourceId) {
    if (!_functioning) return;
    ALint state = 0;
    alGetSourcei(sourceId, AL_SOURCE_STATE, &state);
    // Playing a source that already plays would start it over, so only a paused one is continued.
    if (state == AL_PAUSED) alSourcePlay(sourceId);
}

void GASoundEngine::stopAllSounds() {
    for (int i = 0; i < _sourceTotal; ++i) stopSound(_sources[i].sourceId);
}

void GASoundEngine::pauseAllSounds() {
    for (int i = 0; i < _sourceTotal; ++i) pauseSound(_sources[i].sourceId);
}

void GASoundEngine::resumeAllSounds() {
    for (int i = 0; i < _sourceTotal; ++i) resumeSound(_sources[i].sourceId);
}

// --- handles -----------------------------------------------------------------------------------------

std::shared_ptr<GASoundSource> GASoundEngine::soundSourceForSound(int soundId, int sourceGroupId) {
    if (!_functioning || !validateBufferId(soundId)) return nullptr;
    const int index = sourceIndexForSourceGroup(sourceGroupId);
    if (index < 0) return nullptr;
    // From here playSound() passes this source over, until soundSourcePreRelease() unlocks it.
    lockSource(index, true);
    auto handle = std::shared_ptr<GASoundSource>(new GASoundSource(_sources[index].sourceId, index, this));
    // The list holds plain pointers and does not keep handles alive. The destructor uses it to cut
    // their link to the engine, so a handle must leave it before it dies.
    _liveHandles.push_back(handle.get());
    // The source may carry settings from an earlier sound, so each handle starts from neutral
    // ones.
    handle->setPitch(1.0f);
    handle->setPan(0.0f);
    handle->setGain(1.0f);
    handle->setLooping(false);
    handle->setSoundId(soundId);
    return handle;
}

bool GASoundEngine::soundSourceAttachToBuffer(GASoundSource* handle, int soundId) {
    std::lock_guard<std::recursive_mutex> lock(_bufferLock);
    if (!isLoadedLocked(soundId)) return false;
    SourceInfo& s = _sources[handle->_sourceIndex];
    ALint state = 0;
    alGetSourcei(s.sourceId, AL_SOURCE_STATE, &state);
    if (state == AL_PLAYING) alSourceStop(s.sourceId);
    alGetError();
    const ALuint buffer = _buffers[soundId].bufferId;
    alSourcei(s.sourceId, AL_BUFFER, static_cast<ALint>(buffer));
    const int err = alGetError();
    if (err != AL_NO_ERROR) {
        handle->_lastError = err;
        return false;
    }
    // Recorded only after OpenAL took the buffer. unloadBufferLocked() finds the sources to detach
    // by this field, so it has to match what the source really holds.
    s.attachedBufferId = buffer;
    handle->_soundId = soundId;
    return true;
}

void GASoundEngine::soundSourcePreRelease(GASoundSource* handle) {
    lockSource(static_cast<int>(handle->_sourceIndex), false);
    _liveHandles.erase(std::remove(_liveHandles.begin(), _liveHandles.end(), handle), _liveHandles.end());
}

// --- loopback -----------------------------------------------------------------------------------------

bool GASoundEngine::renderLoopback(int16_t* out, int frames) {
    if (frames <= 0) return false;
    const size_t samples = static_cast<size_t>(frames) * 2;
    if (!_loopback || !_device) {
        std::fill(out, out + samples, 0);
        return false;
    }
    _renderScratch.resize(samples);
    alcRenderSamplesSOFT(_device, _renderScratch.data(), frames);
    for (size_t i = 0; i < samples; ++i) out[i] = toSample16(_renderScratch[i]);
    return true;
}

// --- buffer manager ---------------------------------------------------------------------------------

int GABufferManager::bufferForFile(const std::string& filePath, bool create) {
    auto found = _loadedBuffers.find(filePath);
    if (found != _loadedBuffers.end()) return found->second;
    if (!create) return -1;
    int soundId;
    if (!_freedBuffers.empty()) {
        soundId = _freedBuffers.back();
        _freedBuffers.pop_back();
    } else {
        soundId = _nextBufferId++;
    }
    if (_soundEngine->loadBuffer(soundId, filePath)) {
        _loadedBuffers[filePath] = soundId;
        return soundId;
    }
    // The failed id goes back for reuse and the file is not remembered, so the next request tries
    // to load it again.
    _freedBuffers.push_back(soundId);
    return -1;
}

void GABufferManager::releaseBufferForFile(const std::string& filePath) {
    const int soundId = bufferForFile(filePath, false);
    if (soundId < 0) return;
    // Unloading also stops sources still playing this sound. Only afterwards is the id offered to
    // other files.
    _soundEngine->unloadBuffer(soundId);
    _loadedBuffers.erase(filePath);
    _freedBuffers.push_back(soundId);
}

}  // namespace ge2d::platform
