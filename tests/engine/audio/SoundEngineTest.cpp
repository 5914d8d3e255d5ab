// The OpenAL sound engine on a loopback device: the buffer table, source choice within
// groups, blocked groups, pause and resume, unloading, the buffer manager's ids, and an engine
// without a device.

#include <AL/al.h>

#include <memory>

#include "AudioTestSupport.h"
#include "audio/AudioDefaults.h"
#include "core/base/Log.h"

namespace audio_test {
namespace {

// Each test gets its own engine, built on what the base fixture sets up, and a short mono tone to
// load. Tests address sounds by buffer id and read results back from OpenAL through the source id
// that a play returns.
class SoundEngine : public LoopbackTest {
protected:
    void SetUp() override {
        LoopbackTest::SetUp();
        engine = std::make_unique<GASoundEngine>();
        ASSERT_TRUE(engine->functioning())
            << "no loopback device: OpenAL Soft with ALC_SOFT_loopback is needed";
        // 4410 samples are a tenth of a second at the 44100 Hz that loadTone gives, short enough
        // for a test to render past its end.
        tone = sine(4410, 440.0, 8000.0);
    }
    void TearDown() override {
        // The engine goes first, while what the base SetUp prepared before it still stands.
        engine.reset();
        LoopbackTest::TearDown();
    }
    bool loadTone(int soundId) {
        // The size is in bytes: 4410 samples of 2 bytes make 8820.
        return engine->loadBufferFromData(soundId, tone.data(), AL_FORMAT_MONO16,
                                          static_cast<ALsizei>(tone.size() * 2), 44100);
    }
    ALint stateOf(ALuint source) {
        // 0 is none of OpenAL's source states, so the value means something only once the query
        // has written it.
        ALint state = 0;
        alGetSourcei(source, AL_SOURCE_STATE, &state);
        return state;
    }
    std::unique_ptr<GASoundEngine> engine;
    std::vector<int16_t> tone;
};

TEST_F(SoundEngine, TheBufferTableGrowsInStepsOfSixteenToHoldTheId) {
    EXPECT_EQ(engine->bufferTotal(), 64);
    // A table of 64 holds ids 0 to 63, so 64 is the first that needs 16 more entries, and 80 is
    // again one past the end of the table of 80. Id 3 already fits and leaves the total at 96.
    struct Case {
        int id;
        int totalAfter;
    };
    // One engine grows twice; a fresh one grows once for 79.
    for (const Case& c : {Case{64, 80}, Case{80, 96}, Case{3, 96}}) {
        ASSERT_TRUE(loadTone(c.id)) << c.id;
        EXPECT_EQ(engine->bufferTotal(), c.totalAfter) << c.id;
        EXPECT_TRUE(engine->validateBufferId(c.id));
    }
    engine.reset();
    engine = std::make_unique<GASoundEngine>();
    // 79 is the last id that one step makes room for: 64 + 16 = 80 entries, ids 0 to 79.
    ASSERT_TRUE(loadTone(79));
    EXPECT_EQ(engine->bufferTotal(), 80);
    // A negative id is refused, whatever data comes with it.
    EXPECT_FALSE(engine->loadBufferFromData(-1, tone.data(), AL_FORMAT_MONO16, 2, 44100));
}

TEST_F(SoundEngine, TheThirtyThirdEffectTakesTheFirstSourceAndCutsItsSoundOff) {
    ASSERT_EQ(engine->sourceTotal(), 32);
    ASSERT_TRUE(loadTone(0));
    std::vector<ALuint> played;
    for (int i = 0; i < 32; ++i) {
        // The last two arguments are gain and looping. Looping keeps every source busy through the
        // render below, and gives the first source a flag that the later one-shot must clear.
        played.push_back(engine->playSound(0, 0, 1.0f, 0.0f, 1.0f, true));
        ASSERT_NE(played.back(), kNoSourceSoundId);
    }
    // 32 different sources, all busy.
    std::vector<ALuint> sorted = played;
    std::sort(sorted.begin(), sorted.end());
    // std::unique only finds equal neighbours, hence the sort. Getting the end back means that no
    // id occurred twice.
    EXPECT_EQ(std::unique(sorted.begin(), sorted.end()), sorted.end());
    render(engine.get(), 64);
    const ALuint thirtyThird = engine->playSound(0, 0, 1.0f, 0.0f, 0.0f, false);
    EXPECT_EQ(thirtyThird, played[0]);
    // The first sound is gone: the source now plays the new, silent, one-shot sound.
    ALint looping = 1;
    // The variable starts as 1, so the check below passes only if OpenAL reports the flag as
    // cleared.
    alGetSourcei(played[0], AL_LOOPING, &looping);
    EXPECT_EQ(looping, AL_FALSE);
    EXPECT_EQ(stateOf(played[1]), AL_PLAYING);
}

TEST_F(SoundEngine, AFullNonInterruptibleGroupGivesTheNoSourceId) {
    // Group 0 gets 2 sources and group 1 gets 30, together the engine's 32. With only two in group
    // 0, a third sound is enough to find it full.
    ASSERT_TRUE(engine->defineSourceGroups(std::vector<int>{2, 30}));
    // In this mode a play does not take over a busy source, as the thirty-third effect does in the
    // test above; it is turned away instead.
    engine->setSourceGroupNonInterruptible(0, true);
    ASSERT_TRUE(loadTone(0));
    const ALuint a = engine->playSound(0, 0, 1.0f, 0.0f, 1.0f, true);
    const ALuint b = engine->playSound(0, 0, 1.0f, 0.0f, 1.0f, true);
    ASSERT_NE(a, b);
    EXPECT_EQ(engine->playSound(0, 0, 1.0f, 0.0f, 1.0f, true), kNoSourceSoundId);
    EXPECT_EQ(kNoSourceSoundId, 267313068u);
    // The other group is untouched; a stopped source frees its place.
    EXPECT_NE(engine->playSound(0, 1, 1.0f, 0.0f, 1.0f, false), kNoSourceSoundId);
    // The sound on b still loops, so a is the only free source in group 0 and the next play there
    // has to return it.
    engine->stopSound(a);
    EXPECT_EQ(engine->playSound(0, 0, 1.0f, 0.0f, 1.0f, false), a);
    // Group ids outside the groups.
    EXPECT_EQ(engine->playSound(0, 2, 1.0f, 0.0f, 1.0f, false), kNoSourceSoundId);
    EXPECT_EQ(engine->playSound(0, -1, 1.0f, 0.0f, 1.0f, false), kNoSourceSoundId);
}

TEST_F(SoundEngine, ABlockedGroupStopsItsSourcesAndPlaysNothingUntilCleared) {
    ASSERT_TRUE(loadTone(0));
    const ALuint playing = engine->playSound(0, 0, 1.0f, 0.0f, 1.0f, true);
    ASSERT_EQ(stateOf(playing), AL_PLAYING);
    // In this call true means blocked and false lifts the block; sourceGroupEnabled reports the
    // same flag. Blocking also stops what the group is playing.
    engine->setSourceGroupEnabled(0, true);
    EXPECT_TRUE(engine->sourceGroupEnabled(0));
    EXPECT_NE(stateOf(playing), AL_PLAYING);
    // A blocked group answers with the mute id, a full one with the no-source id, so a caller can
    // tell the two apart.
    EXPECT_EQ(engine->playSound(0, 0, 1.0f, 0.0f, 1.0f, false), kMuteSoundId);
    EXPECT_EQ(kMuteSoundId, 267312043u);
    engine->setSourceGroupEnabled(0, false);
    EXPECT_NE(engine->playSound(0, 0, 1.0f, 0.0f, 1.0f, false), kMuteSoundId);
}

TEST_F(SoundEngine, PlaysOfWhatIsNotThereOrWhileDisabledGiveTheMuteId) {
    ASSERT_TRUE(loadTone(0));
    EXPECT_EQ(engine->playSound(1, 0, 1.0f, 0.0f, 1.0f, false), kMuteSoundId);    // never loaded
    EXPECT_EQ(engine->playSound(500, 0, 1.0f, 0.0f, 1.0f, false), kMuteSoundId);  // outside the table
    // A looping sound cannot run out by itself, so if it no longer plays, disabling the engine
    // stopped it.
    const ALuint playing = engine->playSound(0, 0, 1.0f, 0.0f, 1.0f, true);
    engine->setEnabled(false);
    EXPECT_NE(stateOf(playing), AL_PLAYING);
    EXPECT_EQ(engine->playSound(0, 0, 1.0f, 0.0f, 1.0f, false), kMuteSoundId);
    engine->setEnabled(true);
    EXPECT_NE(engine->playSound(0, 0, 1.0f, 0.0f, 1.0f, false), kMuteSoundId);
}

TEST_F(SoundEngine, ResumePlaysAgainOnlyWhatWasPaused) {
    ASSERT_TRUE(loadTone(0));
    // Both passes use the same engine and must end alike, whether sources are resumed one by one
    // or all at once.
    for (const bool all : {false, true}) {
        SCOPED_TRACE(all ? "resumeAllSounds" : "resumeSound");
        const ALuint paused = engine->playSound(0, 0, 1.0f, 0.0f, 1.0f, true);
        const ALuint stopped = engine->playSound(0, 0, 1.0f, 0.0f, 1.0f, true);
        const ALuint finished = engine->playSound(0, 0, 1.0f, 0.0f, 1.0f, false);
        engine->pauseSound(paused);
        engine->stopSound(stopped);
        // 4410 + 735 = 5145 frames, so the one-shot runs out while the paused source must stay
        // where it is.
        render(engine.get(), static_cast<int>(tone.size()) + 735);  // past the one-shot's end
        ASSERT_EQ(stateOf(paused), AL_PAUSED);
        ASSERT_EQ(stateOf(finished), AL_STOPPED) << "the one-shot tone has not run out";
        if (all) {
            engine->resumeAllSounds();
        } else {
            // All three ids are passed on purpose. In OpenAL, playing a stopped source starts it
            // from the beginning, so resuming has to go by the paused state.
            for (ALuint source : {paused, stopped, finished}) engine->resumeSound(source);
        }
        EXPECT_EQ(stateOf(paused), AL_PLAYING);
        EXPECT_EQ(stateOf(stopped), AL_STOPPED);
        EXPECT_EQ(stateOf(finished), AL_STOPPED);
        // Frees the sources, so that the second pass does not start with the first one's loop
        // still playing.
        engine->stopAllSounds();
    }
}

TEST_F(SoundEngine, DurationSizeAndRateOfABuffer) {
    // 16-bit stereo, 4 x 44100 bytes at 44100 Hz: one second.
    std::vector<unsigned char> stereo(4 * 44100);
    ASSERT_TRUE(engine->loadBufferFromData(5, stereo.data(), AL_FORMAT_STEREO16, 4 * 44100, 44100));
    EXPECT_FLOAT_EQ(engine->bufferDurationInSeconds(5), 1.0f);
    EXPECT_EQ(engine->bufferSizeInBytes(5), 4 * 44100);
    EXPECT_EQ(engine->bufferFrequencyInHertz(5), 44100);
    // One byte per frame here: 22050 bytes at 22050 Hz are again one second. Only the front of the
    // stereo data is used.
    ASSERT_TRUE(engine->loadBufferFromData(6, stereo.data(), AL_FORMAT_MONO8, 22050, 22050));
    EXPECT_FLOAT_EQ(engine->bufferDurationInSeconds(6), 1.0f);
    // Id 7 lies inside the table but was never loaded, and -1 lies outside it; both are answered
    // with -1.
    EXPECT_FLOAT_EQ(engine->bufferDurationInSeconds(7), -1.0f);
    EXPECT_EQ(engine->bufferSizeInBytes(7), -1);
    EXPECT_EQ(engine->bufferFrequencyInHertz(-1), -1);
}

TEST_F(SoundEngine, UnloadingABufferStopsTheSourceLoopingOnIt) {
    ASSERT_TRUE(loadTone(0));
    ASSERT_TRUE(loadTone(1));
    const ALuint looping = engine->playSound(0, 0, 1.0f, 0.0f, 1.0f, true);
    const ALuint other = engine->playSound(1, 0, 1.0f, 0.0f, 1.0f, true);
    render(engine.get(), 735);
    // OpenAL refuses to delete a buffer that is still attached to a source, so the looping source
    // must let go of it first. The source playing buffer 1 is not disturbed.
    ASSERT_TRUE(engine->unloadBuffer(0));
    EXPECT_NE(stateOf(looping), AL_PLAYING);
    EXPECT_EQ(stateOf(other), AL_PLAYING);
    EXPECT_FALSE(engine->validateBufferId(0));
    EXPECT_EQ(engine->playSound(0, 0, 1.0f, 0.0f, 1.0f, false), kMuteSoundId);
    // The table still has 64 entries, so 64 is the first id outside it.
    EXPECT_FALSE(engine->unloadBuffer(64));
    // The entry can be loaded again.
    EXPECT_TRUE(loadTone(0));
}

TEST_F(SoundEngine, TheBufferManagerHandsFreedIdsBackLastFreedFirst) {
    const std::string a = monoWave(dir + "a.wav", tone);
    const std::string b = monoWave(dir + "b.wav", tone);
    const std::string c = monoWave(dir + "c.wav", tone);
    const std::string d = monoWave(dir + "d.wav", tone);
    GABufferManager manager(engine.get());
    // With false the manager only looks the file up. It uses up no id, as the load on the next
    // line still gets 0.
    EXPECT_EQ(manager.bufferForFile(a, false), -1);
    EXPECT_EQ(manager.bufferForFile(a, true), 0);
    EXPECT_EQ(manager.bufferForFile(b, true), 1);
    EXPECT_EQ(manager.bufferForFile(c, true), 2);
    EXPECT_EQ(manager.bufferForFile(a, true), 0);  // known: the same id, not loaded again
    // Id 0 is freed before id 1, so the next new file gets 1 and the one after it gets 0. The
    // unknown name between them and the next loads must not add anything to the freed ids.
    manager.releaseBufferForFile(a);
    manager.releaseBufferForFile(b);
    manager.releaseBufferForFile("never-loaded.wav");
    EXPECT_FALSE(engine->validateBufferId(0));
    EXPECT_EQ(manager.bufferForFile(d, true), 1);
    EXPECT_EQ(manager.bufferForFile(a, true), 0);
    // A file that cannot be read gives -1 and its id goes back for the next file.
    LogCapture log;
    EXPECT_EQ(manager.bufferForFile(dir + "missing.wav", true), -1);
    // Ids 0, 1 and 2 are in use by a, d and c. The missing file was given 3 and returned it, so b,
    // released earlier, is loaded anew as 3.
    EXPECT_EQ(manager.bufferForFile(b, true), 3);
    EXPECT_TRUE(log.contains("AUDIO:")) << "a missing file is logged";
}

// The player is told once, on one line headed by the program's name, the device's name quoted
// so that neither its newline nor its escape sequence reaches the terminal raw. (No other
// test of this program fails to open a device: this one is the process's first telling.)
TEST_F(SoundEngine, WithoutADeviceNothingWorksAndEveryPlayIsMuted) {
    // The device is set for the class, not for one engine, so the fixture's working engine is
    // removed before the name is changed.
    engine.reset();
    GAOutputDevice none;
    none.kind = GAOutputDevice::Kind::LOOPBACK;
    none.name = "no such\ndevice\x1b[2J";
    GASoundEngine::setOutputDevice(none);
    LogCapture log;
    ::testing::internal::CaptureStderr();
    // Built after both captures have begun, because the message is written during construction.
    GASoundEngine dead;
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              ge2d::programHead() +
                  "sound is off: cannot open the loopback audio device \"no such\\x0adevice\\x1b[2J\"\n");
    EXPECT_FALSE(dead.functioning());
    EXPECT_TRUE(log.contains("AUDIO: cannot open the loopback audio device"));
    EXPECT_FALSE(dead.loadBufferFromData(0, tone.data(), AL_FORMAT_MONO16, 2, 44100));
    EXPECT_FALSE(dead.loadBuffer(0, monoWave(dir + "t.wav", tone)));
    EXPECT_EQ(dead.playSound(0, 0, 1.0f, 0.0f, 1.0f, false), kMuteSoundId);
    EXPECT_EQ(dead.soundSourceForSound(0, 0), nullptr);
    // Nothing to compare: the call just has to return without a device.
    dead.stopAllSounds();
}

TEST_F(SoundEngine, TheMasterGainIsTheListenerGainAndMuteKeepsItAside) {
    engine->setMasterGain(0.6f);
    EXPECT_FLOAT_EQ(engine->masterGain(), 0.6f);
    engine->setMute(true);
    // Starts as 1 so that the 0 expected below must come from OpenAL.
    float listener = 1.0f;
    alGetListenerf(AL_GAIN, &listener);
    EXPECT_EQ(listener, 0.0f);
    EXPECT_FLOAT_EQ(engine->masterGain(), 0.6f);
    // While muted, a new gain is only stored: masterGain reports it, but the listener stays at 0
    // until the unmute.
    engine->setMasterGain(0.3f);  // kept for the unmute
    alGetListenerf(AL_GAIN, &listener);
    EXPECT_EQ(listener, 0.0f);
    engine->setMute(false);
    EXPECT_FLOAT_EQ(engine->masterGain(), 0.3f);
    EXPECT_TRUE(engine->getGainWorks());
}

}  // namespace
}  // namespace audio_test
