#pragma once
// Layers. Layer: a window-sized node that takes touches (one by one or all at once), keys and
// accelerometer samples, each through a listener bound to the layer so its priority follows
// the layer's place in the tree. LayerColor: a solid-colour rectangle. LayerGradient: that
// rectangle as a two-colour linear gradient along a direction.
//
// Index: Layer (input switches, callbacks); LayerColor (creation, colour, drawing);
// LayerGradient.

#include <vector>

#include "scene/events/EventKeyboard.h"
#include "renderer/CustomCommand.h"
#include "scene/Node.h"
#include "scene/TextureProtocol.h"

namespace ge2d {

class Acceleration;
class Event;
class EventListener;
class EventListenerAcceleration;
class EventListenerKeyboard;
class Touch;

class Layer : public Node {
public:
    // A layer's own numbering; not the listener kinds (where one by one is 1, all at once 2).
    enum class TouchMode : int { ALL_AT_ONCE = 0, ONE_BY_ONE = 1 };

    static Layer* create();

    bool init() override;
    std::string getDescription() const override;

    // Nothing when unchanged. Enabling registers one listener of the kind touchMode asks for.
    void setTouchEnabled(bool enabled);
    bool isTouchEnabled() const { return _touchEnabled; }
    // While touches are enabled a change re-registers the listener; otherwise only stored.
    virtual void setTouchMode(TouchMode mode);
    virtual TouchMode getTouchMode() const { return _touchMode; }
    virtual void setSwallowsTouches(bool swallowsTouches);
    virtual bool isSwallowsTouches() const { return _swallowsTouches; }

    virtual bool isAccelerometerEnabled() const { return _accelerometerEnabled; }
    // Also switches the device's delivery of samples.
    virtual void setAccelerometerEnabled(bool enabled);
    // Passed to the device only while enabled and running.
    virtual void setAccelerometerInterval(double seconds);
    virtual bool isKeyboardEnabled() const { return _keyboardEnabled; }
    virtual void setKeyboardEnabled(bool enabled);
    virtual bool isKeyboardEnabledAlias() const { return _keyboardEnabled; }
    virtual void setKeyboardEnabledAlias(bool enabled) { setKeyboardEnabled(enabled); }

    // Callbacks of the listeners; the layer claims every one-by-one touch it is offered.
    virtual bool onTouchBegan(Touch* touch, Event* event);
    virtual void onTouchMoved(Touch* touch, Event* event) {}
    virtual void onTouchEnded(Touch* touch, Event* event) {}
    virtual void onTouchCancelled(Touch* touch, Event* event) {}
    virtual void onTouchesBegan(const std::vector<Touch*>& touches, Event* event) {}
    virtual void onTouchesMoved(const std::vector<Touch*>& touches, Event* event) {}
    virtual void onTouchesEnded(const std::vector<Touch*>& touches, Event* event) {}
    virtual void onTouchesCancelled(const std::vector<Touch*>& touches, Event* event) {}
    virtual void onAcceleration(Acceleration* acceleration, Event* event) {}
    virtual void onKeyPressed(EventKeyboard::KeyCode keyCode, Event* event) {}
    virtual void onKeyReleased(EventKeyboard::KeyCode keyCode, Event* event) {}

    // Older entry points kept for subclasses written against them; nothing calls them.
    virtual bool legacyTouchBegan(Touch* touch, Event* event) { return false; }
    virtual void legacyTouchMoved(Touch* touch, Event* event) {}
    virtual void legacyTouchEnded(Touch* touch, Event* event) {}
    virtual void legacyTouchCancelled(Touch* touch, Event* event) {}
    virtual void legacyTouchesBegan(const std::vector<Touch*>& touches, Event* event) {}
    virtual void legacyTouchesMoved(const std::vector<Touch*>& touches, Event* event) {}
    virtual void legacyTouchesEnded(const std::vector<Touch*>& touches, Event* event) {}
    virtual void legacyTouchesCancelled(const std::vector<Touch*>& touches, Event* event) {}
    virtual void legacyAcceleration(Acceleration* acceleration) {}
    virtual void legacyRegisterTouch() {}
    virtual void legacyKeyPressed(EventKeyboard::KeyCode keyCode) {}
    virtual void legacyKeyReleased(EventKeyboard::KeyCode keyCode) {}
    virtual void legacyKeyBack() {}
    virtual void legacyKeyMenu() {}

