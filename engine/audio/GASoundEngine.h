#pragma once
// GASoundEngine: short sounds through OpenAL. It opens the device and one context, makes a
// pool of up to 32 sources split into source groups, keeps a growable table of buffers
// addressed by sound ids (0, 1, 2...), decodes files into them (here or on a loader thread)
// and plays a buffer on the next free source of a group.
//
// Linux stand-ins: OpenAL Soft; the mixer rate goes in as ALC_FREQUENCY when the context is
// made. In a window the default device plays; headless a loopback device (stereo, 16-bit at
// the mixer rate) renders only when asked (renderLoopback), so sound follows the run loop's
// virtual clock and a replay sounds the same.
//
// Threads: everything runs on the engine thread except buffer loads, which may also run on
// a loader thread; the buffer table and the sources' attachments are read and written under
// one lock, and the load progress is atomic.
//
// Index: set-up and switches, source groups, buffers, playing, handles, loopback, members.

#include <AL/al.h>
#include <AL/alc.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "audio/GAProtocols.h"

namespace ge2d::platform {

class GASoundSource;

// Which device the next engine opens.
struct GAOutputDevice {
    enum class Kind { DEFAULT, LOOPBACK };
    Kind kind = Kind::DEFAULT;
    std::string name;  // empty: the default one of that kind
};

class GABufferLoadRequest {
public:
    GABufferLoadRequest(int soundId, std::string filePath)
        : _soundId(soundId), _filePath(std::move(filePath)) {}
    int soundId() const { return _soundId; }
    const std::string& filePath() const { return _filePath; }

private:
    int _soundId;
    std::string _filePath;
};

class GAUtilities {
public:
    // An absolute path unchanged; else the resource of that name under the resource root when
    // it exists there, else the path as given.
    static std::string fullPathFromRelativePath(const std::string& relPath);
};

class GASoundEngine : public GAAudioInterruptProtocol {
public:
    // The rate the next engine mixes at (hertz).
    static void setMixerSampleRate(float hertz);
    static float mixerSampleRate();
    static void setOutputDevice(const GAOutputDevice& device);
    static GAOutputDevice outputDevice();

    GASoundEngine();
    ~GASoundEngine() override;
    GASoundEngine(const GASoundEngine&) = delete;
    GASoundEngine& operator=(const GASoundEngine&) = delete;

    // --- Set-up and switches ---
    bool functioning() const { return _functioning; }
    float masterGain() const;
    void setMasterGain(float gain);
    bool mute() const override { return _mute; }
    void setMute(bool mute) override;
    bool enabled() const override { return _enabled; }
    void setEnabled(bool enabled) override;
    int sourceTotal() const { return _sourceTotal; }
    uint64_t sourceGroupTotal() const { return _groups.size(); }
    int lastErrorCode() const { return _lastErrorCode; }
    float asynchLoadProgress() const { return _asynchLoadProgress.load(); }
    void setAsynchLoadProgress(float progress) { _asynchLoadProgress.store(progress); }
    bool getGainWorks() const { return _getGainWorks; }
    ALCcontext* openALContext() const { return _context; }
    // The second context on the same device that music players use: its listener is not the
    // effects' master gain.
    ALCcontext* musicContext() const { return _musicContext; }
    bool isLoopback() const { return _loopback; }
    int bufferTotal() const;

    // --- Source groups ---
    // Each entry is the size of one group; the groups take consecutive sources.
    bool defineSourceGroups(const std::vector<int>& definitions);
    bool defineSourceGroups(const int* definitions, int total);
    void setSourceGroupNonInterruptible(int groupId, bool nonInterruptible);
    // True blocks the group (its sources stop, its plays give the mute id) until set false.
    void setSourceGroupEnabled(int groupId, bool enabled);
    bool sourceGroupEnabled(int groupId) const;
    void stopSourceGroup(int groupId);

    // --- Buffers ---
    bool loadBuffer(int soundId, const std::string& filePath);
    bool loadBufferFromData(int soundId, const void* data, ALenum format, ALsizei size, ALsizei freq);
    // Loads on a thread of its own; progress goes from 0 to 1, then kGAN_AsynchLoadComplete
    // is posted on that thread.
    void loadBuffersAsynchronously(std::vector<GABufferLoadRequest> requests);
    // Waits for every loader thread started so far.
    void waitForAsynchronousLoads();
    // Called on the loader thread before each file of an asynchronous load (tests hold a load
    // with it); none by default. Set it while no load runs.
    void setLoadHook(std::function<void(int soundId)> hook) { _loadHook = std::move(hook); }
    bool unloadBuffer(int soundId);
    bool validateBufferId(int soundId) const;
    float bufferDurationInSeconds(int soundId) const;
    ALsizei bufferSizeInBytes(int soundId) const;
    ALsizei bufferFrequencyInHertz(int soundId) const;

