// The second audio engine's session handler: interruptions take the OpenAL context away
// and, the kept context being unset, give none back; an end while inactive waits for the
// application to become active; a category that cannot be set is reported.

#include <gtest/gtest.h>

#include <AL/alc.h>

#include <memory>

#include "audio/AudioEngineSessionHandler.h"
#include "audio/GASoundEngine.h"
#include "core/base/AutoreleasePool.h"
#include "core/base/NotificationCenter.h"
#include "AudioTestSupport.h"

namespace {

using namespace ge2d;
using audio_test::LogCapture;

class AudioEngineSession : public audio_test::LoopbackTest {
protected:
    void SetUp() override {
        audio_test::LoopbackTest::SetUp();
        AudioEngineSessionHandler::reset();
        engine = std::make_shared<platform::GASoundEngine>();
        context = alcGetCurrentContext();
        // The test holds the only reference, so the handler (and its observers) goes with
        // the test and no later test in the process hears it.
        AutoreleasePool pool("session handler");
        handler = AudioEngineSessionHandler::create();
        handler->retain();
    }
    void TearDown() override {
        handler->release();
        AudioEngineSessionHandler::reset();
        alcMakeContextCurrent(context);
        engine.reset();
        audio_test::LoopbackTest::TearDown();
    }
    static void post(const char* name, int type = -1) {
        Notification n;
        n.name = name;
        if (type >= 0) n.userInfo["type"] = Value(type);
        NotificationCenter::defaultCenter()->postNotification(n);
    }

    std::shared_ptr<platform::GASoundEngine> engine;
    ALCcontext* context = nullptr;
    AudioEngineSessionHandler* handler = nullptr;
};

TEST_F(AudioEngineSession, AnInterruptionLeavesNoContextAndItsEndRestoresNone) {
    ASSERT_NE(context, nullptr) << "the loopback device gave no OpenAL context";
    handler->handleInterruption(Notification{
        kAudioSessionInterruptionNotification, nullptr, {{"type", Value(kAudioInterruptionBegan)}}});
    EXPECT_EQ(alcGetCurrentContext(), nullptr);
    // Active application: the session is activated, and with no kept context none is made
    // current, whatever is current now.
    alcMakeContextCurrent(context);
    handler->handleInterruption(Notification{
        kAudioSessionInterruptionNotification, nullptr, {{"type", Value(kAudioInterruptionEnded)}}});
    EXPECT_TRUE(platform::AudioSession::sharedInstance()->isActive());
    EXPECT_EQ(alcGetCurrentContext(), context);
    EXPECT_FALSE(AudioEngineSessionHandler::resumeOnBecomingActive());
    // A kept context is what an end restores.
    AudioEngineSessionHandler::setKeptContext(context);
    alcMakeContextCurrent(nullptr);
    handler->handleInterruption(Notification{
        kAudioSessionInterruptionNotification, nullptr, {{"type", Value(kAudioInterruptionEnded)}}});
    EXPECT_EQ(alcGetCurrentContext(), context);
}

TEST_F(AudioEngineSession, AnEndWhileInactiveWaitsForTheApplicationToBecomeActive) {
    post(kApplicationWillResignActiveNotification);
    platform::AudioSession::sharedInstance()->setActive(false);
    handler->handleInterruption(Notification{
        kAudioSessionInterruptionNotification, nullptr, {{"type", Value(kAudioInterruptionEnded)}}});
    EXPECT_TRUE(AudioEngineSessionHandler::resumeOnBecomingActive());
    EXPECT_FALSE(platform::AudioSession::sharedInstance()->isActive());
    post(kApplicationDidBecomeActiveNotification);
    EXPECT_FALSE(AudioEngineSessionHandler::resumeOnBecomingActive());
    EXPECT_EQ(platform::AudioSession::sharedInstance()->category(), platform::AudioSession::kCategoryAmbient);
    EXPECT_TRUE(platform::AudioSession::sharedInstance()->isActive());
}

TEST_F(AudioEngineSession, ACategoryThatCannotBeSetIsReported) {
    platform::AudioSession::sharedInstance()->setCategoryHook([](const std::string&) { return false; });
    post(kApplicationWillResignActiveNotification);
    handler->handleInterruption(Notification{
        kAudioSessionInterruptionNotification, nullptr, {{"type", Value(kAudioInterruptionEnded)}}});
    LogCapture log;
    post(kApplicationDidBecomeActiveNotification);
    EXPECT_TRUE(log.contains("Fail to set audio session."));
    EXPECT_FALSE(platform::AudioSession::sharedInstance()->isActive());
    // Becoming active again with nothing pending does nothing.
    LogCapture quiet;
    post(kApplicationDidBecomeActiveNotification);
    EXPECT_FALSE(quiet.contains("Fail to set audio session."));
}

TEST_F(AudioEngineSession, TheTablesStartEmptyWithALoadFactorOfOne) {
    AudioEngineTables& t = audioEngineTables();
    EXPECT_TRUE(t.audioIDsByFile.empty());
    EXPECT_TRUE(t.profiles.empty());
    EXPECT_TRUE(t.values.empty());
    EXPECT_FLOAT_EQ(t.audioIDsByFile.max_load_factor(), 1.0f);
    EXPECT_FLOAT_EQ(t.profiles.max_load_factor(), 1.0f);
    EXPECT_FLOAT_EQ(t.values.max_load_factor(), 1.0f);
}

}  // namespace
