#pragma once
// The demo advert: a full-screen card in the engine that stands in for a rewarded video. It
// reads "Demo advert" (in the game's language, from its tables), counts 5 seconds down on the scene's clock
// (the virtual clock when headless) and has a close button in its top-right corner that works from the start.
// While it is up it takes every touch, as a video over the game would.
//
// It tells its owner once when the countdown ends and once when it goes (closed, or taken
// off the screen with its scene), saying whether the countdown had ended by then.

#include <functional>

#include "scene/Node.h"

namespace ge2d {
class Label;
}

namespace kolva {

class DemoAdCard : public ge2d::Node {
public:
    static constexpr double kSeconds = 5.0;
    // The close button: diameter and the margin to the visible corner, in points.
    static constexpr float kCloseDiameterPoints = 36.0f;
    static constexpr float kCloseMarginPoints = 16.0f;

    struct Listener {
        std::function<void()> completed;
        std::function<void(bool completed)> gone;
    };

    // Autoreleased; covers the director's visible area.
    static DemoAdCard* create(Listener listener);

    // Where the close button's centre is, in the parent's (the scene's) coordinates.
    ge2d::Vec2 closeButtonCentre() const { return _closeCentre; }
    bool isCompleted() const { return _completed; }
    // What the close button does; also for the host to end the card.
    void close();

    void update(float dt) override;
    void onEnter() override;
    void onExit() override;

private:
    DemoAdCard() = default;
    bool initWith(Listener listener);
    void build();
    void listenForTouches();
    void showRemaining();
    void finish();

    Listener _listener;
    ge2d::Label* _count = nullptr;
    ge2d::Label* _caption = nullptr;
    ge2d::Vec2 _closeCentre;
    float _closeRadius = 0.0f;
    double _elapsed = 0.0;
    bool _completed = false;
    bool _gone = false;
};

}  // namespace kolva
