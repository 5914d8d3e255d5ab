// Source handles and property modifiers: the interpolation curves, faders on handles, the
// engine and a music channel, muted handles, handles that free or outlive their source, and
// groups of interrupt targets.

#include "AudioTestSupport.h"
#include "audio/GAPropertyModifier.h"
#include "audio/GASoundSource.h"

namespace audio_test {
namespace {

TEST(SoundInterpolation, CurvesGiveTheirValuesAtTheseTimes) {
    // The S-curve rows fit 3t² - 2t³: at 0.25 that is 0.1875 - 0.03125 = 0.15625. The falling
    // exponential fits 2^(-10t), 0.03125 at 0.5. The rising one fits 2^(10(t-1)) - 0.001, which
    // gives 0.03025 at 0.5 but about -0.00002 at 0, outside the tolerance, so its start must come
    // out as exactly the start value.
    struct Case {
        const char* what;
        int type;
        float start, end, t, value;
    };
    const Case cases[] = {
        {"linear 1 to 0 at 0.25", kGAInterpolationLinear, 1, 0, 0.25f, 0.75f},
        {"linear past the end", kGAInterpolationLinear, 1, 0, 1.5f, 0.0f},
        {"S-curve midpoint", kGAInterpolationSCurve, 0.2f, 0.8f, 0.5f, 0.5f},
        {"S-curve at a quarter", kGAInterpolationSCurve, 0, 1, 0.25f, 0.15625f},
        {"rising exponential at 0", kGAInterpolationExponential, 0, 1, 0.0f, 0.0f},
        {"rising exponential at 0.5", kGAInterpolationExponential, 0, 1, 0.5f, 0.03025f},
        {"falling exponential at 0.5", kGAInterpolationExponential, 1, 0, 0.5f, 0.03125f},
        {"unknown curve", 7, 1, 0, 0.5f, 0.0f},
        {"unknown curve at the end", 7, 1, 0, 1.0f, 0.0f},
    };
    for (const Case& c : cases) {
        GAFloatInterpolator curve(c.type, c.start, c.end);
        EXPECT_NEAR(curve.interpolate(c.t), c.value, 1e-6) << c.what;
    }
}

// Fixture for handles and faders: one loaded sound and two source groups. The engine is held by a
// shared pointer because the engine fader takes it as its target.
class SoundSources : public LoopbackTest {
protected:
    void SetUp() override {
        LoopbackTest::SetUp();
        engine = std::make_shared<GASoundEngine>();
        ASSERT_TRUE(engine->functioning());
        tone = sine(44100, 440, 8000);
        // 44100 samples of 2 bytes are 88200 bytes, one second, which is the duration the handles
        // report.
        ASSERT_TRUE(engine->loadBufferFromData(0, tone.data(), AL_FORMAT_MONO16, 88200, 44100));
        // Group 0 has a single source, so one handle can exhaust it; group 1 has the other 31 for
        // the remaining tests.
        ASSERT_TRUE(engine->defineSourceGroups(std::vector<int>{1, 31}));
    }
    std::shared_ptr<GASoundEngine> engine;
    std::vector<int16_t> tone;
};

TEST_F(SoundSources, FadersMoveTheirTargetAndStopItAtTheEndWhenAsked) {
    std::shared_ptr<GASoundSource> handle = engine->soundSourceForSound(0, 1);
    ASSERT_NE(handle, nullptr);
    EXPECT_FLOAT_EQ(handle->gain(), 1.0f);
    EXPECT_FLOAT_EQ(handle->durationInSeconds(), 1.0f);
    ASSERT_TRUE(handle->play());
    GASoundSourceFader fader(handle, kGAInterpolationLinear, 1.0f, 0.0f);
    // The argument is the fraction of the fade that has passed: a quarter of the way from 1 to 0
    // is 0.75.
    fader.modify(0.25f);
    EXPECT_FLOAT_EQ(handle->gain(), 0.75f);
    fader.setStopTargetWhenComplete(true);
    // Past 1 the gain holds at the end value, and the fade counts as complete, which triggers the
    // stop.
    fader.modify(1.5f);
    EXPECT_FLOAT_EQ(handle->gain(), 0.0f);
    EXPECT_FALSE(handle->isPlaying());

    GASoundSourcePanner panner(handle, kGAInterpolationLinear, -1.0f, 1.0f);
    // A quarter of the way from -1 to 1: -1 + 0.25 * 2 = -0.5. The handle accepts this although
    // its sound has been stopped.
    panner.modify(0.25f);
    EXPECT_FLOAT_EQ(handle->pan(), -0.5f);
    GASoundSourcePitchBender bender(handle, kGAInterpolationLinear, 1.0f, 2.0f);
    // The new end counts from the next modify: halfway from 1 to 3 is 2, where the old end would
    // have given 1.5.
    bender.setEndValue(3.0f);
    bender.modify(0.5f);
    EXPECT_FLOAT_EQ(handle->pitch(), 2.0f);

    GASoundEngineFader engineFader(engine, kGAInterpolationSCurve, 0.0f, 1.0f);
    engineFader.modify(0.5f);
    EXPECT_FLOAT_EQ(engine->masterGain(), 0.5f);
}

TEST_F(SoundSources, AMusicChannelFaderPausesTheChannelAtTheEnd) {
    auto channel = std::make_shared<GALongAudioSource>(engine->musicContext());
    channel->load(monoWave(dir + "m.wav", chirp(44100)));
    ASSERT_TRUE(channel->play());
    GALongAudioSourceFader fader(channel, kGAInterpolationLinear, 1.0f, 0.2f);
    fader.setStopTargetWhenComplete(true);
    // 1 - 0.5 * 0.8 = 0.6.
    fader.modify(0.5f);
    EXPECT_FLOAT_EQ(channel->volume(), 0.6f);
    // Exactly 1 already counts as complete. For a music channel the end action is a pause, not a
    // stop, and the volume stays at the end value.
    fader.modify(1.0f);
    EXPECT_FLOAT_EQ(channel->volume(), 0.2f);
    EXPECT_TRUE(channel->paused());
    EXPECT_FALSE(channel->isPlaying());
}

TEST_F(SoundSources, AMutedHandleKeepsANewGainUntilUnmuted) {
    std::shared_ptr<GASoundSource> handle = engine->soundSourceForSound(0, 1);
    ASSERT_NE(handle, nullptr);
    handle->setGain(0.8f);
    handle->setMute(true);
    float al = 1.0f;
    // Read from OpenAL itself, since gain() reports the stored value even while the handle is
    // muted.
    alGetSourcef(handle->sourceId(), AL_GAIN, &al);
    EXPECT_EQ(al, 0.0f);
    handle->setGain(0.3f);
    alGetSourcef(handle->sourceId(), AL_GAIN, &al);
    EXPECT_EQ(al, 0.0f);
    EXPECT_FLOAT_EQ(handle->gain(), 0.3f);
    handle->setMute(false);
    alGetSourcef(handle->sourceId(), AL_GAIN, &al);
    EXPECT_FLOAT_EQ(al, 0.3f);
    // Disabled: it stops and will not play.
    ASSERT_TRUE(handle->play());
    handle->setEnabled(false);
    EXPECT_FALSE(handle->isPlaying());
    EXPECT_FALSE(handle->play());
}

TEST_F(SoundSources, AHandleKeepsItsSourceFromPlaysUntilItIsDestroyed) {
    // Group 0 has one source: a handle on it leaves the group nothing to play on.
    std::shared_ptr<GASoundSource> handle = engine->soundSourceForSound(0, 0);
    ASSERT_NE(handle, nullptr);
    // The handle was never played; holding it is enough to reserve the source, for plays and for
    // other handles alike.
    EXPECT_EQ(engine->playSound(0, 0, 1, 0, 1, false), kNoSourceSoundId);
    EXPECT_EQ(engine->soundSourceForSound(0, 0), nullptr);
    EXPECT_EQ(engine->soundSourceForSound(9, 1), nullptr);  // not a loaded sound
    // Read before the handle goes, to show that the later play gets this very source back.
    const ALuint source = handle->sourceId();
    handle.reset();
    EXPECT_EQ(engine->playSound(0, 0, 1, 0, 1, false), source);
}

TEST_F(SoundSources, AHandleThatOutlivesItsEngineDoesNothing) {
    std::shared_ptr<GASoundSource> handle = engine->soundSourceForSound(0, 1);
    ASSERT_NE(handle, nullptr);
    ASSERT_TRUE(handle->isValid());
    // The fixture's pointer is the last one, so this destroys the engine. The handle must not keep
    // it alive, and has to notice that it is gone.
    engine.reset();
    EXPECT_FALSE(handle->isValid());
    EXPECT_FALSE(handle->play());
    EXPECT_FALSE(handle->stop());
    // The setters report nothing; they only have to return without reaching for the engine.
    handle->setGain(0.5f);
    handle->setSoundId(0);
    EXPECT_FALSE(handle->isPlaying());
    EXPECT_FLOAT_EQ(handle->durationInSeconds(), -1.0f);
    handle.reset();  // destroying it touches no engine
}

// Records what reaches it.
class Target : public GAAudioInterruptProtocol {
public:
    bool mute() const override { return _mute; }
    void setMute(bool m) override { _mute = m; }
    bool enabled() const override { return _enabled; }
    void setEnabled(bool e) override { _enabled = e; }

private:
    // Both defaults are the opposite of what the test sets on the group, so a switch that never
    // arrives shows.
    bool _mute = false;
    bool _enabled = true;
};

TEST(SoundTargetGroup, SwitchesReachEveryTargetIncludingOnesAddedLater) {
    GAAudioInterruptTargetGroup group;
    auto early = std::make_shared<Target>();
    group.addAudioInterruptTarget(early);
    group.setMute(true);
    group.setEnabled(false);
    EXPECT_TRUE(early->mute());
    EXPECT_FALSE(early->enabled());
    auto late = std::make_shared<Target>();
    // The group remembers its switches and applies them on adding, so a late target does not keep
    // its own defaults.
    group.addAudioInterruptTarget(late);
    EXPECT_TRUE(late->mute());
    EXPECT_FALSE(late->enabled());
    // Removal goes by the target's address, so the group's entry is found without a shared
    // pointer.
    group.removeAudioInterruptTarget(early.get());
    group.setMute(false);
    EXPECT_TRUE(early->mute());  // no longer in the group
    EXPECT_FALSE(late->mute());
}

}  // namespace
}  // namespace audio_test
