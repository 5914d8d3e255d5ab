// Index: Layer (creation, touches, keys, accelerometer); LayerColor (creation, colour,
// drawing); LayerGradient (creation, colours, the gradient's corners).

#include "scene/Layer.h"

#include <cmath>
#include <new>
#include <string>

#include "core/services/PlatformServices.h"
#include "renderer/GLProgram.h"
#include "renderer/GLProgramCache.h"
#include "renderer/GLProgramState.h"
#include "renderer/GLStateCache.h"
#include "renderer/Renderer.h"
#include "scene/SceneServices.h"
#include "scene/events/EventDispatcher.h"
#include "scene/events/EventListenerAcceleration.h"
#include "scene/events/EventListenerKeyboard.h"
#include "scene/events/EventListenerTouch.h"

namespace ge2d {

namespace {

// The window in points; empty without a host.
Size windowSize() {
    const SceneHost* host = sceneServices().host;
    return host ? host->getWinSize() : Size::ZERO;
}

// Finishes the create methods: the caller passes the result of init as ok, already false if
// allocation failed. An object whose init failed is deleted, and deleting null does nothing.
template <class T>
T* createAutoreleased(T* object, bool ok) {
    if (object && ok) {
        object->autorelease();
        return object;
    }
    delete object;
    return nullptr;
}

}  // namespace

// --- Layer ----------------------------------------------------------------------------------------

Layer::Layer() {
    _ignoreAnchorPointForPosition = true;
    Node::setAnchorPoint(Vec2(0.5f, 0.5f));
}

Layer* Layer::create() {
    auto* layer = new (std::nothrow) Layer();
    return createAutoreleased(layer, layer && layer->init());
}

bool Layer::init() {
    setContentSize(windowSize());
    return true;
}

std::string Layer::getDescription() const {
    return "<Layer | Tag = " + std::to_string(_tag) + ">";
}

void Layer::setTouchEnabled(bool enabled) {
    // The early return means a repeated call does not add a second listener. It also means that
    // rebuilding the listener takes a real change of the flag, off and then on, as setTouchMode
    // does.
    if (_touchEnabled == enabled) return;
    _touchEnabled = enabled;
    if (!enabled) {
        if (_touchListener && _eventDispatcher) _eventDispatcher->removeListener(_touchListener);
        // The layer keeps a bare pointer without retaining the listener, so it is cleared as soon
        // as the listener has been removed.
        _touchListener = nullptr;
        return;
    }
    if (_touchListener) return;
    if (_touchMode == TouchMode::ONE_BY_ONE) {
        auto* listener = EventListenerTouchOneByOne::create();
        // Swallowing is applied in this mode only; the all-at-once listener below does not use the
        // setting.
        listener->setSwallowTouches(_swallowsTouches);
        listener->onTouchBegan = [this](Touch* t, Event* e) { return onTouchBegan(t, e); };
        listener->onTouchMoved = [this](Touch* t, Event* e) { onTouchMoved(t, e); };
        listener->onTouchEnded = [this](Touch* t, Event* e) { onTouchEnded(t, e); };
        listener->onTouchCancelled = [this](Touch* t, Event* e) { onTouchCancelled(t, e); };
        _touchListener = listener;
    } else {
        auto* listener = EventListenerTouchAllAtOnce::create();
        listener->onTouchesBegan = [this](const std::vector<Touch*>& t, Event* e) { onTouchesBegan(t, e); };
        listener->onTouchesMoved = [this](const std::vector<Touch*>& t, Event* e) { onTouchesMoved(t, e); };
        listener->onTouchesEnded = [this](const std::vector<Touch*>& t, Event* e) { onTouchesEnded(t, e); };
        listener->onTouchesCancelled = [this](const std::vector<Touch*>& t, Event* e) {
            onTouchesCancelled(t, e);
        };
        _touchListener = listener;
    }
    if (_eventDispatcher) _eventDispatcher->addListenerWithSceneGraphPriority(_touchListener, this);
}

// The kind of listener is fixed when it is created, so a change while touches are enabled switches
// them off and on to build the other kind. While they are disabled the mode is just stored for the
// next enabling.
void Layer::setTouchMode(TouchMode mode) {
    if (_touchMode == mode) return;
    _touchMode = mode;
    if (!_touchEnabled) return;
    setTouchEnabled(false);
    setTouchEnabled(true);
}

void Layer::setSwallowsTouches(bool swallowsTouches) {
    if (_swallowsTouches == swallowsTouches) return;
    _swallowsTouches = swallowsTouches;
    // The listener gets the flag at creation, so an enabled one is rebuilt; otherwise the stored
    // value is picked up by the next setTouchEnabled(true).
    if (!_touchEnabled) return;
    setTouchEnabled(false);
    setTouchEnabled(true);
}

bool Layer::onTouchBegan(Touch*, Event*) {
    // The default accepts the touch; the one-by-one listener passes this answer on as its own
    // result.
    return true;
}

void Layer::setKeyboardEnabled(bool enabled) {
    if (_keyboardEnabled == enabled) return;
    _keyboardEnabled = enabled;
    // Any old listener is dropped before the enabled check, so switching off ends here and
    // switching on starts with none.
    if (_keyboardListener && _eventDispatcher) _eventDispatcher->removeListener(_keyboardListener);
    _keyboardListener = nullptr;
    if (!enabled) return;
    auto* listener = EventListenerKeyboard::create();
    listener->onKeyPressed = [this](EventKeyboard::KeyCode code, Event* e) { onKeyPressed(code, e); };
    listener->onKeyReleased = [this](EventKeyboard::KeyCode code, Event* e) { onKeyReleased(code, e); };
    _keyboardListener = listener;
    if (_eventDispatcher) _eventDispatcher->addListenerWithSceneGraphPriority(listener, this);
}

void Layer::setAccelerometerEnabled(bool enabled) {
    if (_accelerometerEnabled == enabled) return;
    _accelerometerEnabled = enabled;
    // A platform may have no accelerometer service. The flag and the listener are still set then,
    // and only the device call is left out.
    if (services::Accelerometer* device = services::platform().accelerometer) device->setEnabled(enabled);
    if (_accelerationListener && _eventDispatcher) _eventDispatcher->removeListener(_accelerationListener);
    _accelerationListener = nullptr;
    if (!enabled) return;
    _accelerationListener = EventListenerAcceleration::create(
        [this](Acceleration* sample, Event* e) { onAcceleration(sample, e); });
    if (_eventDispatcher) _eventDispatcher->addListenerWithSceneGraphPriority(_accelerationListener, this);
}

void Layer::setAccelerometerInterval(double seconds) {
    // The interval is not stored: a call before the accelerometer is enabled or while the layer is
    // not running has no effect and must be repeated later.
    if (!_accelerometerEnabled || !_running) return;
    if (services::Accelerometer* device = services::platform().accelerometer) device->setInterval(seconds);
}

// --- LayerColor -------------------------------------------------------------------------------------

LayerColor::LayerColor() {
    // Set once: the command always draws what the last draw stored.
    _customCommand.func = [this]() { onDraw(_drawTransform, _drawFlags); };
}

LayerColor* LayerColor::create() {
    auto* layer = new (std::nothrow) LayerColor();
    return createAutoreleased(layer, layer && layer->init());
}

LayerColor* LayerColor::createWithColor(const Color4B& color) {
    auto* layer = new (std::nothrow) LayerColor();
    return createAutoreleased(layer, layer && layer->initWithColor(color));
}

LayerColor* LayerColor::createWithColorAndSize(const Color4B& color, float width, float height) {
    auto* layer = new (std::nothrow) LayerColor();
    return createAutoreleased(layer, layer && layer->initWithColorAndSize(color, width, height));
}

bool LayerColor::init() {
    // Without a host the window size is empty, so the layer starts with no area until it is given
    // a content size.
    const Size win = windowSize();
    return initWithColorAndSize(Color4B(0, 0, 0, 0), win.width, win.height);
}

bool LayerColor::initWithColor(const Color4B& color) {
    const Size win = windowSize();
    return initWithColorAndSize(color, win.width, win.height);
}

// The other init methods of LayerColor end up here. Layer::init first gives the layer the window's
// size, and the requested size replaces it further down.
bool LayerColor::initWithColorAndSize(const Color4B& color, float width, float height) {
    if (!Layer::init()) return false;
    // The corner colours hold red, green and blue not multiplied by alpha, so the blending has to
    // apply the alpha.
    _blendFunc = BlendFunc::ALPHA_NON_PREMULTIPLIED;
    // Displayed and real values are written together, so the layer shows its own colour at once;
    // updateColor then copies the displayed one to the corners.
    _displayedColor = _realColor = Color3B(color.r, color.g, color.b);
    _displayedOpacity = _realOpacity = color.a;
    for (Vec2& corner : _squareVertices) corner = Vec2::ZERO;
    updateColor();
    setContentSize(Size(width, height));
    setGLProgramState(GLProgramState::getOrCreateWithGLProgramName(programkeys::POSITION_COLOR_NO_MVP));
    return true;
}

std::string LayerColor::getDescription() const {
    return "<LayerColor | Tag = " + std::to_string(_tag) + ">";
}

void LayerColor::setContentSize(const Size& size) {
    // Corner order is bottom left, bottom right, top left, top right, as the triangle strip and
    // the gradient's weights expect. Corner 0 stays at the origin, where the init put it.
    _squareVertices[1].set(size.width, 0.0f);
    _squareVertices[2].set(0.0f, size.height);
    _squareVertices[3].set(size.width, size.height);
    Layer::setContentSize(size);
}

void LayerColor::updateColor() {
    const Color4F c(_displayedColor.r / 255.0f, _displayedColor.g / 255.0f, _displayedColor.b / 255.0f,
                    _displayedOpacity / 255.0f);
    for (Color4F& corner : _squareColors) corner = c;
}

void LayerColor::draw(Renderer* renderer, const Mat4& transform, uint32_t flags) {
    // The command is only queued here. What onDraw needs is kept in members, since it runs after
    // this method has returned, so the corners may be computed after addCommand.
    _customCommand.init(_globalZOrder, transform, flags);
    _drawTransform = transform;
    _drawFlags = flags;
    _drawRenderer = renderer;
    renderer->addCommand(&_customCommand);
    // The corners go to view space here, so a rotated layer needs no model-view on the GPU.
    for (int i = 0; i < 4; ++i) {
        Vec4 pos(_squareVertices[i].x, _squareVertices[i].y, _positionZ, 1.0f);
        _modelViewTransform.transformVector(&pos);
        // Dividing by w turns the result back into a plain 3D point; with an affine transform w is
        // 1 and nothing changes.
        _noMVPVertices[i] = Vec3(pos.x / pos.w, pos.y / pos.w, pos.z / pos.w);
    }
}

void LayerColor::onDraw(const Mat4& transform, uint32_t) {
    GLProgram* program = getGLProgram();
    if (!program) return;
    program->use();
    program->setUniformsForBuiltinsWithMatrix(transform);
    enableGLVertexAttribs((1u << GLProgram::VERTEX_ATTRIB_POSITION) | (1u << GLProgram::VERTEX_ATTRIB_COLOR));
    // The two pointers below are addresses in client memory. With a buffer bound, GL would take
    // them as offsets into it.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    // A stride of 0 means tightly packed, so Vec3 must be exactly three floats and, for the
    // colours, Color4F exactly four.
    glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_POSITION, 3, GL_FLOAT, GL_FALSE, 0, _noMVPVertices);
    glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_COLOR, 4, GL_FLOAT, GL_FALSE, 0, _squareColors);
    setGLBlendFunc(_blendFunc.src, _blendFunc.dst);
    // Four corners as a strip make the triangles 0-1-2 and 1-2-3, which together cover the
    // rectangle.
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    if (_drawRenderer) {
        _drawRenderer->addDrawnBatches(1);
        _drawRenderer->addDrawnVertices(4);
    }
}

