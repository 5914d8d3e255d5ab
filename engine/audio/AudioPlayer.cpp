// Index: context scope and registry, making and ending, transport, position and volume, the
// stream (fill, reclaim, flush), once a frame, interruptions.

#include "audio/AudioPlayer.h"

#define AL_ALEXT_PROTOTYPES
#include <AL/alext.h>

#include <algorithm>

#include "audio/AudioDefaults.h"
#include "core/base/Log.h"

namespace ge2d::platform {

namespace {

// Points this thread's OpenAL calls at the music context for the scope.
class ContextScope {
public:
    // A thread with no context of its own gets null here; setting that null again in the
    // destructor returns the thread to the process-wide current context.
    explicit ContextScope(ALCcontext* context) : _previous(alcGetThreadContext()) {
        alcSetThreadContext(context);
    }
    ~ContextScope() { alcSetThreadContext(_previous); }

private:
    ALCcontext* _previous;
};

// Live players, engine thread only.
std::vector<AudioPlayer*>& livePlayers() {
    static std::vector<AudioPlayer*> players;
    return players;
}

}  // namespace

// --- making and ending ---------------------------------------------------------------------------

std::unique_ptr<AudioPlayer> AudioPlayer::createWithContentsOfFile(const std::string& path,
                                                                   ALCcontext* context) {
    if (!context) {
        logMessage("AUDIO: no sound output for \"%s\"", path.c_str());
        return nullptr;
    }
    std::unique_ptr<AudioDecoder> decoder = AudioDecoder::openFile(path);
    if (!decoder) return nullptr;
    // The constructor is private, so std::make_unique could not reach it.
    return std::unique_ptr<AudioPlayer>(new AudioPlayer(std::move(decoder), context));
}

AudioPlayer::AudioPlayer(std::unique_ptr<AudioDecoder> decoder, ALCcontext* context)
    : _decoder(std::move(decoder)), _context(context) {
    // A negative length stands for unknown; decodeInto fills it in once it reaches the end of the
    // track.
    _totalFrames = _decoder->totalFrames();
    livePlayers().push_back(this);
}

AudioPlayer::~AudioPlayer() {
    releaseAl();
    auto& players = livePlayers();
    players.erase(std::remove(players.begin(), players.end(), this), players.end());
}

void AudioPlayer::releaseAl() {
    if (!_context || !_prepared) return;
    ContextScope scope(_context);
    // OpenAL refuses to delete a buffer that is still attached to a source, and to detach the
    // queue of a playing one. Hence the order: stop, detach, delete the source, delete the
    // buffers.
    alSourceStop(_source);
    alSourcei(_source, AL_BUFFER, 0);
    alDeleteSources(1, &_source);
    alDeleteBuffers(static_cast<ALsizei>(_buffers.size()), _buffers.data());
    // Drops an error left by the teardown, so that a later check does not take it for its own.
    alGetError();
    _source = 0;
    _buffers.clear();
    _freeBuffers.clear();
    _queue.clear();
    _prepared = false;
}

void AudioPlayer::detachAll(ALCcontext* context) {
    for (AudioPlayer* p : livePlayers()) {
        if (p->_context != context) continue;
        // releaseAl needs the context, so the pointer is cleared only afterwards. From then on
        // prepareToPlay returns false, and so does play.
        p->releaseAl();
        p->_context = nullptr;
        p->_playing = false;
    }
}

bool AudioPlayer::prepareToPlay() {
    if (_prepared) return true;
    if (!_context) return false;
    ContextScope scope(_context);
    // Clears an older error, so the checks below speak only of their own calls.
    alGetError();
    alGenSources(1, &_source);
    if (alGetError() != AL_NO_ERROR) {
        logMessage("AUDIO: no OpenAL source left for music");
        _source = 0;
        return false;
    }
    _buffers.assign(kStreamBufferCount, 0);
    alGenBuffers(kStreamBufferCount, _buffers.data());
    if (alGetError() != AL_NO_ERROR) {
        logMessage("AUDIO: no OpenAL buffers left for music");
        alDeleteSources(1, &_source);
        _source = 0;
        _buffers.clear();
        return false;
    }
    // Music sits on the listener, unpanned, at its own volume.
    alSourcei(_source, AL_SOURCE_RELATIVE, AL_TRUE);
    alSource3f(_source, AL_POSITION, 0.0f, 0.0f, 0.0f);
    alSourcef(_source, AL_ROLLOFF_FACTOR, 0.0f);
    alSourcef(_source, AL_GAIN, _volume);
    _freeBuffers = _buffers;
    _prepared = true;
    // Decoding ahead lets play start at once. The result is true even when nothing could be
    // decoded.
    fill();
    return true;
}

// --- transport -----------------------------------------------------------------------------------

bool AudioPlayer::play() {
    if (_interrupted || (!_prepared && !prepareToPlay())) return false;
    _playing = true;
    ContextScope scope(_context);
    fill();
    // With an empty queue the player still counts as playing: unless update can fill the queue, it
    // finds the source idle and treats that as the end of the track, delegate included.
    if (!_queue.empty()) alSourcePlay(_source);
    return true;
}

void AudioPlayer::pause() {
    _playing = false;
    if (!_prepared) return;
    ContextScope scope(_context);
    alSourcePause(_source);
}

void AudioPlayer::stop() {
    // The phone's player keeps its position on stop; the next play goes on from there.
    pause();
}

// --- position and volume -----------------------------------------------------------------------

int64_t AudioPlayer::frameNow() const {
    if (_queue.empty() || !_prepared) return _parkedFrame;
    ContextScope scope(_context);
    ALint offset = 0;
    alGetSourcei(_source, AL_SAMPLE_OFFSET, &offset);
    // The offset counts from the first frame still on the source, so the front buffer's start is
    // added. The queue may run across a loop, hence the modulo: with 10000 frames in all, start
    // 9000 and offset 2500 give 11500, which is frame 1500 of the next pass.
    int64_t frame = _queue.front().startFrame + offset;
    if (_totalFrames > 0) frame %= _totalFrames;
    return frame;
}

double AudioPlayer::currentTime() const {
    return static_cast<double>(frameNow()) / _decoder->format().sampleRate;
}

double AudioPlayer::duration() const {
    return _totalFrames < 0 ? 0.0 : static_cast<double>(_totalFrames) / _decoder->format().sampleRate;
}

void AudioPlayer::setCurrentTime(double seconds) {
    // Negative times become 0, and times past a known length become the end: 2.5 s at 44100 Hz is
    // frame 110250, which a track of 100000 frames cuts to 100000.
    int64_t frame = static_cast<int64_t>(std::max(0.0, seconds) * _decoder->format().sampleRate);
    if (_totalFrames >= 0) frame = std::min(frame, _totalFrames);
    // The queued buffers belong to the old position and go before the decoder moves.
    flushQueue();
    if (!_decoder->seek(frame)) {
        frame = 0;
        _decoder->seek(0);
    }
    _decodeFrame = frame;
    _parkedFrame = frame;
    _decoderEnded = false;
    // Without OpenAL objects the position is only remembered; prepareToPlay later fills from it.
    if (!_prepared) return;
    ContextScope scope(_context);
    fill();
    // A paused player gets a refilled queue but stays silent until play.
    if (isPlaying() && !_queue.empty()) alSourcePlay(_source);
}

void AudioPlayer::setVolume(float volume) {
    _volume = volume;
    if (!_prepared) return;
    ContextScope scope(_context);
    alSourcef(_source, AL_GAIN, volume);
}

void AudioPlayer::setNumberOfLoops(int64_t loops) {
    _numberOfLoops = loops;
    _loopsLeft = loops;
    if (loops != 0) _decoderEnded = false;  // the end of the track turns into a loop
}

// --- the stream --------------------------------------------------------------------------------------

// Decodes one buffer's worth, going round to the start of the track while loops are left.
bool AudioPlayer::decodeInto(ALuint buffer, int64_t* startFrame) {
    const PcmFormat& f = _decoder->format();
    const size_t frameBytes = static_cast<size_t>(f.bytesPerFrame());
    _scratch.resize(static_cast<size_t>(kStreamBufferFrames) * frameBytes);
    *startFrame = _decodeFrame;
    size_t frames = 0;
    int emptyPasses = 0;
    while (frames < static_cast<size_t>(kStreamBufferFrames)) {
        // A read that leaves the buffer unfilled counts as the end of the track. If the track ends
        // exactly on a buffer's edge, the next call learns it from a read of 0 frames; *startFrame
        // is then the track's length, which frameNow's modulo turns into 0.
        const size_t got =
            _decoder->read(_scratch.data() + frames * frameBytes, kStreamBufferFrames - frames);
        frames += got;
        _decodeFrame += static_cast<int64_t>(got);
        if (frames == static_cast<size_t>(kStreamBufferFrames)) break;
        // The end of the track (or of what could be decoded).
        if (!_decoder->failed() && _decodeFrame > 0) _totalFrames = _decodeFrame;
        // One empty read is normal at an exact end. A second in a row, after going back to the
        // start, means there is nothing to decode, and without this count an endless loop would
        // spin here.
        emptyPasses = got == 0 ? emptyPasses + 1 : 0;
        if (_decoder->failed() || _loopsLeft == 0 || emptyPasses > 1 || !_decoder->seek(0)) {
            _decoderEnded = true;
            break;
        }
        // A negative count never goes down, so -1 is endless; 2 goes to 1 and then 0, and the
        // track is heard three times.
        if (_loopsLeft > 0) --_loopsLeft;
        _decodeFrame = 0;
    }
    if (frames == 0) return false;
    alBufferData(buffer, f.alFormat(), _scratch.data(), static_cast<ALsizei>(frames * frameBytes),
                 f.sampleRate);
    return alGetError() == AL_NO_ERROR;
}

// Callers hold a ContextScope on _context. A buffer leaves the free list only once it holds sound,
// so one that could not be filled stays there for a later try.
void AudioPlayer::fill() {
    while (!_freeBuffers.empty() && !_decoderEnded) {
        const ALuint buffer = _freeBuffers.back();
        int64_t start = 0;
        alGetError();
        if (!decodeInto(buffer, &start)) break;
        _freeBuffers.pop_back();
        alSourceQueueBuffers(_source, 1, &buffer);
        _queue.push_back(Queued{buffer, start});
    }
}

void AudioPlayer::reclaimProcessed() {
    ALint processed = 0;
    alGetSourcei(_source, AL_BUFFERS_PROCESSED, &processed);
    while (processed-- > 0 && !_queue.empty()) {
        ALuint buffer = 0;
        // The source hands buffers back in the order they were queued, so dropping the front of
        // _queue keeps the two in step.
        alSourceUnqueueBuffers(_source, 1, &buffer);
        _queue.pop_front();
        _freeBuffers.push_back(buffer);
    }
    // With nothing queued, the position is where the decoder stands; at the very end, say 441000
    // of 441000, the modulo makes it 0.
    _parkedFrame = _queue.empty() ? (_totalFrames > 0 ? _decodeFrame % _totalFrames : _decodeFrame)
                                  : _queue.front().startFrame;
}

void AudioPlayer::flushQueue() {
    if (!_prepared) return;
    ContextScope scope(_context);
    alSourceStop(_source);
    // Buffer 0 takes the whole queue off the source, played or not, which OpenAL allows only once
    // the source is stopped.
    alSourcei(_source, AL_BUFFER, 0);
    for (const Queued& q : _queue) _freeBuffers.push_back(q.buffer);
    _queue.clear();
}

// The queue stays empty until a later fill. The loop count is restored too, so the next play gets
// its full number of passes.
void AudioPlayer::restartFromTop() {
    flushQueue();
    _decoder->seek(0);
    _decodeFrame = 0;
    _parkedFrame = 0;
    _loopsLeft = _numberOfLoops;
    _decoderEnded = false;
}

// --- once a frame ----------------------------------------------------------------------------------

void AudioPlayer::update() {
    if (!_prepared) return;
    {
        ContextScope scope(_context);
        // Played buffers go before any restart: a stopped source starts again from the front of
        // its queue and would repeat them.
        reclaimProcessed();
        if (!isPlaying()) return;
        fill();
        ALint state = 0;
        alGetSourcei(_source, AL_SOURCE_STATE, &state);
        if (state == AL_PLAYING) return;
        if (!_queue.empty()) {
            alSourcePlay(_source);  // ran dry for a moment: go on
            return;
        }
    }
    // Played to the end.
    _playing = false;
    restartFromTop();
    // The player is reset and the context scope closed before this call, so the delegate may call
    // play and start from the top. It may also destroy the player, so nothing here touches members
    // afterwards.
    if (_delegate) _delegate->audioPlayerDidFinishPlaying(this, true);
}

void AudioPlayer::updateAll() {
    // A copy: a delegate may make or end players.
    std::vector<AudioPlayer*> players = livePlayers();
    for (AudioPlayer* p : players) {
        // A delegate called earlier in this loop may have destroyed this player, so the pointer is
        // looked up before use. A player made meanwhile waits for the next call.
        auto& live = livePlayers();
        if (std::find(live.begin(), live.end(), p) != live.end()) p->update();
    }
}

// --- interruptions -------------------------------------------------------------------------------------

void AudioPlayer::interrupt(bool began) {
    if (began) {
        if (!isPlaying()) return;
        // The flag makes isPlaying false, so update does not take the paused source for one that
        // ran dry, and play is refused until the interruption ends.
        _interrupted = true;
        {
            ContextScope scope(_context);
            alSourcePause(_source);
        }
        if (_delegate) _delegate->audioPlayerBeginInterruption(this);
        return;
    }
    // Players that were not playing when it began never got the flag, and their delegates hear
    // nothing.
    if (!_interrupted) return;
    // Like the phone: the interruption leaves the player paused; the delegate may play it.
    _interrupted = false;
    _playing = false;
    if (_delegate) _delegate->audioPlayerEndInterruption(this);
}

void AudioPlayer::interruptAll(bool began) {
    std::vector<AudioPlayer*> players = livePlayers();
    for (AudioPlayer* p : players) {
        auto& live = livePlayers();
        if (std::find(live.begin(), live.end(), p) != live.end()) p->interrupt(began);
    }
}

}  // namespace ge2d::platform
