// Loading a sound effect into the sound engine (read the file, decode the MP3 to 16-bit PCM,
// hand it to OpenAL with alBufferData) against libmpg123 decoding the same file on its own,
// in the same run. The game's own sounds are used: a short effect, the longest effect and
// the music. Goal: the load costs at most 1.2 times the bare decode (bench/audio.sh reports
// the ratio in bench/results/audio.csv).

#include <benchmark/benchmark.h>
#include <mpg123.h>

#include <string>
#include <vector>

#include "audio/GASoundEngine.h"
#include "core/files/PlatformPaths.h"

namespace {

using ge2d::platform::GAOutputDevice;
using ge2d::platform::GASoundEngine;

// The build writes the sounds to <build>/bin/res; this program lives in <build>/bench.
std::string soundPath(const char* name) {
    return ge2d::files::executableFolder() + "../bin/res/" + name;
}

const char* const kSounds[] = {"207.mp3", "208.mp3", "101.mp3"};

void BM_BareMpg123Decode(benchmark::State& state) {
    const std::string path = soundPath(kSounds[state.range(0)]);
    mpg123_init();
    std::vector<unsigned char> pcm;
    for (auto _ : state) {
        mpg123_handle* mh = mpg123_new(nullptr, nullptr);
        mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_GAPLESS, 0.0);
        if (mpg123_open(mh, path.c_str()) != MPG123_OK) {
            state.SkipWithError(("cannot open " + path + " (build the sounds first)").c_str());
            mpg123_delete(mh);
            break;
        }
        long rate = 0;
        int channels = 0, encoding = 0;
        mpg123_getformat(mh, &rate, &channels, &encoding);
        mpg123_format_none(mh);
        mpg123_format(mh, rate, channels, MPG123_ENC_SIGNED_16);
        // The tightest plain decode: the length from the file's tag, one buffer, no copies.
        const off_t frames = mpg123_length(mh);
        pcm.resize(static_cast<size_t>(frames > 0 ? frames : 0) * channels * 2 + 65536);
        size_t filled = 0, done = 0;
        int rc;
        while ((rc = mpg123_read(mh, pcm.data() + filled, pcm.size() - filled, &done)) == MPG123_OK ||
               rc == MPG123_NEW_FORMAT) {
            filled += done;
            if (filled == pcm.size()) pcm.resize(pcm.size() * 2);
        }
        filled += done;
        pcm.resize(filled);
        benchmark::DoNotOptimize(pcm.data());
        mpg123_close(mh);
        mpg123_delete(mh);
    }
    state.counters["pcm_bytes"] = static_cast<double>(pcm.size());
}

void BM_EngineEffectLoad(benchmark::State& state) {
    const std::string path = soundPath(kSounds[state.range(0)]);
    GAOutputDevice loopback;
    loopback.kind = GAOutputDevice::Kind::LOOPBACK;
    GASoundEngine::setOutputDevice(loopback);
    GASoundEngine engine;
    if (!engine.functioning()) {
        state.SkipWithError("no loopback device");
        return;
    }
    for (auto _ : state) {
        if (!engine.loadBuffer(0, path)) {
            state.SkipWithError(("cannot load " + path + " (build the sounds first)").c_str());
            break;
        }
    }
    state.counters["pcm_bytes"] = static_cast<double>(engine.bufferSizeInBytes(0));
}

// Interleaved, so both see the same machine state.
BENCHMARK(BM_BareMpg123Decode)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EngineEffectLoad)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

}  // namespace
