// Layers taking input: touch, key and accelerometer switches, delivered through the
// director's dispatcher to a layer in a running scene.

#include <string>
#include <vector>

#include "NodeTestSupport.h"
#include "core/services/PlatformServices.h"
#include "scene/events/EventAcceleration.h"
#include "scene/events/EventDispatcher.h"
#include "scene/events/EventKeyboard.h"
#include "scene/events/EventTouch.h"
#include "scene/events/Touch.h"
#include "scene/Layer.h"
#include "scene/Scene.h"

namespace ge2d::test {
namespace {

// Drives a layer's input switches from end to end: a test flips a switch, sends an event through
// the director's dispatcher and reads which callbacks the layer noted. InputLayer records each
// callback as a short word, and FakeAccelerometer keeps what the layer tells the device. Before
// any event can arrive, the fixture has to register the fake, enable the dispatcher and make the
// scene the running one. Teardown goes the other way, with the director reset before the saved
// platform is put back.
class InputLayer : public Layer {
public:
    static InputLayer* create() {
        auto* layer = new InputLayer();
        layer->init();
        layer->autorelease();
        return layer;
    }
    bool onTouchBegan(Touch*, Event*) override {
        calls.push_back("one");
        return true;
    }
    void onTouchesBegan(const std::vector<Touch*>&, Event*) override { calls.push_back("all"); }
    void onKeyPressed(EventKeyboard::KeyCode, Event*) override { calls.push_back("key"); }
    void onAcceleration(Acceleration*, Event*) override { calls.push_back("accel"); }
    std::vector<std::string> calls;
};

// The device's side of the accelerometer switch, as the layer drives it.
struct FakeAccelerometer : services::Accelerometer {
    void setEnabled(bool on) override { enabled = on; }
    void setInterval(double seconds) override { interval = seconds; }
    bool enabled = false;
    // No test sends this value, so finding 0.5 unchanged proves that no interval reached the
    // device.
    double interval = 0.5;
};

class Layers : public NodeFixture {
protected:
    void SetUp() override {
        _saved = services::platform();
        // Works on a copy of the current services and replaces the accelerometer alone, so the
        // others stay as they were and _saved can be restored whole.
        services::PlatformServices withDevice = _saved;
        withDevice.accelerometer = &device;
        services::registerPlatform(withDevice);
        scene = Scene::create();
        layer = InputLayer::create();
        scene->addChild(layer);
        // Scene-graph listeners are ordered (and reached) through the running scene; the
        // dispatcher starts disabled until a GL view is set.
        Director::getInstance()->getEventDispatcher()->setEnabled(true);
        Director::getInstance()->runWithScene(scene);
        // Makes the switch to the scene at once, as no main loop runs here to do it.
        Director::getInstance()->setNextScene();
    }
    void TearDown() override {
        // The base teardown resets the director and empties the pool while the fake is still
        // registered, so an accelerometer call made by a departing layer still lands in device.
        NodeFixture::TearDown();
        services::registerPlatform(_saved);
    }

    // One touch going down, through the dispatcher; then its end, so the next starts afresh.
    std::vector<std::string> touchDown() {
        layer->calls.clear();
        Touch touch;
        touch.setTouchInfo(0, 10, 10);
        EventTouch event;
        event.setTouches({&touch});
        event.setEventCode(EventTouch::EventCode::BEGAN);
        Director::getInstance()->getEventDispatcher()->dispatchEvent(&event);
        event.setEventCode(EventTouch::EventCode::ENDED);
        Director::getInstance()->getEventDispatcher()->dispatchEvent(&event);
        // The ENDED event adds nothing to the list, since InputLayer records only the began
        // callbacks.
        return layer->calls;
    }

