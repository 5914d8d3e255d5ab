#pragma once
// Shared by the sound tests: wave files made on the spot, an MP3 made from one with lame,
// the loopback device set up before each test and torn down after, and helpers that render
// the mix and measure it. No test needs a sound card or waits on a clock.

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "audio/AudioDefaults.h"
#include "audio/AudioSession.h"
#include "audio/GAAudioManager.h"
#include "audio/GASoundEngine.h"
#include "core/base/Log.h"
#include "support/LogCapture.h"
#include "support/TestEnv.h"

extern char** environ;

namespace audio_test {

using namespace ge2d::platform;
using ge2d::test::LogCapture;

// A RIFF wave: header fields as given, so broken and refused forms can be made too.
struct WaveSpec {
    const char* riff = "RIFF";
    uint16_t formatTag = 1;
    uint16_t channels = 1;
    uint32_t rate = 44100;
    uint16_t bits = 16;
    uint32_t dataSizeOverride = 0;  // non-zero: the data chunk claims this size
};

inline void put16(std::string* s, uint16_t v) {
    s->push_back(static_cast<char>(v & 0xFF));
    s->push_back(static_cast<char>(v >> 8));
}

inline void put32(std::string* s, uint32_t v) {
    for (int i = 0; i < 4; ++i) s->push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

inline std::string waveBytes(const WaveSpec& w, const std::string& data) {
    std::string s = w.riff;
    put32(&s, static_cast<uint32_t>(36 + data.size()));
    s += "WAVEfmt ";
    put32(&s, 16);
    put16(&s, w.formatTag);
    put16(&s, w.channels);
    put32(&s, w.rate);
    const uint16_t block = static_cast<uint16_t>(w.channels * w.bits / 8);
    put32(&s, w.rate * block);
    put16(&s, block);
    put16(&s, w.bits);
    s += "data";
    put32(&s, w.dataSizeOverride ? w.dataSizeOverride : static_cast<uint32_t>(data.size()));
    return s + data;
}

inline std::string writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

// Mono 16-bit samples as little-endian bytes.
inline std::string pcm16(const std::vector<int16_t>& samples) {
    std::string s;
    for (int16_t v : samples) put16(&s, static_cast<uint16_t>(v));
    return s;
}

inline std::vector<int16_t> sine(int frames, double hertz, double amplitude, int rate = 44100) {
    std::vector<int16_t> out(static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i) {
        out[i] = static_cast<int16_t>(std::lround(amplitude * std::sin(2.0 * M_PI * hertz * i / rate)));
    }
    return out;
}

// A signal that never repeats itself: a tone whose pitch climbs through the whole file.
inline std::vector<int16_t> chirp(int frames, int rate = 44100) {
    std::vector<int16_t> out(static_cast<size_t>(frames));
    double phase = 0;
    for (int i = 0; i < frames; ++i) {
        phase += 2.0 * M_PI * (200.0 + 2000.0 * i / frames) / rate;
        out[i] = static_cast<int16_t>(std::lround(12000.0 * std::sin(phase)));
    }
    return out;
}

inline std::string monoWave(const std::string& path, const std::vector<int16_t>& samples) {
    return writeFile(path, waveBytes(WaveSpec(), pcm16(samples)));
}

// Runs a program; true when it exits with 0.
inline bool runProgram(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
    int status = 0;
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Encodes a wave as MP3 with lame (installed by scripts/setup); fails the test without it.
inline std::string mp3From(const std::string& wavePath, const std::string& mp3Path) {
    EXPECT_TRUE(runProgram({"lame", "--quiet", "-b", "128", wavePath, mp3Path}))
        << "lame could not encode " << wavePath << " (install it with scripts/setup)";
    return mp3Path;
}

// Energy of a stretch of interleaved stereo samples.
struct Energy {
    double left = 0;
    double right = 0;
    int peak = 0;
};

inline Energy energyOf(const std::vector<int16_t>& mix) {
    Energy e;
    for (size_t i = 0; i + 1 < mix.size(); i += 2) {
        e.left += static_cast<double>(mix[i]) * mix[i];
        e.right += static_cast<double>(mix[i + 1]) * mix[i + 1];
        e.peak =
            std::max({e.peak, std::abs(static_cast<int>(mix[i])), std::abs(static_cast<int>(mix[i + 1]))});
    }
    return e;
}

inline std::vector<int16_t> render(GASoundEngine* engine, int frames) {
    std::vector<int16_t> mix(static_cast<size_t>(frames) * 2);
    EXPECT_TRUE(engine->renderLoopback(mix.data(), frames)) << "the engine has no loopback device";
    return mix;
}

// Every test starts from a fresh process-wide state: loopback output at 44.1 kHz, no
// manager, the session as new.
class LoopbackTest : public ::testing::Test {
protected:
    void SetUp() override {
        GAAudioManager::reset();
        AudioSession::sharedInstance()->reset();
        GASoundEngine::setMixerSampleRate(44100.0f);
        GAOutputDevice device;
        device.kind = GAOutputDevice::Kind::LOOPBACK;
        GASoundEngine::setOutputDevice(device);
        GAAudioManager::configure(kGAModeMusicIfNoOtherAudio);
        GAAudioManager::setRetryWait([](double) {});
        dir = ge2d::test::scratchDir();
    }
    void TearDown() override {
        // The session first: its hooks may point into the finished test.
        AudioSession::sharedInstance()->reset();
        GAAudioManager::setRetryWait(nullptr);
        GAAudioManager::end();
    }
    std::string dir;
};

}  // namespace audio_test
