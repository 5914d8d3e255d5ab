// What the loopback device renders: gain, pan and mute heard in the samples, music that
// loops back to back and resumes where it was paused, and buffers loaded on a loader thread
// while the engine thread keeps playing.

#include <condition_variable>
#include <mutex>

#include "AudioTestSupport.h"
#include "audio/AudioPlayer.h"
#include "core/base/NotificationCenter.h"

namespace audio_test {
namespace {

class RenderedMix : public LoopbackTest {
protected:
    void SetUp() override {
        LoopbackTest::SetUp();
        manager = GAAudioManager::sharedManager();
        engine = manager->soundEngine().get();
        ASSERT_TRUE(engine->functioning()) << "no loopback device";
        tone = sine(44100, 441, 10000);
        ASSERT_TRUE(engine->loadBufferFromData(0, tone.data(), AL_FORMAT_MONO16, 88200, 44100));
    }
    // One refresh at a time, as the run loop does: streams, then 735 frames of mix.
    std::vector<int16_t> refreshes(int count) {
        std::vector<int16_t> all;
        for (int i = 0; i < count; ++i) {
            AudioPlayer::updateAll();
            std::vector<int16_t> one = render(engine, 735);
            all.insert(all.end(), one.begin(), one.end());
        }
        return all;
    }
    Energy effectEnergy(float gain, float pan) {
        const ALuint source = engine->playSound(0, 0, 1.0f, pan, gain, false);
        EXPECT_NE(source, kNoSourceSoundId);
        Energy e = energyOf(refreshes(6));
        engine->stopSound(source);
        return e;
    }
    GAAudioManager* manager = nullptr;
    GASoundEngine* engine = nullptr;
    std::vector<int16_t> tone;
};

TEST_F(RenderedMix, HalfTheGainRendersHalfTheAmplitude) {
    const Energy full = effectEnergy(1.0f, 0.0f);
    const Energy half = effectEnergy(0.5f, 0.0f);
    ASSERT_GT(full.peak, 1000) << "the tone did not sound";
    // Amplitude goes with the square root of the energy; 1% covers 16-bit rounding.
    EXPECT_NEAR(std::sqrt(half.left / full.left), 0.5, 0.01);
    EXPECT_NEAR(std::sqrt(half.right / full.right), 0.5, 0.01);
    EXPECT_NEAR(full.left, full.right, full.left * 1e-3);  // centred
}

TEST_F(RenderedMix, PanningLeftPutsTheSoundLeft) {
    const Energy left = effectEnergy(1.0f, -1.0f);
    const Energy right = effectEnergy(1.0f, 1.0f);
    EXPECT_GT(left.left, 10 * left.right);
    EXPECT_GT(right.right, 10 * right.left);
}

TEST_F(RenderedMix, MuteRendersSilenceAndUnmuteBringsBothBack) {
    manager->playBackgroundMusic(monoWave(dir + "m.wav", chirp(44100)), true);
    engine->playSound(0, 0, 1.0f, 0.0f, 1.0f, true);
    EXPECT_GT(energyOf(refreshes(2)).peak, 1000);
    manager->setMute(true);
    // OpenAL ramps a gain change over the next mix, so the mute fades out within one
    // refresh (no click); from then on every sample is zero.
    const Energy fade = energyOf(refreshes(1));
    EXPECT_GT(fade.peak, 0);
    const std::vector<int16_t> muted = refreshes(3);
    EXPECT_EQ(std::count(muted.begin(), muted.end(), 0), static_cast<long>(muted.size())) << "not all zero";
    manager->setMute(false);
    EXPECT_GT(energyOf(refreshes(2)).peak, 1000);
    // The effects' master gain does not reach the music: with effects at 0, music sounds.
    engine->stopAllSounds();
    engine->setMasterGain(0.0f);
    EXPECT_GT(energyOf(refreshes(2)).peak, 1000);
}

TEST_F(RenderedMix, LoopingMusicPlaysTheTrackBackToBack) {
    const int frames = 13230;  // 0.3 s: the loop seam falls inside a refresh
    manager->playBackgroundMusic(monoWave(dir + "loop.wav", chirp(frames)), true);
    const std::vector<int16_t> mix = refreshes(2 * frames / 735 + 2);
    ASSERT_GE(mix.size(), static_cast<size_t>(4 * frames));
    const Energy first = energyOf(std::vector<int16_t>(mix.begin(), mix.begin() + 2 * frames));
    ASSERT_GT(first.peak, 1000);
    for (int i = 0; i < 2 * frames; ++i) {
        ASSERT_EQ(mix[i + 2 * frames], mix[i]) << "the second pass differs at sample " << i;
    }
}

TEST_F(RenderedMix, PausedMusicResumesWhereItStopped) {
    const std::string music = monoWave(dir + "m.wav", chirp(44100 * 2));
    // The reference: played straight through.
    manager->playBackgroundMusic(music, true);
    refreshes(20);
    const std::vector<int16_t> straight = refreshes(10);
    // Again, with a pause of 15 refreshes after the first 20.
    GAAudioManager::end();
    manager = GAAudioManager::sharedManager();
    engine = manager->soundEngine().get();
    manager->playBackgroundMusic(music, true);
    refreshes(20);
    manager->pauseBackgroundMusic();
    const std::vector<int16_t> paused = refreshes(15);
    EXPECT_EQ(std::count(paused.begin(), paused.end(), 0), static_cast<long>(paused.size()));
    manager->resumeBackgroundMusic();
    const std::vector<int16_t> resumed = refreshes(10);
    ASSERT_EQ(resumed.size(), straight.size());
    EXPECT_EQ(resumed, straight);
}

TEST_F(RenderedMix, BuffersLoadOnALoaderThreadWhileTheEngineThreadPlays) {
    std::vector<GABufferLoadRequest> requests;
    auto wave = [](int id) { return waveBytes(WaveSpec(), pcm16(sine(4410 * id % 44100 + 441, 300, 4000))); };
    for (int id : {1, 2, 100})
        requests.emplace_back(id, writeFile(dir + "s" + std::to_string(id) + ".wav", wave(id)));
    // The fourth file is held: the loader waits before it until the test lets it go, so the
    // engine thread surely plays while the load is under way.
    requests.emplace_back(3, writeFile(dir + "s3.wav", wave(3)));
    requests.emplace_back(4, dir + "missing.wav");
    std::mutex holdLock;
    std::condition_variable holdChanged;
    bool reached = false, released = false;
    engine->setLoadHook([&](int soundId) {
        if (soundId != 3) return;
        std::unique_lock<std::mutex> l(holdLock);
        reached = true;
        holdChanged.notify_all();
        holdChanged.wait(l, [&] { return released; });
    });
    std::mutex lock;
    std::condition_variable done;
    bool complete = false;
    int owner = 0;
    ge2d::NotificationCenter::defaultCenter()->addObserver(&owner, kGAN_AsynchLoadComplete,
                                                           [&](const ge2d::Notification&) {
                                                               std::lock_guard<std::mutex> l(lock);
                                                               complete = true;
                                                               done.notify_all();
                                                           });
    engine->loadBuffersAsynchronously(requests);
    // The engine thread keeps reading the table the loader grows.
    int plays = 0;
    auto playRound = [&] {
        for (int id : {0, 1, 100}) {
            if (engine->playSound(id, 0, 1.0f, 0.0f, 0.1f, false) != kMuteSoundId) ++plays;
        }
        engine->bufferDurationInSeconds(100);
        const float progress = engine->asynchLoadProgress();
        EXPECT_GE(progress, 0.0f);
        EXPECT_LE(progress, 1.0f);
    };
    // Until the loader is held at the fourth file.
    for (;;) {
        {
            std::lock_guard<std::mutex> l(holdLock);
            if (reached) break;
        }
        playRound();
    }
    const int before = plays;
    playRound();
    EXPECT_EQ(plays - before, 3) << "a loaded buffer did not play while the loader was held";
    EXPECT_FALSE(engine->validateBufferId(3));
    {
        std::lock_guard<std::mutex> l(lock);
        EXPECT_FALSE(complete) << "the load was reported complete while a file was still loading";
    }
    {
        std::lock_guard<std::mutex> l(holdLock);
        released = true;
        holdChanged.notify_all();
    }
    for (;;) {
        {
            std::lock_guard<std::mutex> l(lock);
            if (complete) break;
        }
        playRound();
    }
    engine->waitForAsynchronousLoads();
    engine->setLoadHook(nullptr);
    ge2d::NotificationCenter::defaultCenter()->removeObserver(&owner);
    EXPECT_FLOAT_EQ(engine->asynchLoadProgress(), 1.0f);
    EXPECT_EQ(engine->bufferTotal(), 112);
    for (int id : {1, 2, 3, 100}) EXPECT_TRUE(engine->validateBufferId(id)) << id;
    EXPECT_FALSE(engine->validateBufferId(4));
}

}  // namespace
}  // namespace audio_test