// --- LayerGradient -------------------------------------------------------------------------------------

LayerGradient* LayerGradient::create() {
    auto* layer = new (std::nothrow) LayerGradient();
    return createAutoreleased(layer, layer && layer->init());
}

LayerGradient* LayerGradient::createWithColors(const Color4B& start, const Color4B& end) {
    // The default direction points down: the start colour is along the top edge and the end colour
    // along the bottom.
    return createWithColors(start, end, Vec2(0.0f, -1.0f));
}

LayerGradient* LayerGradient::createWithColors(const Color4B& start, const Color4B& end, const Vec2& along) {
    auto* layer = new (std::nothrow) LayerGradient();
    return createAutoreleased(layer, layer && layer->initWithColors(start, end, along));
}

bool LayerGradient::init() {
    return initWithColors(Color4B(0, 0, 0, 255), Color4B(0, 0, 0, 255), Vec2(0.0f, -1.0f));
}

bool LayerGradient::initWithColors(const Color4B& start, const Color4B& end, const Vec2& along) {
    // The gradient's own values are set before the base init, which calls updateColor, because the
    // mixing reads all of them.
    _endColor = Color3B(end.r, end.g, end.b);
    _endOpacity = end.a;
    _startOpacity = start.a;
    _alongVector = along;
    _compressedInterpolation = true;
    // The layer itself starts at full opacity and the start alpha is kept apart in _startOpacity.
    // updateColor multiplies the two, so passing start.a here would apply it twice: 128 would come
    // out near 0.25 instead of 0.5.
    return LayerColor::initWithColor(Color4B(start.r, start.g, start.b, 255));
}

