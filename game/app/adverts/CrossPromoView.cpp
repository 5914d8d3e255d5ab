#include "game/app/adverts/CrossPromoView.h"

#include <algorithm>
#include <new>

#include "ads/core/WQPng.h"
#include "core/base/Log.h"
#include "director/Director.h"
#include "game/app/adverts/AdArt.h"
#include "renderer/Texture2D.h"
#include "renderer/image/Image.h"
#include "scene/Node.h"
#include "scene/Scene.h"
#include "scene/events/EventDispatcher.h"
#include "scene/events/EventListenerTouch.h"
#include "scene/events/Touch.h"

namespace kolva {

using namespace ge2d;

namespace {

// Above anything a screen puts up.
constexpr int kViewZOrder = 100001;
constexpr uint8_t kDimOpacity = 191;  // black at 0.75

Sprite* pictureSprite(const WQCPADPicture& picture, const Rect& at) {
    auto* image = new (std::nothrow) Image();
    if (!image) return nullptr;
    Sprite* sprite = nullptr;
    if (image->initWithImageData(reinterpret_cast<const unsigned char*>(picture.png.data()),
                                 static_cast<ssize_t>(picture.png.size()))) {
        auto* texture = new (std::nothrow) Texture2D();
        if (texture && texture->initWithImage(image)) sprite = Sprite::createWithTexture(texture);
        if (texture) texture->release();
    }
    image->release();
    if (!sprite) {
        logMessage("ADS: the cross-promotion picture (%zu bytes) cannot be drawn", picture.png.size());
        return nullptr;
    }
    const Size size = sprite->getContentSize();
    sprite->setAnchorPoint(Vec2::ZERO);
    sprite->setPosition(at.origin);
    if (size.width > 0 && size.height > 0) {
        sprite->setScaleX(at.size.width / size.width);
        sprite->setScaleY(at.size.height / size.height);
    }
    return sprite;
}

void addIf(Node* parent, Node* child) {
    if (child) parent->addChild(child);
}

Node* makeView(const CrossPromoLayout& layout, const Rect& screen, const WQCPADPicture& picture,
               std::function<void()> onTap, std::function<void()> onClose) {
    Node* view = Node::create();
    if (!view) return nullptr;
    addIf(view, adart::rectangle(screen, Color3B::BLACK, kDimOpacity));
    addIf(view, adart::rectangle(layout.frame, Color3B::BLACK));
    addIf(view, pictureSprite(picture, layout.picture));
    const Rect& f = layout.frame;
    const float b = layout.border;
    // The border lies over the frame's edge, inside it.
    for (const Rect& strip :
         {Rect(f.origin.x, f.origin.y, f.size.width, b), Rect(f.origin.x, f.getMaxY() - b, f.size.width, b),
          Rect(f.origin.x, f.origin.y, b, f.size.height),
          Rect(f.getMaxX() - b, f.origin.y, b, f.size.height)})
        addIf(view, adart::rectangle(strip, Color3B::WHITE));
    if (Sprite* close = adart::closeButton(layout.closeDiameter)) {
        close->setPosition(layout.closeCentre);
        view->addChild(close);
    }

    auto* touches = EventListenerTouchOneByOne::create();
    touches->setSwallowTouches(true);
    touches->onTouchBegan = [](Touch*, Event*) { return true; };
    // A finger is wider than the drawn button.
    const float reach = layout.closeDiameter / 2 + 8 * adart::kPoint;
    touches->onTouchEnded = [view, layout, reach, onTap, onClose](Touch* touch, Event*) {
        const Vec2 at = touch->getLocation();
        // The SDK may dismiss the view from inside the call.
        view->retain();
        if (at.distance(layout.closeCentre) <= reach) {
            if (onClose) onClose();
        } else if (layout.frame.containsPoint(at)) {
            if (onTap) onTap();
        }
        view->release();
    };
    view->getEventDispatcher()->addListenerWithSceneGraphPriority(touches, view);
    return view;
}

}  // namespace

CrossPromoLayout CrossPromoLayout::of(const Rect& screen, float w, float h) {
    CrossPromoLayout l;
    const float W = screen.size.width, H = screen.size.height;
    l.frame = Rect(screen.origin.x + (W - kShare * W) / 2, screen.origin.y + (H - kShare * H) / 2, kShare * W,
                   kShare * H);
    // Shrunk to the screen first, then fitted into the frame with its shape kept.
    double sw = 0, sh = 0;
    wqScaleImageSize(w, h, W, H, &sw, &sh);
    if (sw > 0 && sh > 0) {
        const double fit = std::min(l.frame.size.width / sw, l.frame.size.height / sh);
        const float pw = float(sw * fit), ph = float(sh * fit);
        l.picture = Rect(l.frame.getMidX() - pw / 2, l.frame.getMidY() - ph / 2, pw, ph);
    }
    l.closeCentre = Vec2(l.frame.getMaxX(), l.frame.getMaxY());
    l.closeDiameter = kClosePoints * adart::kPoint;
    l.border = kBorderPoints * adart::kPoint;
    return l;
}

CrossPromoPresenter::CrossPromoPresenter(Stage stage) : _stage(std::move(stage)) {}

CrossPromoPresenter::~CrossPromoPresenter() {
    dismiss();
}

Node* CrossPromoPresenter::stage() const {
    if (_stage) return _stage();
    return Director::hasInstance() ? Director::getInstance()->getRunningScene() : nullptr;
}

void CrossPromoPresenter::present(const WQCPADPicture& picture, std::function<void()> onTap,
                                  std::function<void()> onClose) {
    dismiss();
    Node* parent = stage();
    if (!parent) {
        // Nothing to show on: as if the player closed it, so the SDK does not wait for ever.
        logMessage("ADS: no scene to show the cross-promotion offer on");
        if (onClose) onClose();
        return;
    }
    Director* director = Director::getInstance();
    const Rect screen(director->getVisibleOrigin(), director->getVisibleSize());
    _layout = CrossPromoLayout::of(screen, float(picture.width), float(picture.height));
    Node* view = makeView(_layout, screen, picture, std::move(onTap), std::move(onClose));
    if (!view) return;
    parent->addChildWithZOrder(view, kViewZOrder);
    view->retain();
    _view = view;
}

void CrossPromoPresenter::dismiss() {
    if (!_view) return;
    Node* view = _view;
    _view = nullptr;
    view->removeFromParent();
    view->release();
}

}  // namespace kolva
