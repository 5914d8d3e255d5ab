#pragma once
// What the platform's video view needs of an engine video widget: somewhere to send play
// events. The engine has no video widget of its own.

namespace ge2d::ui {

class VideoPlayer {
public:
    enum EventType { PLAYING = 0, PAUSED = 1, STOPPED = 2, COMPLETED = 3 };
    virtual ~VideoPlayer() = default;
    virtual void onPlayEvent(int event) = 0;
};

}  // namespace ge2d::ui
