// The audio manager: modes and the session, background music on its channel, mute and
// enable, interruptions with their retries, resign behaviour, and a music file that cannot
// be opened.

#include <AL/alc.h>

#include <condition_variable>
#include <mutex>

#include "AudioTestSupport.h"
#include "audio/AudioPlayer.h"
#include "core/base/NotificationCenter.h"

namespace audio_test {
namespace {

// The tests drive GAAudioManager directly or by posting the notifications it listens to, then
// compare the audio session, the OpenAL context and the background music channel. Playback time
// moves only when advance() feeds the streams and renders a slice of the mix, so positions can be
// computed from refresh counts. The base fixture leaves no manager behind, and the first
// sharedManager() call builds one. Whatever should shape that manager, such as the mode, other
// audio playing or an observer of its creation, has to be set up before that call.
class AudioManager : public LoopbackTest {
protected:
    void SetUp() override {
        LoopbackTest::SetUp();
        // Two seconds of music, longer than the longest stretch played here (45 refreshes, 0.75
        // s), so a position read back never has a loop in it.
        music = monoWave(dir + "music.wav", chirp(44100 * 2));
    }
    // One refresh of the run loop: the streams, then the mix.
    void advance(GAAudioManager* m, int refreshes) {
        for (int i = 0; i < refreshes; ++i) {
            AudioPlayer::updateAll();
            // 735 frames are 44100 / 60, a sixtieth of a second, so 30 refreshes move playback by
            // 0.5 s.
            render(m->soundEngine().get(), 735);
        }
    }
    std::string music;
};

TEST_F(AudioManager, ModeTwoFollowsWhetherAnotherApplicationPlays) {
    struct Case {
        bool otherAudio;
        const char* category;
        bool musicPlays;
    };
    for (const Case& c : {Case{true, AudioSession::kCategoryAmbient, false},
                          Case{false, AudioSession::kCategorySoloAmbient, true}}) {
        SCOPED_TRACE(c.otherAudio ? "other audio playing" : "nothing else playing");
        // The manager of the previous round has to go, and the flag below has to be set before
        // sharedManager() builds the next one, because the category is checked straight after
        // construction.
        GAAudioManager::end();
        AudioSession::sharedInstance()->setOtherAudioPlaying(c.otherAudio);
        GAAudioManager* m = GAAudioManager::sharedManager();
        EXPECT_EQ(m->mode(), kGAModeMusicIfNoOtherAudio);
        EXPECT_EQ(AudioSession::sharedInstance()->category(), c.category);
        EXPECT_EQ(m->willPlayBackgroundMusic(), c.musicPlays);
        m->playBackgroundMusic(music, true);
        EXPECT_EQ(m->backgroundMusic()->state(), 1);  // loaded either way
        EXPECT_EQ(m->isBackgroundMusicPlaying(), c.musicPlays);
        m->pauseBackgroundMusic();
        // A pause followed by a resume must not become a way to start music over another
        // application's.
        m->resumeBackgroundMusic();
        EXPECT_EQ(m->isBackgroundMusicPlaying(), c.musicPlays);
        m->playBackgroundMusic(music, true);  // the loaded track asked for again
        EXPECT_EQ(m->isBackgroundMusicPlaying(), c.musicPlays);
    }
}

TEST_F(AudioManager, EveryModePicksItsCategory) {
    GAAudioManager* m = GAAudioManager::sharedManager();
    struct Case {
        int mode;
        const char* category;
        bool music;
    };
    // Mode 2 is left out because its category depends on other audio, which the test above covers.
    // Mode 9 is not one of the numbered modes and must fall back to what mode 1 gives: solo
    // ambient, with music. The same manager goes through all the cases, so a mode change has to
    // take effect on a live one.
    for (const Case& c :
         {Case{0, AudioSession::kCategoryAmbient, false}, Case{1, AudioSession::kCategorySoloAmbient, true},
          Case{3, AudioSession::kCategoryPlayback, true}, Case{4, AudioSession::kCategoryPlayAndRecord, true},
          Case{9, AudioSession::kCategorySoloAmbient, true}}) {
        m->setMode(c.mode);
        EXPECT_EQ(m->audioSessionCategory(), c.category) << c.mode;
        EXPECT_EQ(AudioSession::sharedInstance()->category(), c.category) << c.mode;
        EXPECT_EQ(m->willPlayBackgroundMusic(), c.music) << c.mode;
    }
}

TEST_F(AudioManager, TheFirstUseAnnouncesItselfWithTheConfiguredMode) {
    int heard = 0;
    // Its address is the key under which the observer is added and removed; the value is not used.
    int owner = 0;
    ge2d::NotificationCenter::defaultCenter()->addObserver(&owner, kGAN_AudioManagerInitialised,
                                                           [&](const ge2d::Notification&) { ++heard; });
    // Replaces the mode the fixture configured, and has to come before the first sharedManager()
    // call, which takes it up.
    GAAudioManager::configure(kGAModeEffectsOnly);
    GAAudioManager* m = GAAudioManager::sharedManager();
    EXPECT_EQ(GAAudioManager::sharedManager(), m);
    // The observer holds a reference to a local variable, so it has to be removed before the test
    // returns.
    ge2d::NotificationCenter::defaultCenter()->removeObserver(&owner);
    EXPECT_EQ(heard, 1);
    EXPECT_EQ(m->mode(), kGAModeEffectsOnly);
    EXPECT_EQ(GAAudioManager::sharedManagerState(), kGAStateInitialised);
    EXPECT_TRUE(m->soundEngine()->functioning());
}

TEST_F(AudioManager, ATrackThatDoesNotLoopEndsBackAtTheStartAndSaysSo) {
    GAAudioManager* m = GAAudioManager::sharedManager();
    int finished = 0;
    m->setBackgroundMusicCompletionListener([&] { ++finished; });
    // 0.1 s of music played twice (one repeat), then the end.
    const std::string shortTrack = monoWave(dir + "short.wav", chirp(4410));
    m->playBackgroundMusic(shortTrack, false);
    // One repeat means two passes, 2 x 4410 = 8820 frames in total, which is exactly 12 refreshes
    // of 735.
    m->backgroundMusic()->setNumberOfLoops(1);
    advance(m, 11);  // 0.187 s: into the repeat
    EXPECT_TRUE(m->isBackgroundMusicPlaying());
    EXPECT_EQ(finished, 0);
    // 13 refreshes make 9555 frames, past the 8820 of the two passes, so the end has been noticed
    // by now.
    advance(m, 2);
    EXPECT_FALSE(m->isBackgroundMusicPlaying());
    EXPECT_EQ(finished, 1);
    EXPECT_NEAR(m->backgroundMusic()->audioSourcePlayer()->currentTime(), 0.0, 1e-9);
    // Further refreshes after the end must not call the listener a second time.
    advance(m, 5);
    EXPECT_EQ(finished, 1);
}

TEST_F(AudioManager, AnAsynchronousStartBuildsTheManagerOnAThreadOfItsOwn) {
    // The notification is posted from the thread that builds the manager, so the flag it sets is
    // shared between two threads and guarded by this mutex.
    std::mutex lock;
    std::condition_variable cv;
    bool made = false;
    int owner = 0;
    ge2d::NotificationCenter::defaultCenter()->addObserver(&owner, kGAN_AudioManagerInitialised,
                                                           [&](const ge2d::Notification&) {
                                                               std::lock_guard<std::mutex> l(lock);
                                                               made = true;
                                                               cv.notify_all();
                                                           });
    // The wait below needs a manager that is still to be made; with one already there, no
    // announcement might come and the test would hang.
    ASSERT_EQ(GAAudioManager::sharedManagerState(), kGAStateUninitialised);
    GAAudioManager::initAsynchronously(kGAModeEffectsAndMusic);
    GAAudioManager::initAsynchronously(kGAModeEffectsOnly);  // only the first asks
    {
        std::unique_lock<std::mutex> l(lock);
        // The predicate covers an announcement that arrives before the wait begins, whose wake-up
        // would otherwise be lost.
        cv.wait(l, [&] { return made; });
    }
    ge2d::NotificationCenter::defaultCenter()->removeObserver(&owner);
    // The state has to be set by the time the announcement goes out, since a listener may use the
    // manager at once.
    EXPECT_EQ(GAAudioManager::sharedManagerState(), kGAStateInitialised);
    EXPECT_EQ(GAAudioManager::sharedManager()->mode(), kGAModeEffectsAndMusic);
}

TEST_F(AudioManager, LoadingTheSameFileAgainStartsItOver) {
    GAAudioManager* m = GAAudioManager::sharedManager();
    m->playBackgroundMusic(music, true);
    advance(m, 30);
    AudioPlayer* player = m->backgroundMusic()->audioSourcePlayer();
    ASSERT_NE(player, nullptr);
    // 30 refreshes of a sixtieth of a second give 0.5 s, so the return to 0 below is a real change
    // of position.
    EXPECT_NEAR(player->currentTime(), 0.5, 0.01);
    m->playBackgroundMusic(music, true);
    EXPECT_EQ(m->backgroundMusic()->audioSourcePlayer(), player);  // the same player
    EXPECT_NEAR(player->currentTime(), 0.0, 1e-9);
    EXPECT_TRUE(m->isBackgroundMusicPlaying());
    // A looping play is stored as -1 repeats, meaning without end; a count such as 1 means that
    // many repeats after the first pass.
    EXPECT_EQ(m->backgroundMusic()->numberOfLoops(), -1);
}

TEST_F(AudioManager, MuteReachesTheEngineAndBothChannelsAndAVolumeSetMeanwhileWaits) {
    GAAudioManager* m = GAAudioManager::sharedManager();
    m->playBackgroundMusic(music, true);
    AudioPlayer* player = m->backgroundMusic()->audioSourcePlayer();
    ASSERT_NE(player, nullptr);
    m->setMute(true);
    EXPECT_TRUE(m->soundEngine()->mute());
    EXPECT_TRUE(m->audioSourceForChannel(0)->mute());
    EXPECT_TRUE(m->audioSourceForChannel(1)->mute());
    // There are two channels, 0 and 1; a number beyond them gives a null pointer.
    EXPECT_EQ(m->audioSourceForChannel(2), nullptr);
    EXPECT_EQ(player->volume(), 0.0f);
    m->backgroundMusic()->setVolume(0.4f);
    // The channel remembers 0.4 while its player stays at 0, so the wish and what is heard are
    // kept apart until the mute ends.
    EXPECT_EQ(player->volume(), 0.0f);
    EXPECT_FLOAT_EQ(m->backgroundMusic()->volume(), 0.4f);
    // A track loaded while muted stays silent too.
    const std::string other = monoWave(dir + "other.wav", sine(4410, 300, 5000));
    m->playBackgroundMusic(other, true);
    // The player is asked for again instead of using the earlier pointer, since another file may
    // bring another player.
    EXPECT_EQ(m->backgroundMusic()->audioSourcePlayer()->volume(), 0.0f);
    m->setMute(false);
    EXPECT_FALSE(m->soundEngine()->mute());
    EXPECT_FALSE(m->audioSourceForChannel(1)->mute());
    // The 0.4 was set while the previous track was loaded, so the volume belongs to the channel
    // and carries over to the next track.
    EXPECT_FLOAT_EQ(m->backgroundMusic()->audioSourcePlayer()->volume(), 0.4f);
}

TEST_F(AudioManager, ResumeGoesOnAfterAPauseButNotAfterAStop) {
    GAAudioManager* m = GAAudioManager::sharedManager();
    // Loaded but never started, so neither paused nor stopped: resume leaves it silent.
    m->preloadBackgroundMusic(music);
    m->resumeBackgroundMusic();
    EXPECT_FALSE(m->isBackgroundMusicPlaying()) << "a track only loaded";
    m->playBackgroundMusic(music, true);
    m->pauseBackgroundMusic();
    EXPECT_FALSE(m->isBackgroundMusicPlaying());
    m->resumeBackgroundMusic();
    EXPECT_TRUE(m->isBackgroundMusicPlaying());
    m->stopBackgroundMusic();
    // A stop differs from a pause here: the track stays loaded, yet resume must not start it, and
    // a new play is needed.
    m->resumeBackgroundMusic();
    EXPECT_FALSE(m->isBackgroundMusicPlaying());
    m->backgroundMusic()->resume();  // the channel itself refuses too
    EXPECT_FALSE(m->isBackgroundMusicPlaying());
    // Muted, resume does nothing either.
    m->playBackgroundMusic(music, true);
    m->pauseBackgroundMusic();
    m->setMute(true);
    m->resumeBackgroundMusic();
    EXPECT_FALSE(m->isBackgroundMusicPlaying());
}

TEST_F(AudioManager, AMusicFileThatCannotBeOpenedLeavesAChannelThatDoesNothing) {
    GAAudioManager* m = GAAudioManager::sharedManager();
    LogCapture log;
    m->playBackgroundMusic(dir + "missing.mp3", true);
    EXPECT_TRUE(log.contains("AUDIO:"));
    const auto& channel = m->backgroundMusic();
    EXPECT_EQ(channel->state(), 1);  // still counts as loaded
    // Loaded state and a null player occur together after a failed open, so code that uses the
    // channel cannot take state 1 as proof of a player.
    EXPECT_EQ(channel->audioSourcePlayer(), nullptr);
    EXPECT_FALSE(m->isBackgroundMusicPlaying());
    // Each call from here to the unmute meets a channel without a player and must simply return.
    // The volume, loop count, mute and enable changes are included because they normally pass
    // through to the player.
    m->pauseBackgroundMusic();
    m->resumeBackgroundMusic();
    m->rewindBackgroundMusic();
    m->stopBackgroundMusic();
    channel->setVolume(0.5f);
    channel->setNumberOfLoops(3);
    m->setMute(true);
    m->setEnabled(false);
    m->setEnabled(true);
    m->setMute(false);
    EXPECT_FALSE(m->isBackgroundMusicPlaying());
    // A good file afterwards plays.
    m->playBackgroundMusic(music, true);
    EXPECT_TRUE(m->isBackgroundMusicPlaying());
}

TEST_F(AudioManager, DisablingStopsEffectsAndRewindsTheMusicWithoutPlaying) {
    GAAudioManager* m = GAAudioManager::sharedManager();
    m->playBackgroundMusic(music, true);
    // A third of a second in, so that the position of 0 below shows a rewind and not a track that
    // never moved.
    advance(m, 20);
    m->setEnabled(false);
    EXPECT_FALSE(m->soundEngine()->enabled());
    EXPECT_FALSE(m->isBackgroundMusicPlaying());
    EXPECT_NEAR(m->backgroundMusic()->audioSourcePlayer()->currentTime(), 0.0, 1e-9);
    // The channel itself refuses while disabled and says so by returning false, which also holds
    // back the manager's play below.
    EXPECT_FALSE(m->backgroundMusic()->play());
    m->playBackgroundMusic(music, true);  // the loaded track
    EXPECT_FALSE(m->isBackgroundMusicPlaying());
    m->setEnabled(true);
    EXPECT_TRUE(m->backgroundMusic()->play());
}

TEST_F(AudioManager, AnInterruptionEndThatCannotReactivateTriesElevenTimes) {
    GAAudioManager* m = GAAudioManager::sharedManager();
    std::vector<bool> activations;
    // The hook stands in for the system's answer and records each request, so both the number and
    // the direction of the attempts can be counted.
    AudioSession::sharedInstance()->setActivationHook([&](bool active) {
        activations.push_back(active);
        return !active;  // deactivation works, activation never does
    });
    std::vector<double> waits;
    // Replaces the real wait between attempts; otherwise the ten waits of 0.5 s would hold the
    // test up for 5 s.
    GAAudioManager::setRetryWait([&](double seconds) { waits.push_back(seconds); });
    m->playBackgroundMusic(music, true);
    ge2d::Notification began;
    began.name = ge2d::kAudioSessionInterruptionNotification;
    began.userInfo["type"] = ge2d::Value(ge2d::kAudioInterruptionBegan);
    ge2d::NotificationCenter::defaultCenter()->postNotification(began);
    EXPECT_TRUE(m->isInterrupted());
    EXPECT_EQ(alcGetCurrentContext(), nullptr);
    EXPECT_FALSE(m->isBackgroundMusicPlaying());  // the player was interrupted
    // The beginning of an interruption asks the session once to deactivate and does not try to
    // activate it.
    EXPECT_EQ(activations, std::vector<bool>{false});
    ge2d::Notification ended = began;
    ended.userInfo["type"] = ge2d::Value(ge2d::kAudioInterruptionEnded);
    LogCapture log;
    ge2d::NotificationCenter::defaultCenter()->postNotification(ended);
    // One first attempt and ten retries, with a wait between neighbouring attempts: 11
    // activations, 10 waits of 0.5 s, and then the manager gives up and logs it.
    EXPECT_EQ(std::count(activations.begin(), activations.end(), true), 11);
    EXPECT_EQ(waits, std::vector<double>(10, 0.5));
    EXPECT_FALSE(AudioSession::sharedInstance()->isActive());
    EXPECT_TRUE(log.contains("AUDIO: the audio session stays inactive"));
    // OpenAL is back all the same, and the music plays again.
    EXPECT_EQ(alcGetCurrentContext(), m->soundEngine()->openALContext());
    EXPECT_TRUE(m->isBackgroundMusicPlaying());
}

TEST_F(AudioManager, APlayWithoutAContextDuringAnInterruptionBringsTheContextBack) {
    GAAudioManager* m = GAAudioManager::sharedManager();
    std::vector<int16_t> tone = sine(4410, 440, 5000);
    // 8820 is the size in bytes: 4410 mono samples of two bytes each.
    ASSERT_TRUE(m->soundEngine()->loadBufferFromData(0, tone.data(), AL_FORMAT_MONO16, 8820, 44100));
    m->audioSessionInterrupted();
    ASSERT_EQ(alcGetCurrentContext(), nullptr);
    // This play is sacrificed: it finds no context, ends the interruption and returns without a
    // source. The sound is not started afterwards, so the caller has to ask again, as the last
    // line does.
    EXPECT_EQ(m->soundEngine()->playSound(0, 0, 1, 0, 1, false), kNoSourceSoundId);
    EXPECT_FALSE(m->isInterrupted());
    EXPECT_EQ(alcGetCurrentContext(), m->soundEngine()->openALContext());
    EXPECT_TRUE(AudioSession::sharedInstance()->isActive());
    EXPECT_NE(m->soundEngine()->playSound(0, 0, 1, 0, 1, false), kNoSourceSoundId);
}

TEST_F(AudioManager, HaltedChannelsContinueWhereTheyWereWhenTheApplicationReturns) {
    GAAudioManager* m = GAAudioManager::sharedManager();
    m->setResignBehavior(kGAResignHaltAndContinue, true);
    m->playBackgroundMusic(music, true);
    advance(m, 45);
    auto* center = ge2d::NotificationCenter::defaultCenter();
    center->postNotification(ge2d::kApplicationWillResignActiveNotification);
    // Resigning moves the session to the ambient category, and becoming active below brings back
    // the one that belongs to the mode, solo ambient here.
    EXPECT_EQ(AudioSession::sharedInstance()->category(), AudioSession::kCategoryAmbient);
    EXPECT_FALSE(m->isBackgroundMusicPlaying());
    AudioPlayer* player = m->backgroundMusic()->audioSourcePlayer();
    const double halted = player->currentTime();
    EXPECT_NEAR(halted, 0.75, 0.01);
    // Half a second passes while halted. Music that kept running would be at 1.25 s afterwards
    // instead of the 0.75 s where it was halted.
    advance(m, 30);
    center->postNotification(ge2d::kApplicationDidBecomeActiveNotification);
    EXPECT_EQ(AudioSession::sharedInstance()->category(), AudioSession::kCategorySoloAmbient);
    EXPECT_TRUE(m->isBackgroundMusicPlaying());
    EXPECT_NEAR(player->currentTime(), halted, 1e-4);
    // Behaviour 2 stops; terminate stops the music.
    m->setResignBehavior(kGAResignStopAll, true);
    center->postNotification(ge2d::kApplicationWillResignActiveNotification);
    EXPECT_TRUE(m->backgroundMusic()->stopped());
    center->postNotification(ge2d::kApplicationDidBecomeActiveNotification);
    // Becoming active restarts what was halted but not what was stopped, so the music stays silent
    // until it is played again.
    EXPECT_FALSE(m->isBackgroundMusicPlaying());
    // The music has to be running again, or the terminate notification would have nothing to stop
    // and the check would hold by itself.
    m->playBackgroundMusic(music, true);
    center->postNotification(ge2d::kApplicationWillTerminateNotification);
    EXPECT_FALSE(m->isBackgroundMusicPlaying());
}

}  // namespace
}  // namespace audio_test
