// The audio facade, engine side over the platform side: volumes clamped, effects loaded once
// and played on separate sources, missing files muted, unknown unloads ignored, music calls
// reaching the manager, and the whole stack ended and made again.

#include "AudioTestSupport.h"
#include "audio/PlatformSimpleAudioEngine.h"
#include "audio/SimpleAudioEngine.h"

namespace audio_test {
namespace {

// The tests call GEAudio::SimpleAudioEngine as a game would, then look both at what the facade
// returns and at the layers below it: the platform SimpleAudioEngine, GAAudioManager and its sound
// engine. These layers are process-wide, so the fixture ends the stack before and after each test.
// The base SetUp must run first, because it chooses the loopback device and the mode that the
// stack built by getInstance() then uses. The facade member is a plain pointer that goes stale at
// end(); a test that ends the stack fetches it again.
class AudioFacade : public LoopbackTest {
protected:
    void SetUp() override {
        LoopbackTest::SetUp();
        GEAudio::SimpleAudioEngine::end();
        facade = GEAudio::SimpleAudioEngine::getInstance();
        ASSERT_NE(facade, nullptr);
        // 2205 frames at 44.1 kHz make a 0.05 s click, written anew in the directory the base
        // SetUp has just provided.
        effect = monoWave(dir + "click.wav", sine(2205, 1000, 6000));
    }
    void TearDown() override {
        // The facade goes before the base TearDown, which resets the session and ends the manager
        // underneath it.
        GEAudio::SimpleAudioEngine::end();
        LoopbackTest::TearDown();
    }
    GEAudio::SimpleAudioEngine* facade = nullptr;
    std::string effect;
};

TEST_F(AudioFacade, VolumesAreClampedToZeroToOne) {
    struct Case {
        float asked, effects;
    };
    // One value above the range, one below and one inside: 1.7 becomes 1, -0.2 becomes 0 and 0.25
    // passes unchanged. The music volume is held to the same expected value as the effects volume.
    for (const Case& c : {Case{1.7f, 1.0f}, Case{-0.2f, 0.0f}, Case{0.25f, 0.25f}}) {
        facade->setEffectsVolume(c.asked);
        EXPECT_FLOAT_EQ(facade->getEffectsVolume(), c.effects) << c.asked;
        // The clamped value must also arrive in the engine, where it is the master gain, so a
        // facade that merely remembered it would fail here.
        EXPECT_FLOAT_EQ(GAAudioManager::sharedManager()->soundEngine()->masterGain(), c.effects);
        facade->setBackgroundMusicVolume(c.asked);
        EXPECT_FLOAT_EQ(facade->getBackgroundMusicVolume(), c.effects) << c.asked;
    }
}

TEST_F(AudioFacade, TheSameEffectTwiceLoadsOnceAndPlaysOnTwoSources) {
    const unsigned first = facade->playEffect(effect.c_str());
    const unsigned second = facade->playEffect(effect.c_str(), false, 1.0f, 0.0f, 1.0f);
    // Nothing is rendered between the two calls, so the first click has not advanced when the
    // second starts and cannot have given up its source.
    EXPECT_NE(first, second);
    EXPECT_NE(first, kMuteSoundId);
    EXPECT_NE(second, kNoSourceSoundId);
    // Loaded once: one buffer of the table holds it, the next id is still free.
    GASoundEngine* engine = GAAudioManager::sharedManager()->soundEngine().get();
    EXPECT_TRUE(engine->validateBufferId(0));
    EXPECT_FALSE(engine->validateBufferId(1));
    // These calls carry no expectations of their own; they have to run through in this order,
    // including the pause and resume of everything after one effect was already stopped.
    facade->stopEffect(first);
    facade->pauseEffect(second);
    facade->resumeEffect(second);
    facade->pauseAllEffects();
    facade->resumeAllEffects();
    facade->stopAllEffects();
}

TEST_F(AudioFacade, AMissingFileIsMutedAndUnknownUnloadsDoNothing) {
    // A full path and a bare name that lead to no file give the same return value, so the caller
    // gets an id back rather than an error.
    EXPECT_EQ(facade->playEffect((dir + "missing.mp3").c_str()), 267312043u);
    EXPECT_EQ(facade->playEffect("nowhere-at-all.wav"), 267312043u);
    facade->unloadEffect("never-loaded.mp3");
    facade->preloadEffect(effect.c_str());
    facade->unloadEffect(effect.c_str());
    // Unloaded, then played: loaded again under the freed id.
    EXPECT_NE(facade->playEffect(effect.c_str()), kMuteSoundId);
    // Buffer 0 being valid also shows that the two missing files above did not keep an id: had
    // they done so, the click would have landed on a later one.
    EXPECT_TRUE(GAAudioManager::sharedManager()->soundEngine()->validateBufferId(0));
}

TEST_F(AudioFacade, MusicCallsReachTheManagerAndStopWithReleaseIsAStop) {
    const std::string music = monoWave(dir + "music.wav", chirp(44100));
    facade->preloadBackgroundMusic(music.c_str());
    EXPECT_FALSE(facade->isBackgroundMusicPlaying());
    facade->playBackgroundMusic(music.c_str(), true);
    EXPECT_TRUE(facade->isBackgroundMusicPlaying());
    // True because the fixture configures the mode that plays music when no other application
    // does, and the session has just been reset.
    EXPECT_TRUE(facade->willPlayBackgroundMusic());
    facade->pauseBackgroundMusic();
    EXPECT_FALSE(facade->isBackgroundMusicPlaying());
    facade->resumeBackgroundMusic();
    EXPECT_TRUE(facade->isBackgroundMusicPlaying());
    facade->stopBackgroundMusic(true);
    EXPECT_FALSE(facade->isBackgroundMusicPlaying());
    // Rewinding starts the track again even after a stop with release, so the stop must leave it
    // loaded. Resuming would not do here, as the manager refuses it after a stop.
    facade->rewindBackgroundMusic();
    EXPECT_TRUE(facade->isBackgroundMusicPlaying());
}

TEST_F(AudioFacade, EndTearsTheStackDownAndTheNextUseBuildsItAgain) {
    facade->playEffect(effect.c_str());
    GEAudio::SimpleAudioEngine::end();
    // These three queries report on a layer without building it. Calling getInstance() or
    // sharedManager() here instead would create what the test expects to be gone.
    EXPECT_FALSE(GEAudio::SimpleAudioEngine::hasInstance());
    EXPECT_FALSE(ge2d::platform::SimpleAudioEngine::hasSharedEngine());
    EXPECT_EQ(GAAudioManager::existingManager(), nullptr);
    // The old pointer ended with the stack, so it is replaced before use. The click has to be
    // loaded from its file again, since its buffer belonged to the old engine.
    facade = GEAudio::SimpleAudioEngine::getInstance();
    EXPECT_NE(facade->playEffect(effect.c_str()), kMuteSoundId);
}

TEST_F(AudioFacade, ThePlatformSideMutesAndEnablesTheManagerOnChanges) {
    ge2d::platform::SimpleAudioEngine* side = ge2d::platform::SimpleAudioEngine::sharedEngine();
    GAAudioManager* manager = GAAudioManager::sharedManager();
    side->setMute(true);
    EXPECT_TRUE(manager->mute());
    side->setEnabled(false);
    EXPECT_FALSE(manager->enabled());
    // The engine side is both muted and disabled at this point, and the play must answer with the
    // mute id instead of starting a source.
    EXPECT_EQ(side->playEffect(effect, false), kMuteSoundId);
    side->setEnabled(true);
    side->setMute(false);
    EXPECT_FALSE(manager->mute());
    std::shared_ptr<GASoundSource> handle = side->soundSourceForFile(effect);
    EXPECT_NE(handle, nullptr);
    // Asking for a source object reports a missing file with a null pointer, unlike playEffect,
    // which returns an id.
    EXPECT_EQ(side->soundSourceForFile(dir + "missing.wav"), nullptr);
}

}  // namespace
}  // namespace audio_test