    // --- Playing ---
    // The OpenAL source that plays, kMuteSoundId or kNoSourceSoundId.
    ALuint playSound(int soundId, int sourceGroupId, float pitch, float pan, float gain, bool loop);
    void stopSound(ALuint sourceId);
    void pauseSound(ALuint sourceId);
    void resumeSound(ALuint sourceId);
    void stopAllSounds();
    void pauseAllSounds();
    void resumeAllSounds();

    // --- Handles ---
    // A handle on a free source of the group with the sound attached, the source kept from
    // other plays while the handle lives; null when none can be had.
    std::shared_ptr<GASoundSource> soundSourceForSound(int soundId, int sourceGroupId);

    // --- Loopback ---
    // Mixes `frames` stereo frames of signed 16-bit samples into `out`; false (zeros written)
    // when this engine has no loopback device.
    bool renderLoopback(int16_t* out, int frames);

private:
    friend class GASoundSource;

    struct BufferInfo {
        ALuint bufferId = 0;
        int state = 0;  // 0 empty, 1 loaded, 2 failed
        ALenum format = 0;
        ALsizei size = 0;
        ALsizei frequency = 0;
    };
    struct SourceInfo {
        bool usable = false;
        ALuint sourceId = 0;
        ALuint attachedBufferId = 0;
    };
    struct SourceGroup {
        int startIndex = 0;
        int currentIndex = 0;
        int totalSources = 0;
        bool enabled = false;  // set: the group is blocked
        bool nonInterruptible = false;
        std::vector<int> statuses;  // source index * 2, + 1 while locked
    };

    bool openDevice();
    void generateBuffers(int from, int to);
    void generateSources();
    void testGetGain();
    bool setUpSourceGroups(const int* definitions, int total);
    bool redefineSourceGroups(const int* definitions, int total);
    int sourceIndexForSourceGroup(int groupId);
    bool resizeBuffers(int newTotal);
    bool unloadBufferLocked(int soundId);
    bool isLoadedLocked(int soundId) const;
    bool validGroup(int groupId) const { return groupId >= 0 && groupId < static_cast<int>(_groups.size()); }
    void postBadContextIfNeeded();

    // For handles.
    bool soundSourceAttachToBuffer(GASoundSource* handle, int soundId);
    void soundSourcePreRelease(GASoundSource* handle);
    void lockSource(int sourceIndex, bool lock);

    std::vector<BufferInfo> _buffers;
    std::vector<SourceInfo> _sources;
    std::vector<SourceGroup> _groups;
    ALCdevice* _device = nullptr;
    ALCcontext* _context = nullptr;
    ALCcontext* _musicContext = nullptr;
    float _preMuteGain = 1.0f;
    mutable std::recursive_mutex _bufferLock;
    std::mutex _loaderLock;
    std::vector<std::thread> _loaders;
    std::function<void(int soundId)> _loadHook;
    bool _mute = false;
    bool _enabled = true;
    int _lastErrorCode = AL_NO_ERROR;
    bool _functioning = false;
    std::atomic<float> _asynchLoadProgress{0.0f};
    bool _getGainWorks = false;
    int _sourceTotal = 0;
    bool _loopback = false;
    std::vector<float> _renderScratch;
    std::vector<GASoundSource*> _liveHandles;
};

// Maps file names to sound ids for the facade: a name is loaded once; freed ids are reused,
// the last freed first.
class GABufferManager {
public:
    explicit GABufferManager(GASoundEngine* engine) : _soundEngine(engine) {}

    // The sound id of the file, loading it when `create` is set; -1 when unknown or broken.
    int bufferForFile(const std::string& filePath, bool create);
    void releaseBufferForFile(const std::string& filePath);

private:
    std::unordered_map<std::string, int> _loadedBuffers;
    std::vector<int> _freedBuffers;
    GASoundEngine* _soundEngine;
    int _nextBufferId = 0;
};

}  // namespace ge2d::platform
