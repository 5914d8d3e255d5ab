#pragma once
// Defaults of the sound engine and its Linux stand-ins in one place. Override any of them
// with -D.

#include <cstddef>
#include <cstdint>

namespace ge2d::platform {

// The mixer rate when nobody sets one.
#ifndef GE_AUDIO_MIXER_RATE
#define GE_AUDIO_MIXER_RATE 44100
#endif
constexpr int kDefaultMixerRate = GE_AUDIO_MIXER_RATE;

// Pooled effect sources, and the buffer table's start size and growth step.
constexpr int kMaxSources = 32;
constexpr int kInitialBufferTotal = 64;
constexpr int kBufferGrowth = 16;

// What a play returns when nothing started: no buffer / engine off / group blocked, and no
// source to be had.
constexpr uint32_t kMuteSoundId = 0xFEEDBAB;
constexpr uint32_t kNoSourceSoundId = 0xFEEDFAC;

// Decoding: the most a sound file may decode to (an effect is a few seconds; 32 MiB is over
// three minutes of 16-bit stereo at 44.1 kHz), and the rates a wave file may declare.
#ifndef GE_AUDIO_MAX_DECODED_BYTES
#define GE_AUDIO_MAX_DECODED_BYTES (32u << 20)
#endif
constexpr size_t kMaxDecodedBytes = GE_AUDIO_MAX_DECODED_BYTES;
constexpr int kMinSampleRate = 1000;
constexpr int kMaxSampleRate = 384000;

// Music streaming: buffers queued on the music source and frames in each. Four of 4096
// frames hold about 0.37 s at 44.1 kHz, far more than one frame of the run loop needs.
constexpr int kStreamBufferCount = 4;
constexpr int kStreamBufferFrames = 4096;

// The interruption end: tries to activate the audio session again after this wait, this
// many more times.
constexpr double kSessionRetryWaitSeconds = 0.5;
constexpr int kSessionRetries = 10;

}  // namespace ge2d::platform
