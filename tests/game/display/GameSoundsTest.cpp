// The game's sounds as the build makes them (tools/soundgen into <build>/bin/res): every file
// the sound manager names is there, decodes to exactly the samples of its source wave, the
// effects are short, and the music is a loop of tens of seconds whose end runs into its start
// without a click.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "audio/AudioDecoder.h"
#include "game/rules/GameDefaults.h"

namespace {

using ge2d::platform::DecodedAudio;

struct Built {
    DecodedAudio mp3;
    DecodedAudio wave;
};

// Decodes the built mp3 and its source wave; fails the test, naming what is missing.
bool loadBuilt(const std::string& name, Built* out) {
    const std::string stem = name.substr(0, name.size() - 4);
    const std::string mp3 = std::string(GE_BINARY_DIR) + "/bin/res/" + name;
    const std::string wave = std::string(GE_BINARY_DIR) + "/sounds-work/" + stem + ".wav";
    EXPECT_TRUE(ge2d::platform::decodeAudioFile(mp3, &out->mp3))
        << mp3 << " is missing or broken: build target assets";
    EXPECT_TRUE(ge2d::platform::decodeAudioFile(wave, &out->wave))
        << wave << " is missing: build target assets";
    return !out->mp3.data.empty() && !out->wave.data.empty();
}

const int16_t* samples(const DecodedAudio& a) {
    return reinterpret_cast<const int16_t*>(a.data.data());
}

double seconds(const DecodedAudio& a) {
    return static_cast<double>(a.data.size()) / a.format.bytesPerFrame() / a.format.sampleRate;
}

TEST(GameSounds, EveryEffectIsShortMonoAndGapless) {
    for (int number = 0; number < gamedefaults::kEffectCount; ++number) {
        const std::string name = std::to_string(gamedefaults::kFirstEffectFile + number) + ".mp3";
        SCOPED_TRACE(name);
        Built built;
        if (!loadBuilt(name, &built)) continue;
        EXPECT_EQ(built.mp3.format.channels, 1);  // mono, so a pan places it
        EXPECT_EQ(built.mp3.format.sampleRate, 44100);
        EXPECT_EQ(built.mp3.data.size(), built.wave.data.size());
        EXPECT_GT(seconds(built.mp3), 0.01);
        EXPECT_LT(seconds(built.mp3), 2.0);
    }
}

TEST(GameSounds, TheMusicLoopsWithoutAClick) {
    Built built;
    ASSERT_TRUE(loadBuilt(gamedefaults::kMusicFile, &built));
    EXPECT_EQ(built.mp3.data.size(), built.wave.data.size());
    EXPECT_GE(seconds(built.mp3), 20.0);
    EXPECT_LE(seconds(built.mp3), 60.0);
    // Across the seam (last sample, then the first again) the step is no bigger than the
    // steps the music takes anyway; a click would be a jump far above them.
    for (const DecodedAudio* a : {&built.wave, &built.mp3}) {
        const int16_t* s = samples(*a);
        const size_t n = a->data.size() / 2;
        double typical = 0;
        for (size_t i = 1; i < n; ++i) typical += std::abs(s[i] - s[i - 1]);
        typical /= static_cast<double>(n - 1);
        EXPECT_LE(std::abs(s[0] - s[n - 1]), typical) << (a == &built.mp3 ? "mp3" : "wave");
        EXPECT_LT(std::abs(s[0]), 200);
        EXPECT_LT(std::abs(s[n - 1]), 200);
    }
}

}  // namespace