std::string LayerGradient::getDescription() const {
    return "<LayerGradient | Tag = " + std::to_string(_tag) + ">";
}

void LayerGradient::setEndColor(const Color3B& color) {
    _endColor = color;
    updateColor();
}

void LayerGradient::setStartOpacity(uint8_t opacity) {
    _startOpacity = opacity;
    updateColor();
}

void LayerGradient::setEndOpacity(uint8_t opacity) {
    _endOpacity = opacity;
    updateColor();
}

void LayerGradient::setVector(const Vec2& along) {
    // Only the direction counts, as updateColor divides by the length: (0, -5) gives the same
    // gradient as (0, -1).
    _alongVector = along;
    updateColor();
}

void LayerGradient::setCompressedInterpolation(bool compress) {
    _compressedInterpolation = compress;
    updateColor();
}

// Each corner mixes the end and start colours by where it lies along the direction: t = 1 at
// the start side, 0 at the end side.
void LayerGradient::updateColor() {
    // The flat fill comes first, so a zero direction leaves all four corners in the displayed
    // colour at the layer's opacity, with the start and end opacities unused.
    LayerColor::updateColor();
    const float h = _alongVector.length();
    if (h == 0.0f) return;
    constexpr float c = 1.4142135f;  // sqrt(2)
    Vec2 u(_alongVector.x / h, _alongVector.y / h);
    if (_compressedInterpolation) {
        // Makes |u.x| + |u.y| equal to c, so the outermost corners get exactly 0 and 1 and both
        // colours appear in full. For (0, -1) the stretch is 1.414 and the weights are 0 and 1;
        // without it they would be about 0.15 and 0.85. A 45-degree diagonal already has that sum
        // and keeps its length.
        const float stretch = c / (std::fabs(u.x) + std::fabs(u.y));
        u = Vec2(u.x * stretch, u.y * stretch);
    }
    // The layer's displayed opacity scales both end alphas, so fading the layer fades the whole
    // gradient.
    const float o = _displayedOpacity / 255.0f;
    const Color4F s(_displayedColor.r / 255.0f, _displayedColor.g / 255.0f, _displayedColor.b / 255.0f,
                    _startOpacity * o / 255.0f);
    const Color4F e(_endColor.r / 255.0f, _endColor.g / 255.0f, _endColor.b / 255.0f,
                    _endOpacity * o / 255.0f);
    // Same corner order as _squareVertices. With compression, the direction (1, 1) gives 1 at the
    // bottom left, 0.5 at the two side corners and 0 at the top right, so the colour runs from
    // start to end along the vector.
    const float t[4] = {(c + u.x + u.y) / (2.0f * c), (c - u.x + u.y) / (2.0f * c),
                        (c + u.x - u.y) / (2.0f * c), (c - u.x - u.y) / (2.0f * c)};
    for (int i = 0; i < 4; ++i) {
        // t = 0 leaves the end colour and t = 1 the start colour; alpha is mixed the same way,
        // separately from the colour.
        _squareColors[i] = Color4F(e.r + (s.r - e.r) * t[i], e.g + (s.g - e.g) * t[i],
                                   e.b + (s.b - e.b) * t[i], e.a + (s.a - e.a) * t[i]);
    }
}

}  // namespace ge2d
