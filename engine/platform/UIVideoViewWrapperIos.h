#pragma once
// UIVideoViewWrapperIos: the platform half of a video widget. It owns one movie player,
// puts the player's view on the GL view and turns the player's notices into the widget's
// play events: 0 playing, 1 paused, 2 stopped, 3 completed (not after a stop).

#include <string>

#include "core/base/Ref.h"

namespace ge2d {

namespace ui {
class VideoPlayer;
}
class MPMoviePlayerController;
struct Notification;

class UIVideoViewWrapperIos : public Ref {
public:
    // init: no player yet; the widget is not retained. Autoreleased.
    static UIVideoViewWrapperIos* create(ui::VideoPlayer* widget);
    ~UIVideoViewWrapperIos() override;

    // Source kind 1 streams the URL text; any other kind plays the file at the path text.
    // The player before is stopped, no longer observed and dropped.
    void setURL(int sourceKind, const std::string& text);
    void setFrame(int left, int top, int width, int height);
    void play();
    void pause();
    void resume();
    void stop();
    void seekTo(float seconds);
    void setVisible(bool visible);
    void setFullScreenEnabled(bool enabled);
    bool isFullScreenEnabled() const;
    // Aspect fit when set, else fill.
    void setKeepRatioEnabled(bool enabled);

    MPMoviePlayerController* moviePlayer() const { return _moviePlayer; }

private:
    UIVideoViewWrapperIos() = default;
    void removePlayer();
    void videoFinished(const Notification& notification);
    void playStateChange();

    ui::VideoPlayer* _videoPlayer = nullptr;
    MPMoviePlayerController* _moviePlayer = nullptr;
    int _left = 0, _top = 0, _width = 0, _height = 0;
    bool _keepRatioEnabled = false;
};

}  // namespace ge2d