    FakeAccelerometer device;
    // Scene and layer are autoreleased; the fixture holds plain pointers and must not release
    // them.
    Scene* scene = nullptr;
    InputLayer* layer = nullptr;

private:
    services::PlatformServices _saved;
};

TEST_F(Layers, ANewLayerCoversTheWindowFromItsBottomLeftCorner) {
    EXPECT_EQ(layer->getContentSize(), Director::getInstance()->getWinSize());
    // Because the anchor is ignored for position, the middle anchor checked below does not shift
    // the layer away from the window's corner.
    EXPECT_TRUE(layer->isIgnoreAnchorPointForPosition());
    EXPECT_EQ(layer->getAnchorPoint(), Vec2(0.5f, 0.5f));
    EXPECT_EQ(layer->getDescription(), "<Layer | Tag = -1>");
}

TEST_F(Layers, TouchModeChoosesTheListenerKindAndEnablingTwiceRegistersOne) {
    EXPECT_EQ(layer->getTouchMode(), Layer::TouchMode::ALL_AT_ONCE);
    EXPECT_TRUE(touchDown().empty());

    layer->setTouchEnabled(true);
    // A second listener would make "all" appear twice in the next delivery.
    layer->setTouchEnabled(true);
    EXPECT_EQ(touchDown(), std::vector<std::string>{"all"});
    // Stops the test here on null, because the next line dereferences the listener.
    ASSERT_NE(layer->getTouchListener(), nullptr);
    EXPECT_EQ(layer->getTouchListener()->getType(), EventListener::Type::TOUCH_ALL_AT_ONCE);

    // While enabled, a mode change swaps the listener at once.
    layer->setTouchMode(Layer::TouchMode::ONE_BY_ONE);
    // Getting "one" alone also shows that the previous listener is gone; otherwise "all" would be
    // in the list too.
    EXPECT_EQ(touchDown(), std::vector<std::string>{"one"});
    EXPECT_EQ(layer->getTouchListener()->getType(), EventListener::Type::TOUCH_ONE_BY_ONE);

    // While disabled, it is only stored.
    layer->setTouchEnabled(false);
    EXPECT_EQ(layer->getTouchListener(), nullptr);
    layer->setTouchMode(Layer::TouchMode::ALL_AT_ONCE);
    EXPECT_EQ(layer->getTouchListener(), nullptr);
    EXPECT_TRUE(touchDown().empty());
    // Enabling builds the listener from the mode stored while the layer was disabled.
    layer->setTouchEnabled(true);
    EXPECT_EQ(touchDown(), std::vector<std::string>{"all"});
}

TEST_F(Layers, KeysAndAccelerometerFollowTheirSwitches) {
    EventKeyboard key(EventKeyboard::KeyCode::KEY_BACK, true);
    Acceleration sample;
    EventAcceleration accel(sample);
    // Sends the same two events on each call, the key first, so the expected order is fixed and
    // only the switches can change the result.
    auto deliver = [&] {
        layer->calls.clear();
        Director::getInstance()->getEventDispatcher()->dispatchEvent(&key);
        Director::getInstance()->getEventDispatcher()->dispatchEvent(&accel);
        return layer->calls;
    };
    EXPECT_TRUE(deliver().empty());

    layer->setKeyboardEnabled(true);
    layer->setAccelerometerEnabled(true);
    EXPECT_TRUE(device.enabled);
    EXPECT_EQ(deliver(), (std::vector<std::string>{"key", "accel"}));

    // The alias works the same switch as setKeyboardEnabled, as the empty delivery below shows.
    layer->setKeyboardEnabledAlias(false);
    layer->setAccelerometerEnabled(false);
    EXPECT_FALSE(device.enabled);
    EXPECT_TRUE(deliver().empty());
}

TEST_F(Layers, AccelerometerIntervalReachesTheDeviceOnlyWhileEnabledAndRunning) {
    InputLayer* idle = InputLayer::create();  // never entered
    idle->setAccelerometerEnabled(true);
    idle->setAccelerometerInterval(0.1);
    EXPECT_EQ(device.interval, 0.5);

    layer->setAccelerometerInterval(0.2);  // running, not enabled
    EXPECT_EQ(device.interval, 0.5);
    layer->setAccelerometerEnabled(true);
    layer->setAccelerometerInterval(0.25);
    EXPECT_EQ(device.interval, 0.25);
    // Both switches go off while the fake device is still registered.
    idle->setAccelerometerEnabled(false);
    layer->setAccelerometerEnabled(false);
}

}  // namespace
}  // namespace ge2d::test
