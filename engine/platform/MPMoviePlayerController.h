#pragma once
// MPMoviePlayerController: a movie player that decodes nothing. It has the player's states,
// a position that runs on the frame clock while playing and a duration a test can set (0 by
// default: a movie ends at the first frame after play). Reaching the end posts the
// did-finish notice (reason "ended") while the state is still playing, then stops without
// a state notice. A missing file, or a scheme other than file, http or https, ends a play
// at once with the reason "error" and the cause in userInfo "error". Its view is a black
// rectangle over the GL view.

#include <string>

#include "core/base/Ref.h"

namespace ge2d {

class UIView;

enum class MPMoviePlaybackState { STOPPED, PLAYING, PAUSED, INTERRUPTED, SEEKING_FORWARD, SEEKING_BACKWARD };
enum class MPMovieSourceType { UNKNOWN, FILE, STREAMING };
enum class MPMovieScalingMode { NONE, ASPECT_FIT, ASPECT_FILL, FILL };
enum class MPMovieControlStyle { NONE, EMBEDDED, FULLSCREEN, DEFAULT };
enum class MPMovieFinishReason { PLAYBACK_ENDED = 0, PLAYBACK_ERROR = 1, USER_EXITED = 2 };

// Notices (object: the player).
constexpr const char* kMPMoviePlayerPlaybackDidFinishNotification =
    "MPMoviePlayerPlaybackDidFinishNotification";
constexpr const char* kMPMoviePlayerPlaybackStateDidChangeNotification =
    "MPMoviePlayerPlaybackStateDidChangeNotification";
// userInfo keys of the did-finish notice.
constexpr const char* kMPMoviePlayerPlaybackDidFinishReasonUserInfoKey =
    "MPMoviePlayerPlaybackDidFinishReasonUserInfoKey";
constexpr const char* kMPMoviePlayerErrorUserInfoKey = "error";

class MPMoviePlayerController : public Ref {
public:
    // Autoreleased.
    static MPMoviePlayerController* create(const std::string& contentURL);
    ~MPMoviePlayerController() override;

    const std::string& contentURL() const { return _contentURL; }
    MPMovieSourceType movieSourceType() const { return _sourceType; }
    void setMovieSourceType(MPMovieSourceType type) { _sourceType = type; }
    bool allowsAirPlay() const { return _allowsAirPlay; }
    void setAllowsAirPlay(bool on) { _allowsAirPlay = on; }
    MPMovieControlStyle controlStyle() const { return _controlStyle; }
    void setControlStyle(MPMovieControlStyle style) { _controlStyle = style; }
    MPMovieScalingMode scalingMode() const { return _scalingMode; }
    void setScalingMode(MPMovieScalingMode mode) { _scalingMode = mode; }
    bool isFullscreen() const { return _fullscreen; }
    void setFullscreen(bool on, bool animated);

    UIView* view() const { return _view; }
    UIView* backgroundView() const { return _backgroundView; }

    void play();
    void pause();
    void stop();
    MPMoviePlaybackState playbackState() const { return _state; }
    double currentPlaybackTime() const { return _position; }
    void setCurrentPlaybackTime(double seconds);
    double duration() const { return _duration; }
    void setDuration(double seconds) { _duration = seconds; }

    // One frame of the frame clock while playing.
    void advance(float dt);

private:
    MPMoviePlayerController() = default;
    void setState(MPMoviePlaybackState state);
    void finish(MPMovieFinishReason reason, const std::string& error);
    bool canPlay(std::string* why) const;
    void schedule(bool on);

    std::string _contentURL;
    MPMovieSourceType _sourceType = MPMovieSourceType::UNKNOWN;
    MPMovieControlStyle _controlStyle = MPMovieControlStyle::DEFAULT;
    MPMovieScalingMode _scalingMode = MPMovieScalingMode::ASPECT_FIT;
    MPMoviePlaybackState _state = MPMoviePlaybackState::STOPPED;
    bool _allowsAirPlay = true;
    bool _fullscreen = false;
    bool _scheduled = false;
    double _position = 0.0;
    double _duration = 0.0;
    UIView* _view = nullptr;
    UIView* _backgroundView = nullptr;
};

}  // namespace ge2d
