#pragma once
// The cross-promotion offer drawn with engine nodes, as the SDK's presenter on the desktop:
// the screen dimmed with black at 0.75, the picture in a black frame of 0.75 of the screen's
// width and height with a white border 5 points wide, and a round close button centred on
// the frame's top-right corner. A tap on the frame is the offer's tap (the SDK then opens the
// promoted page through the host's URL opener); the close button is its close. While up it
// takes every touch.
//
// The picture is decoded away from the engine thread (a picture of a few thousand pixels a
// side takes longer than several frames): the offer shows at once with its frame and close
// button, and the picture joins it when decoded. A picture decoded for an offer that has
// gone since is dropped.

#include <functional>
#include <memory>

#include "ads/ad/WQSDKADWqcpad.h"
#include "core/math/Geometry.h"

namespace ge2d {
class Node;
}

namespace kolva {

// Where the parts go on a screen (design units, origin bottom left).
struct CrossPromoLayout {
    ge2d::Rect frame;    // the black frame with its border
    ge2d::Rect picture;  // the picture, its shape kept, centred in the frame
    ge2d::Vec2 closeCentre;
    float closeDiameter = 0;
    float border = 0;

    static constexpr float kShare = 0.75f;
    static constexpr float kBorderPoints = 5.0f;
    static constexpr float kClosePoints = 24.0f;

    // For a picture of w x h on the visible rectangle `screen`.
    static CrossPromoLayout of(const ge2d::Rect& screen, float w, float h);
};

class CrossPromoPresenter : public WQCPADPresenter {
public:
    // The node the offer goes on; by default the director's running scene.
    using Stage = std::function<ge2d::Node*()>;
    // Runs a decoding job on some thread other than the engine's; by default the presenter's
    // own decoding thread.
    using Runner = std::function<void(std::function<void()> job)>;

    explicit CrossPromoPresenter(Stage stage = {}, Runner runner = {});
    ~CrossPromoPresenter() override;  // waits for a decoding under way

    void present(const WQCPADPicture& picture, std::function<void()> onTap,
                 std::function<void()> onClose) override;
    void dismiss() override;

    // The offer on screen, or null.
    ge2d::Node* view() const { return _view; }
    // The offer's picture is decoded and on screen.
    bool pictureShown() const { return _picture != nullptr; }
    const CrossPromoLayout& layout() const { return _layout; }

private:
    struct Decoded;
    class DecodeThread;

    ge2d::Node* stage() const;
    void decode(const WQCPADPicture& picture);
    void showPicture(const Decoded& decoded);

    Stage _stage;
    ge2d::Node* _view = nullptr;  // retained while on screen
    ge2d::Node* _picture = nullptr;
    CrossPromoLayout _layout;
    // Which offer a finished decoding belongs to; work for an older one is dropped.
    std::shared_ptr<uint64_t> _offer = std::make_shared<uint64_t>(0);
    Runner _runner;
    std::unique_ptr<DecodeThread> _thread;  // the default runner's
};

}  // namespace kolva
