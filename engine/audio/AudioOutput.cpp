#include "audio/AudioOutput.h"

#include <dlfcn.h>

#include <cstdlib>

#include "audio/AudioPlayer.h"
#include "audio/GAAudioManager.h"
#include "audio/GASoundEngine.h"

namespace ge2d::platform {

namespace {

// ALSA's error printer, silenced: a machine without a sound card would print eight lines of
// its configuration's search for one.
void quietAlsaError(const char*, int, const char*, int, const char*, ...) {}

// The sound libraries print to standard error on their own: OpenAL Soft's log (read when it
// first starts, so set before the first sound) and ALSA's errors, which OpenAL's ALSA
// backend meets. Both stay quiet unless the user asked for OpenAL's log.
void quietSoundLibraries() {
    const char* level = std::getenv("ALSOFT_LOGLEVEL");
    if (level && *level) return;
    setenv("ALSOFT_LOGLEVEL", "0", 1);
    // The library stays open: the handler it keeps is ours for the rest of the process.
    void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
    if (!alsa) return;  // no ALSA, nothing of it to silence
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    auto setHandler = reinterpret_cast<int (*)(Handler)>(dlsym(alsa, "snd_lib_error_set_handler"));
    if (setHandler) setHandler(quietAlsaError);
}

}  // namespace

void AudioOutput::configure(bool headless) {
    quietSoundLibraries();
    // The loopback device needs no sound server (GASoundEngine says why); set here, before
    // the sound starts on its own thread, the engine's own setting finds it made.
    if (headless) setenv("ALSOFT_DRIVERS", "null", 0);
    GAOutputDevice device;
    device.kind = headless ? GAOutputDevice::Kind::LOOPBACK : GAOutputDevice::Kind::DEFAULT;
    GASoundEngine::setOutputDevice(device);
}

bool AudioOutput::startRecording(const std::string& path) {
    return _recording.open(path, 2, static_cast<int>(GASoundEngine::mixerSampleRate()));
}

void AudioOutput::tick(int refreshRate) {
    AudioPlayer::updateAll();
    if (GASoundEngine::outputDevice().kind != GAOutputDevice::Kind::LOOPBACK || refreshRate <= 0) return;
    // Whole frames per refresh on average, even when the rate does not divide evenly.
    const uint64_t rate = static_cast<uint64_t>(GASoundEngine::mixerSampleRate());
    const uint64_t due = (_refreshes + 1) * rate / refreshRate - _refreshes * rate / refreshRate;
    ++_refreshes;
    _mix.assign(due * 2, 0);
    GAAudioManager* manager = GAAudioManager::existingManager();
    if (manager && manager->soundEngine())
        manager->soundEngine()->renderLoopback(_mix.data(), static_cast<int>(due));
    if (_recording.isOpen()) _recording.append(_mix.data(), due);
}

bool AudioOutput::finish() {
    if (!_recording.isOpen()) return true;
    return _recording.finish();
}

}  // namespace ge2d::platform