    // The registered listeners (null while their switch is off).
    EventListener* getTouchListener() const { return _touchListener; }
    EventListenerKeyboard* getKeyboardListener() const { return _keyboardListener; }
    EventListenerAcceleration* getAccelerationListener() const { return _accelerationListener; }

protected:
    Layer();

    bool _touchEnabled = false;
    bool _accelerometerEnabled = false;
    bool _keyboardEnabled = false;
    EventListener* _touchListener = nullptr;
    EventListenerKeyboard* _keyboardListener = nullptr;
    EventListenerAcceleration* _accelerationListener = nullptr;
    TouchMode _touchMode = TouchMode::ALL_AT_ONCE;
    bool _swallowsTouches = true;
};

class LayerColor : public Layer, public BlendProtocol {
public:
    // Transparent black over the window.
    static LayerColor* create();
    static LayerColor* createWithColor(const Color4B& color);
    static LayerColor* createWithColorAndSize(const Color4B& color, float width, float height);

    bool init() override;
    virtual bool initWithColor(const Color4B& color);
    virtual bool initWithColorAndSize(const Color4B& color, float width, float height);
    std::string getDescription() const override;

    const BlendFunc& getBlendFunc() const override { return _blendFunc; }
    void setBlendFunc(const BlendFunc& blendFunc) override { _blendFunc = blendFunc; }

    // Also moves the far corners of the rectangle, even when the size is unchanged.
    void setContentSize(const Size& size) override;
    void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override;

    // Corner colours, components 0..1: bottom-left, bottom-right, top-left, top-right.
    const Color4F* getSquareColors() const { return _squareColors; }

protected:
    LayerColor();

    void updateColor() override;
    // Run by the renderer: the corners are already in view space, the program applies only
    // the projection.
    void onDraw(const Mat4& transform, uint32_t flags);

    BlendFunc _blendFunc = BlendFunc::ALPHA_PREMULTIPLIED;
    Vec2 _squareVertices[4];
    Color4F _squareColors[4];
    CustomCommand _customCommand;
    Vec3 _noMVPVertices[4];
    // What the queued command draws with.
    Mat4 _drawTransform;
    uint32_t _drawFlags = 0;
    Renderer* _drawRenderer = nullptr;
};

class LayerGradient : public LayerColor {
public:
    // Black to black, downwards.
    static LayerGradient* create();
    static LayerGradient* createWithColors(const Color4B& start, const Color4B& end);
    static LayerGradient* createWithColors(const Color4B& start, const Color4B& end, const Vec2& along);

    bool init() override;
    // The start colour is the node's own colour; the layer covers the window.
    virtual bool initWithColors(const Color4B& start, const Color4B& end, const Vec2& along);
    std::string getDescription() const override;

    void setStartColor(const Color3B& color) { setColor(color); }
    const Color3B& getStartColor() const { return _realColor; }
    void setEndColor(const Color3B& color);
    const Color3B& getEndColor() const { return _endColor; }
    void setStartOpacity(uint8_t opacity);
    uint8_t getStartOpacity() const { return _startOpacity; }
    void setEndOpacity(uint8_t opacity);
    uint8_t getEndOpacity() const { return _endOpacity; }
    void setVector(const Vec2& along);
    const Vec2& getVector() const { return _alongVector; }
    // On, the full colour range is reached at the corners whatever the direction.
    void setCompressedInterpolation(bool compress);
    bool isCompressedInterpolation() const { return _compressedInterpolation; }

protected:
    LayerGradient() = default;

    void updateColor() override;

    Color3B _endColor = Color3B::BLACK;
    uint8_t _startOpacity = 255;
    uint8_t _endOpacity = 255;
    Vec2 _alongVector = Vec2(0.0f, -1.0f);
    bool _compressedInterpolation = true;
};

}  // namespace ge2d
