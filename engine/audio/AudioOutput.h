#pragma once
// Where the sound goes, once a refresh of the run loop. In a window the sound engine plays
// on the default device and the only work per refresh is refilling the music streams.
// Headless it plays on a loopback device that advances exactly one refresh of samples per
// tick (mixer rate / refresh rate frames: 735 at 44.1 kHz and 60 refreshes a second), so the
// sound follows the virtual clock; the mix can be recorded as a wave file.

#include <cstdint>
#include <string>
#include <vector>

#include "audio/WavWriter.h"

namespace ge2d::platform {

class AudioOutput {
public:
    // Picks the device the sound engine opens (before the first sound): loopback when headless.
    // Before the sound libraries start, it also silences their own messages (OpenAL Soft's
    // log, ALSA's error printer) for this process, unless the user set ALSOFT_LOGLEVEL: what
    // the player must know of them the sound engine says itself, once, on standard error
    // (tellUser). Call it before the process starts threads: it sets environment variables.
    static void configure(bool headless);

    // Headless: records the mix into a wave file until finish; false (logged) when it cannot.
    bool startRecording(const std::string& path);
    // Once a refresh, after the frame: music streams, then (headless) one refresh of the mix.
    void tick(int refreshRate);
    // Ends the recording; true when there was none or it was written whole.
    bool finish();
    // Why startRecording or finish failed (strerror's words), for the program to tell.
    const std::string& recordingFailure() const { return _recording.failure(); }

    // The last refresh's mix (interleaved stereo), for tests.
    const std::vector<int16_t>& lastMix() const { return _mix; }

private:
    WavWriter _recording;
    std::vector<int16_t> _mix;
    uint64_t _refreshes = 0;
};

}  // namespace ge2d::platform
