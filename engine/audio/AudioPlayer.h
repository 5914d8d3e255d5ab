#pragma once
// AudioPlayer: the platform's player of a whole sound file, as the music channels use it.
// On Linux it is a streaming OpenAL source on the sound engine's music context: the file is
// decoded a few thousand frames at a time into a short queue of buffers that update()
// refills once a frame on the engine thread. Loops are decoded back to back into the same
// queue, so a loop has no gap. The music context has a listener of its own, so the effects'
// master gain and mute do not reach the music.
//
// Like the phone's player: stop keeps the position; a finished track goes back to the start
// and tells its delegate; an interruption pauses a playing player and, when it ends, tells
// the delegate so it can play again.

#include <AL/al.h>
#include <AL/alc.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "audio/AudioDecoder.h"

namespace ge2d::platform {

class AudioPlayer;

class AudioPlayerDelegate {
public:
    virtual ~AudioPlayerDelegate() = default;
    virtual void audioPlayerDidFinishPlaying(AudioPlayer* player, bool successfully) {}
    virtual void audioPlayerBeginInterruption(AudioPlayer* player) {}
    virtual void audioPlayerEndInterruption(AudioPlayer* player) {}
};

class AudioPlayer {
public:
    // A player of the file on the given context; null (logged) when the file cannot be
    // decoded or there is no context.
    static std::unique_ptr<AudioPlayer> createWithContentsOfFile(const std::string& path,
                                                                 ALCcontext* context);
    ~AudioPlayer();
    AudioPlayer(const AudioPlayer&) = delete;
    AudioPlayer& operator=(const AudioPlayer&) = delete;

    // Makes the source and fills the queue; false when OpenAL refuses.
    bool prepareToPlay();
    bool play();
    void pause();
    void stop();
    bool isPlaying() const { return _playing && !_interrupted; }
    double currentTime() const;
    void setCurrentTime(double seconds);
    double duration() const;
    float volume() const { return _volume; }
    void setVolume(float volume);
    // -1 endless, 0 once, n: n repeats after the first pass.
    int64_t numberOfLoops() const { return _numberOfLoops; }
    void setNumberOfLoops(int64_t loops);
    void setDelegate(AudioPlayerDelegate* delegate) { _delegate = delegate; }
    const PcmFormat& format() const { return _decoder->format(); }

    // Once a frame: refill the queue, restart after an underrun, report the end.
    void update();
    // Every live player, in the order made.
    static void updateAll();
    static void interruptAll(bool began);
    // Drops the OpenAL objects of every player on this context (it is about to go); such a
    // player stays silent.
    static void detachAll(ALCcontext* context);

private:
    struct Queued {
        ALuint buffer;
        int64_t startFrame;  // position in the track of the buffer's first frame
    };

    AudioPlayer(std::unique_ptr<AudioDecoder> decoder, ALCcontext* context);
    void fill();
    bool decodeInto(ALuint buffer, int64_t* startFrame);
    void reclaimProcessed();
    void flushQueue();
    void restartFromTop();
    void releaseAl();
    int64_t frameNow() const;
    void interrupt(bool began);

    std::unique_ptr<AudioDecoder> _decoder;
    ALCcontext* _context;
    AudioPlayerDelegate* _delegate = nullptr;
    ALuint _source = 0;
    std::vector<ALuint> _buffers;
    std::vector<ALuint> _freeBuffers;
    std::deque<Queued> _queue;
    std::vector<unsigned char> _scratch;
    int64_t _decodeFrame = 0;  // the track position the decoder is at
    int64_t _totalFrames = -1;
    int64_t _numberOfLoops = 0;
    int64_t _loopsLeft = 0;
    int64_t _parkedFrame = 0;  // the position while nothing is queued
    float _volume = 1.0f;
    bool _prepared = false;
    bool _decoderEnded = false;
    bool _playing = false;
    bool _interrupted = false;
};

}  // namespace ge2d::platform
