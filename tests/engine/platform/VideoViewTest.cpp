// The video view stand-in: the widget's play events, the end of a movie, replacing the
// player, the scaling mode, and movies that cannot play.

#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include "core/base/NotificationCenter.h"
#include "core/files/PlatformPaths.h"
#include "platform/MPMoviePlayerController.h"
#include "platform/UIVideoViewWrapperIos.h"
#include "platform/UIView.h"
#include "support/TestEnv.h"
#include "ui/VideoPlayer.h"
#include "PlatformViewSupport.h"

namespace ge2d {
namespace {

// Plays movies through the wrapper and checks which event numbers reach the widget: 0 for playing,
// 1 for paused, 2 for stopped and 3 for completed. setURL makes the player, so it comes before any
// use of moviePlayer(), and a later setURL replaces that player and stops listening to it. The
// wrapper turns its current player's changes into onPlayEvent calls, which the widget stores in
// order. A movie's natural end arrives only when frames() moves the frame clock on, while a
// failure ends inside play() itself.
class RecordingVideoWidget : public ui::VideoPlayer {
public:
    void onPlayEvent(int event) override { events.push_back(event); }
    std::vector<int> events;
};

// The base fixture is set up first and torn down last, so the GL view exists for as long as the
// wrapper does. The retained reference keeps the wrapper alive across frames, and the widget,
// being a member, outlives it.
class VideoViewFixture : public test::PlatformViewTest {
protected:
    void SetUp() override {
        test::PlatformViewTest::SetUp();
        wrapper = UIVideoViewWrapperIos::create(&widget);
        wrapper->retain();
    }
    void TearDown() override {
        wrapper->release();
        test::PlatformViewTest::TearDown();
    }
    RecordingVideoWidget widget;
    UIVideoViewWrapperIos* wrapper = nullptr;
};

using VideoView = VideoViewFixture;

TEST_F(VideoView, PlayPauseResumeAndStopGiveTheirEventsAndAStopIsNoCompletion) {
    wrapper->setURL(1, "https://example.com/intro.mp4");
    // Ten seconds outlast the few frames run here; with the default length the movie would
    // complete by itself and add a 3.
    wrapper->moviePlayer()->setDuration(10.0);
    wrapper->play();
    frames(3);
    wrapper->pause();
    wrapper->resume();
    wrapper->resume();  // only a paused player resumes
    wrapper->stop();
    // These frames give a late completion the chance to show up after the stop. The expected list
    // has one entry each for play, pause, the first resume and stop.
    frames(2);
    EXPECT_EQ(widget.events, (std::vector<int>{0, 1, 0, 2}));
}

TEST_F(VideoView, TheEndOfTheMovieCompletesIt) {
    wrapper->setURL(1, "https://example.com/intro.mp4");
    wrapper->play();  // the default movie ends at the next frame
    EXPECT_EQ(widget.events, std::vector<int>{0});
    frames(1);
    EXPECT_EQ(widget.events, (std::vector<int>{0, 3}));

    // With a length: it plays on the frame clock until then.
    widget.events.clear();
    // The length must be longer than three frames and no longer than the eight run in total, so
    // the movie is caught first while playing and then after its end.
    wrapper->moviePlayer()->setDuration(0.1);
    wrapper->play();
    frames(3);
    EXPECT_EQ(widget.events, std::vector<int>{0});
    EXPECT_GT(wrapper->moviePlayer()->currentPlaybackTime(), 0.0);
    frames(5);
    EXPECT_EQ(widget.events, (std::vector<int>{0, 3}));
}

TEST_F(VideoView, SetURLReplacesThePlayerAndStopsObservingTheOldOne) {
    const std::string dir = test::scratchDir();
    // Only the file's presence matters for playing, so any content will do.
    std::ofstream(dir + "clip.mp4") << "not decoded";
    // The frame is set while there is no player yet; the wrapper keeps it, and the player's view
    // has it once play() has run.
    wrapper->setFrame(10, 20, 160, 90);
    wrapper->setURL(0, dir + "clip.mp4");
    MPMoviePlayerController* first = wrapper->moviePlayer();
    // Held so that the first player can still be examined and played after setURL has dropped it.
    first->retain();
    EXPECT_EQ(first->movieSourceType(), MPMovieSourceType::FILE);
    EXPECT_FALSE(first->allowsAirPlay());
    EXPECT_EQ(first->controlStyle(), MPMovieControlStyle::EMBEDDED);
    EXPECT_EQ(first->view()->superview(), view()->rootView());
    wrapper->play();
    EXPECT_TRUE(first->view()->frame().equals(Rect(10, 20, 160, 90)));

    wrapper->setURL(1, "http://example.com/live");
    EXPECT_NE(wrapper->moviePlayer(), first);
    EXPECT_EQ(wrapper->moviePlayer()->movieSourceType(), MPMovieSourceType::STREAMING);
    EXPECT_EQ(first->playbackState(), MPMoviePlaybackState::STOPPED);
    EXPECT_EQ(first->view()->superview(), nullptr);
    widget.events.clear();
    // The old player is started directly, without the wrapper. Its start and its end at the next
    // frame would both add events if the wrapper still observed it.
    first->play();
    frames(1);
    EXPECT_TRUE(widget.events.empty());  // the old player is heard no more
    first->release();
}

TEST_F(VideoView, KeepRatioSwitchesTheScalingMode) {
    wrapper->setKeepRatioEnabled(true);  // kept for the player to come
    wrapper->setURL(1, "https://example.com/a.mp4");
    EXPECT_EQ(wrapper->moviePlayer()->scalingMode(), MPMovieScalingMode::ASPECT_FIT);
    // With a player present the setter acts on it at once, without another setURL.
    wrapper->setKeepRatioEnabled(false);
    EXPECT_EQ(wrapper->moviePlayer()->scalingMode(), MPMovieScalingMode::FILL);
    EXPECT_FALSE(wrapper->isFullScreenEnabled());
    wrapper->setFullScreenEnabled(true);
    EXPECT_TRUE(wrapper->isFullScreenEnabled());
}

TEST_F(VideoView, AMovieThatCannotPlayEndsAtOnceWithItsReasonAndNoCompletion) {
    files::setResourceRoot(test::scratchDir());
    struct Case {
        int kind;
        const char* text;
        const char* reason;
    } cases[] = {{0, "missing.mp4", "no such file"}, {1, "rtsp://example.com/x", "unsupported scheme"}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.text);
        widget.events.clear();
        wrapper->setURL(k.kind, k.text);
        std::vector<std::string> reasons;
        // Taken after setURL, which makes a new player for each case. It serves only to compare
        // identities in the observer.
        const void* player = wrapper->moviePlayer();
        // The observer has to be in place before play(), because the failure is posted during that
        // call and not at a later frame.
        NotificationCenter::defaultCenter()->addObserver(
            this, kMPMoviePlayerPlaybackDidFinishNotification, [&](const Notification& n) {
                if (n.object != player) return;
                reasons.push_back(n.userInfo.at(kMPMoviePlayerErrorUserInfoKey).asString());
            });
        wrapper->play();
        // Removed within the iteration, since the handler refers to reasons and player, which end
        // with it.
        NotificationCenter::defaultCenter()->removeObserver(this);
        EXPECT_EQ(reasons, std::vector<std::string>{k.reason});
        // Not even the playing event 0 is sent, so the widget never believes that the movie began.
        EXPECT_TRUE(widget.events.empty());
    }
    files::setResourceRoot("");
}

}  // namespace
}  // namespace ge2d
