// The game's sound manager over a recording audio facade: the sound switch, the remembered
// music, effect numbers and the road from GameData's sound switch.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/data/GameDataFixture.h"
#include "audio/SimpleAudioEngine.h"
#include "game/display/SoundManager.h"

namespace {

// Records the facade calls the manager makes.
class RecordingAudio : public GEAudio::SimpleAudioEngine {
public:
    void playBackgroundMusic(const char* file, bool loop) override {
        calls.push_back(std::string("music ") + file + (loop ? " loop" : " once"));
    }
    void stopBackgroundMusic(bool) override { calls.push_back("stop music"); }
    unsigned int playEffect(const char* file, bool loop, float pitch, float pan, float gain) override {
        calls.push_back(std::string("effect ") + file + (loop ? " loop" : "") +
                        (pitch == 1.0f && pan == 0.0f && gain == 1.0f ? "" : " altered"));
        return 7;
    }
    void stopAllEffects() override { calls.push_back("stop effects"); }
    void preloadEffect(const char* file) override { calls.push_back(std::string("preload ") + file); }

    std::vector<std::string> calls;
};

class SoundManagerTest : public gamedata_test::GameDataTest {
protected:
    void SetUp() override {
        GameDataTest::SetUp();
        SoundManager::DestroyInstance();
        sound = SoundManager::GetInstance();
        sound->SetAudioEngine(&audio);
        data->LoadAll();
    }
    void TearDown() override {
        SoundManager::DestroyInstance();
        GameDataTest::TearDown();
    }
    SoundManager* sound = nullptr;
    RecordingAudio audio;
};

using SoundManagerMusic = SoundManagerTest;
using SoundManagerEffects = SoundManagerTest;

TEST_F(SoundManagerMusic, WithSoundOffNothingIsRememberedAndTheSameTrackStartsOnce) {
    // The fixture's music switch only records: the flag changes, the manager is not told.
    data->SetSoundOn(false);
    sound->PlayMusic("101.mp3");
    EXPECT_TRUE(audio.calls.empty());
    EXPECT_EQ(sound->GetMusicName(), "");
    // Not remembered, so the first call once sound is on starts the music, and only once.
    data->SetSoundOn(true);
    sound->PlayMusic("101.mp3");
    sound->PlayMusic("101.mp3");
    EXPECT_EQ(audio.calls, std::vector<std::string>{"music 101.mp3 loop"});
}

TEST_F(SoundManagerMusic, TheSoundSwitchStopsEverythingAndRestartsTheMusic) {
    // GameData's own music switch reaches the sound manager.
    GameDataServices real;
    real.readFile = [this](const std::string& n) { return read(n); };
    real.writablePath = [this] { return folder; };
    data->SetServices(real);
    sound->PlayMusic("101.mp3");
    audio.calls.clear();
    data->SetSoundOn(false);
    EXPECT_EQ(audio.calls, (std::vector<std::string>{"stop effects", "stop music"}));
    audio.calls.clear();
    sound->PlayEffect(0);
    sound->PlayMusic("101.mp3");
    EXPECT_TRUE(audio.calls.empty());
    data->SetSoundOn(true);
    EXPECT_EQ(audio.calls, std::vector<std::string>{"music 101.mp3 loop"});
    EXPECT_EQ(sound->GetMusicName(), "101.mp3");
}

TEST_F(SoundManagerEffects, NumbersZeroToTenPlayTheirFilesOnceAndOthersNothing) {
    sound->PreloadEffects();
    ASSERT_EQ(audio.calls.size(), 11u);
    EXPECT_EQ(audio.calls.front(), "preload 201.mp3");
    EXPECT_EQ(audio.calls.back(), "preload 211.mp3");
    audio.calls.clear();
    for (int number : {0, 6, 10, -1, 11, 1000}) sound->PlayEffect(number);
    EXPECT_EQ(audio.calls, (std::vector<std::string>{"effect 201.mp3", "effect 207.mp3", "effect 211.mp3"}));
}

}  // namespace
