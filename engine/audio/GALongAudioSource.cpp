/*
 * Drives one player for a whole audio file: loading builds or reuses the player, and the transport
 * calls forward to it while recording what was asked for in the paused and stopped flags. Volume,
 * loop count and mute are kept in the channel as well as handed to the player, so a file loaded
 * later takes them over. The flags record requests and are not read back from the player, which is
 * why the question whether it is playing goes to the player itself.
 */
#include "audio/GALongAudioSource.h"

#include "audio/GAAudioManager.h"
#include "audio/GASoundEngine.h"

namespace ge2d::platform {

void GALongAudioSource::load(const std::string& filePath) {
    if (_state == 1 && filePath == _filePath) {
        // The same file again starts it over, but only a track that was playing goes on
        // playing: whether a silent one starts is the caller's choice (music forbidden,
        // channel disabled), as for a fresh file.
        if (_player && _player->isPlaying()) {
            // rewind() starts the player again and clears _paused, so this pair leaves the track
            // playing from zero.
            pause();
            rewind();
        } else if (_player) {
            _player->setCurrentTime(0.0);
        }
    } else {
        if (_state == 1) {
            _filePath.clear();
            _player.reset();
        }
        _filePath = filePath;
        _player =
            AudioPlayer::createWithContentsOfFile(GAUtilities::fullPathFromRelativePath(filePath), _output);
        if (_player) {
            _player->prepareToPlay();
            _player->setDelegate(this);
            if (_delegate) _delegate->cdAudioSourceFileDidChange(this);
        }
    }
    if (_player) {
        // A muted channel stays silent whatever it loads.
        _player->setVolume(_mute ? 0.0f : _volume);
        _player->setNumberOfLoops(_numberOfLoops);
    }
    _state = 1;
}

bool GALongAudioSource::play() {
    if (!_enabled) return false;
    _systemPaused = false;
    _paused = false;
    _stopped = false;
    return _player && _player->play();
}

bool GALongAudioSource::stop() {
    _paused = false;
    _stopped = true;
    if (_player) _player->stop();
    return true;
}

bool GALongAudioSource::pause() {
    _paused = true;
    if (_player) _player->pause();
    return true;
}

// Rewinding also starts playback, even on a channel that was stopped, and it clears both flags.
bool GALongAudioSource::rewind() {
    _paused = false;
    if (_player) {
        _player->setCurrentTime(0.0);
        _player->play();
    }
    _stopped = false;
    return true;
}

void GALongAudioSource::resume() {
    if (_stopped) return;
    _paused = false;
    if (_player) _player->play();
}

bool GALongAudioSource::isPlaying() const {
    return _state == 1 && _player && _player->isPlaying();
}

void GALongAudioSource::setVolume(float volume) {
    _volume = volume;
    if (_state == 1 && !_mute && _player) _player->setVolume(volume);
}

void GALongAudioSource::setNumberOfLoops(int64_t loops) {
    if (_player) _player->setNumberOfLoops(loops);
    _numberOfLoops = loops;
}

void GALongAudioSource::setMute(bool mute) {
    if (mute == _mute) return;
    // _volume keeps its value through a mute: at 0.6, muting sends 0 to the player and unmuting
    // sends 0.6 again.
    if (_player) _player->setVolume(mute ? 0.0f : _volume);
    _mute = mute;
}

void GALongAudioSource::setEnabled(bool enabled) {
    if (enabled == _enabled) return;
    _enabled = enabled;
    if (!enabled && _player) {
        // The track goes back to its start, and enabling the channel later does not restart it.
        _player->pause();
        _player->setCurrentTime(0.0);
    }
}

void GALongAudioSource::audioPlayerDidFinishPlaying(AudioPlayer*, bool) {
    if (_delegate) _delegate->cdAudioSourceDidFinishPlaying(this);
}

void GALongAudioSource::audioPlayerEndInterruption(AudioPlayer*) {
    GAAudioManager* manager = GAAudioManager::existingManager();
    if (_backgroundMusic && manager && !manager->willPlayBackgroundMusic()) return;
    if (_player) _player->play();
}

}  // namespace ge2d::platform
