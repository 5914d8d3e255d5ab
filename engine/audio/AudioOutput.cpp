#include "audio/AudioOutput.h"

#include "audio/AudioPlayer.h"
#include "audio/GAAudioManager.h"
#include "audio/GASoundEngine.h"

namespace ge2d::platform {

void AudioOutput::configure(bool headless) {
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
