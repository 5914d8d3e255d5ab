/*
 * Shows one cross-promotion offer over a scene and turns touches on it into a tap or a close call.
 * present() clears the old offer, works out the layout, puts up the frame and button, then hands a
 * copy of the PNG bytes to the runner. The decoded image comes back through the scheduler and
 * joins the view on the engine thread. A shared offer number ties the two halves together:
 * dismiss() raises it, so a late result no longer matches and is dropped.
 */
#include "game/app/adverts/CrossPromoView.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <new>
#include <thread>

#include "ads/core/WQPng.h"
#include "core/base/Log.h"
#include "core/base/Scheduler.h"
#include "core/util/ThreadName.h"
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

// Placed over the frame, under the border and the close button.
constexpr int kPictureZ = 1;
constexpr int kTopZ = 2;

// Returns null when the texture or the sprite cannot be made. The sprite holds its own reference
// to the texture, so the one from new is given up on both paths. With the anchor at the bottom
// left, the position is the rectangle's origin, and the scale stretches the texture's size to the
// rectangle's.
Sprite* pictureSprite(Image* image, const Rect& at) {
    auto* texture = new (std::nothrow) Texture2D();
    Sprite* sprite = texture && texture->initWithImage(image) ? Sprite::createWithTexture(texture) : nullptr;
    if (texture) texture->release();
    if (!sprite) return nullptr;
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

// Builds the whole offer except its picture, which is added later between the frame and the
// border. A part that cannot be created is left out and the rest still goes up.
Node* makeView(const CrossPromoLayout& layout, const Rect& screen, std::function<void()> onTap,
               std::function<void()> onClose) {
    Node* view = Node::create();
    if (!view) return nullptr;
    addIf(view, adart::rectangle(screen, Color3B::BLACK, kDimOpacity));
    addIf(view, adart::rectangle(layout.frame, Color3B::BLACK));
    const Rect& f = layout.frame;
    const float b = layout.border;
    // The border lies over the frame's edge, inside it.
    for (const Rect& strip :
         {Rect(f.origin.x, f.origin.y, f.size.width, b), Rect(f.origin.x, f.getMaxY() - b, f.size.width, b),
          Rect(f.origin.x, f.origin.y, b, f.size.height),
          Rect(f.getMaxX() - b, f.origin.y, b, f.size.height)}) {
        if (Node* border = adart::rectangle(strip, Color3B::WHITE)) view->addChildWithZOrder(border, kTopZ);
    }
    if (Sprite* close = adart::closeButton(layout.closeDiameter)) {
        close->setPosition(layout.closeCentre);
        view->addChildWithZOrder(close, kTopZ);
    }

    // Claims each touch wherever it starts and swallows it, so nothing underneath reacts while the
    // offer is up.
    auto* touches = EventListenerTouchOneByOne::create();
    touches->setSwallowTouches(true);
    touches->onTouchBegan = [](Touch*, Event*) { return true; };
    // A finger is wider than the drawn button.
    const float reach = layout.closeDiameter / 2 + 8 * adart::kPoint;
    // Where the finger lifts decides the outcome, not where it went down. The view is captured as
    // a plain pointer because the listener is tied to that node; retaining it here would make a
    // cycle.
    touches->onTouchEnded = [view, layout, reach, onTap, onClose](Touch* touch, Event*) {
        const Vec2 at = touch->getLocation();
        // The SDK may dismiss the view from inside the call.
        view->retain();
        // Tested before the frame, since the button is centred on the frame's corner and partly
        // covers it: the other order would take a press there for a tap on the offer. A touch
        // outside both does nothing.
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

// On a 1000 x 800 screen at the origin the frame is 750 x 600 at (125, 100) and the close button's
// centre is (875, 700). If the scaled picture is 1000 x 500, fit is min(0.75, 1.2) = 0.75, so it
// is drawn 750 x 375, centred on (500, 400).
CrossPromoLayout CrossPromoLayout::of(const Rect& screen, float w, float h) {
    CrossPromoLayout l;
    const float W = screen.size.width, H = screen.size.height;
    l.frame = Rect(screen.origin.x + (W - kShare * W) / 2, screen.origin.y + (H - kShare * H) / 2, kShare * W,
                   kShare * H);
    // Shrunk to the screen first, then fitted into the frame with its shape kept.
    double sw = 0, sh = 0;
    wqScaleImageSize(w, h, W, H, &sw, &sh);
    // If either side is not positive the division is skipped and the picture keeps its default
    // rectangle.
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

// A picture's bytes on their way to an image (plain memory: whichever thread lets it go
// last frees it).
struct CrossPromoPresenter::Decoded {
    std::string png;
    size_t bytes = 0;
    Image* image = nullptr;
    bool ok = false;
    ~Decoded() {
        if (image) image->release();
    }
};

// One thread that runs decoding jobs in turn; going away, it finishes the job under way and
// drops the rest.
class CrossPromoPresenter::DecodeThread {
public:
    DecodeThread() : _thread([this] { loop(); }) {}
    // The flag is set under the lock so that the loop cannot miss it between testing its condition
    // and going to sleep. The join then waits for a job already running, which may still use what
    // it captured.
    ~DecodeThread() {
        {
            std::lock_guard<std::mutex> lock(_mutex);
            _stop = true;
            _jobs.clear();
        }
        _wake.notify_one();
        _thread.join();
    }
    void run(std::function<void()> job) {
        {
            std::lock_guard<std::mutex> lock(_mutex);
            _jobs.push_back(std::move(job));
        }
        _wake.notify_one();
    }

private:
    void loop() {
        ge2d::nameThisThread("kolva-promo");
        std::unique_lock<std::mutex> lock(_mutex);
        while (true) {
            _wake.wait(lock, [this] { return _stop || !_jobs.empty(); });
            // Checked before the queue is touched: after a stop the jobs have been cleared and
            // front() would have nothing to return.
            if (_stop) return;
            std::function<void()> job = std::move(_jobs.front());
            _jobs.pop_front();
            // The job runs unlocked, so run() can queue more work without waiting for a whole
            // decoding.
            lock.unlock();
            job();
            // Frees what the job captured while the lock is still open, rather than holding up
            // run() with it.
            job = nullptr;
            lock.lock();
        }
    }

    std::mutex _mutex;
    std::condition_variable _wake;
    std::deque<std::function<void()>> _jobs;
    bool _stop = false;
    // Declared last so that the mutex, condition, queue and flag exist before the thread starts
    // using them.
    std::thread _thread;
};

CrossPromoPresenter::CrossPromoPresenter(Stage stage, Runner runner)
    : _stage(std::move(stage)), _runner(std::move(runner)) {
    if (!_runner) {
        _thread = std::make_unique<DecodeThread>();
        _runner = [thread = _thread.get()](std::function<void()> job) { thread->run(std::move(job)); };
    }
}

// A job that ends during the join may still queue its engine function. That function finds the
// offer counter gone with the presenter and returns without touching it.
CrossPromoPresenter::~CrossPromoPresenter() {
    dismiss();
    _thread.reset();  // before the runner that points at it
}

// The bytes are copied, so the caller's picture need not outlive this call. The scheduler is
// looked up here, leaving the job no need to reach for the director from another thread.
void CrossPromoPresenter::decode(const WQCPADPicture& picture) {
    Scheduler* scheduler = Director::getInstance()->getScheduler();
    auto decoded = std::make_shared<Decoded>();
    decoded->png = picture.png;
    decoded->bytes = picture.png.size();
    decoded->image = new (std::nothrow) Image();
    if (!decoded->image) return;
    // The number is captured by value and the counter weakly. The first present() raises the
    // counter from 0 to 1 and its job remembers 1; the next raises it to 2, so a late result
    // compares 1 with 2 and is dropped.
    std::weak_ptr<uint64_t> offer = _offer;
    _runner([this, scheduler, offer, at = *_offer, decoded = std::move(decoded)]() mutable {
        decoded->ok =
            decoded->image->initWithImageData(reinterpret_cast<const unsigned char*>(decoded->png.data()),
                                              static_cast<ssize_t>(decoded->png.size()));
        decoded->png.clear();
        // Handed over whole: the image goes on the engine thread, with the offer it belongs to.
        scheduler->performFunctionInEngineThread([this, offer, at, decoded = std::move(decoded)] {
            const std::shared_ptr<uint64_t> current = offer.lock();
            if (current && *current == at) showPicture(*decoded);
        });
    });
}

// Must run on the engine thread, as it makes a texture and changes the scene. When the picture
// cannot be drawn the offer stays up with its frame and close button, so the player can still
// leave it.
void CrossPromoPresenter::showPicture(const Decoded& decoded) {
    if (!_view) return;
    Sprite* sprite = decoded.ok ? pictureSprite(decoded.image, _layout.picture) : nullptr;
    if (!sprite) {
        logMessage("ADS: the cross-promotion picture (%zu bytes) cannot be drawn", decoded.bytes);
        return;
    }
    _view->addChildWithZOrder(sprite, kPictureZ);
    _picture = sprite;
}

Node* CrossPromoPresenter::stage() const {
    if (_stage) return _stage();
    return Director::hasInstance() ? Director::getInstance()->getRunningScene() : nullptr;
}

// dismiss() has to come first: it removes the old view and raises the offer number that decode()
// reads at the end. The view is stored before decoding starts, as showPicture() needs it.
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
    Node* view = makeView(_layout, screen, std::move(onTap), std::move(onClose));
    if (!view) return;
    parent->addChildWithZOrder(view, kViewZOrder);
    // A second reference besides the parent's, so _view stays valid even if the scene drops its
    // children first.
    view->retain();
    _view = view;
    decode(picture);
}

// Takes the offer down without calling onClose, and may be called with nothing on screen. _view is
// cleared before the node is removed, so anything that looks during the removal sees no offer.
void CrossPromoPresenter::dismiss() {
    ++*_offer;  // a decoding under way belongs to no offer now
    _picture = nullptr;
    if (!_view) return;
    Node* view = _view;
    _view = nullptr;
    view->removeFromParent();
    view->release();
}

}  // namespace kolva
