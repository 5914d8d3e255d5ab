// Director and DisplayLinkDirector.
//
// Index: lifetime and defaults; GL view and projection; coordinates; matrix stacks;
// scenes; the frame and time; statistics; teardown; DisplayLinkDirector.

#include "director/Director.h"

#include <GLES2/gl2.h>

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "scene/actions/ActionManager.h"
#include "core/base/AutoreleasePool.h"
#include "core/base/Log.h"
#include "core/base/Scheduler.h"
#include "director/Application.h"
#include "director/Console.h"
#include "director/GLView.h"
#include "director/StatsDisplay.h"
#include "scene/events/EventCustom.h"
#include "scene/events/EventDispatcher.h"
#include "scene/events/EventListenerCustom.h"
#include "core/files/FileUtils.h"
#include "core/util/Configuration.h"
#include "renderer/FrameBuffer.h"
#include "renderer/GLProgramCache.h"
#include "renderer/GLProgramState.h"
#include "renderer/GLStateCache.h"
#include "renderer/GLStateTracker.h"
#include "renderer/RenderState.h"
#include "renderer/Renderer.h"
#include "renderer/Texture2D.h"
#include "renderer/TextureCache.h"
#include "renderer/image/Image.h"
#include "scene/AnimationCache.h"
#include "scene/Scene.h"
#include "scene/SpriteFrameCache.h"

namespace ge2d {

namespace {
constexpr size_t kSceneStackCapacity = 15;
// While paused the loop asks for a frame every quarter of a second, four a second, instead of the
// configured rate.
constexpr float kPausedAnimationInterval = 0.25f;
// Close to 2 * tan(30°) = 1.1547, the height a 60 degree view covers at distance 1. An eye at
// height / 1.1566 therefore sees the z = 0 plane fill the window almost exactly: for a height of
// 640 the eye stands at about 553.3 and covers about 639 units. It must change together with
// kPerspectiveFieldOfView.
constexpr float kZEyeDivisor = 1.1566f;
constexpr float kPerspectiveFieldOfView = 60.0f;
constexpr float kPerspectiveNear = 10.0f;
constexpr float kOrthographicNear = -1024.0f;
constexpr float kOrthographicFar = 1024.0f;

// The smoothed cost of a frame, shared by every director of the process.
float s_smoothedFrameCost = 0.0f;

// The monotonic clock does not jump when the wall clock is set, so differences between two
// readings are usable as frame times. On failure *seconds is left untouched.
bool monotonicSeconds(double* seconds) {
    timespec now{};
    if (clock_gettime(CLOCK_MONOTONIC, &now) != 0) return false;
    *seconds = static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
    return true;
}
}  // namespace

const char* const Director::EVENT_PROJECTION_CHANGED = kEventProjectionChanged;
const char* const Director::EVENT_AFTER_DRAW = "director_after_draw";
const char* const Director::EVENT_AFTER_VISIT = "director_after_visit";
const char* const Director::EVENT_BEFORE_UPDATE = "director_before_update";
const char* const Director::EVENT_AFTER_UPDATE = "director_after_update";

Director* Director::s_sharedDirector = nullptr;

// --- lifetime and defaults -------------------------------------------------------------

Director* Director::getInstance() {
    // The pointer is stored before init() runs, so anything init() calls that asks for the shared
    // director gets this object instead of starting a second one. The destructor clears the
    // pointer, and the next call then builds a new director.
    if (!s_sharedDirector) {
        s_sharedDirector = new DisplayLinkDirector();
        s_sharedDirector->init();
    }
    return s_sharedDirector;
}

bool Director::init() {
    setDefaultValues();
    _notificationNode = nullptr;
    _runningScene = nullptr;
    _nextScene = nullptr;
    _scenesStack.reserve(kSceneStackCapacity);
    _accumDt = _frameRate = 0.0f;
    _totalFrames = 0;
    _lastUpdate = 0.0;
    _secondsPerFrame = 1.0f;
    _paused = false;
    _purgeDirectorInNextLoop = _restartDirectorInNextLoop = false;
    _winSizeInPoints = Size::ZERO;
    _openGLView = nullptr;
    _defaultFBO = nullptr;
    _contentScaleFactor = 1.0f;
    // The order from here on matters: the texture cache is built with the scheduler,
    // publishServices hands out the renderer, scheduler and texture cache pointers, and
    // listenForConfigFiles needs the event dispatcher.
    createServices();
    initTextureCache();
    initMatrixStack();
    _renderer = new Renderer();
    RenderState::initialize();
    setLogSink(_console);
    publishServices();
    listenForConfigFiles();
    return true;
}

void Director::publishServices() {
    RenderServices& render = renderServices();
    render.renderer = _renderer;
    render.scheduler = _scheduler;
    render.contentScaleFactor = _contentScaleFactor;
    // Shader time is counted in frames, not read from a clock: 120 frames at an interval of 1/60
    // give 2.0 seconds, however long they really took.
    render.shaderTime = static_cast<float>(_totalFrames) * _animationInterval;
    SceneServices& scene = sceneServices();
    scene.scheduler = _scheduler;
    scene.actionManager = _actionManager;
    scene.eventDispatcher = _eventDispatcher;
    scene.textureCache = _textureCache;
    // The host marks whose services are published. withdrawServices, initTextureCache and
    // destroyTextureCache compare it or the published pointer first, so that one director does not
    // overwrite what another has put there.
    scene.host = this;
}

void Director::withdrawServices() {
    if (sceneServices().host != this) return;  // another director's
    renderServices().renderer = nullptr;
    renderServices().scheduler = nullptr;
    renderServices().contentScaleFactor = 1.0f;
    renderServices().shaderTime = 0.0f;
    sceneServices() = SceneServices();
}

void Director::listenForConfigFiles() {
    // A loaded configuration may change the light counts the lit programs are built for.
    EventListenerCustom* listener = EventListenerCustom::create("config_file_loaded", [](EventCustom*) {
        // The check keeps a configuration file loaded before any program cache exists from
        // creating one just to reload it.
        if (GLProgramCache::hasInstance())
            GLProgramCache::getInstance()->reloadDefaultGLProgramsRelativeToLights();
    });
    if (!listener) {
        logMessage("DIRECTOR: cannot listen for loaded configuration files (out of memory)");
        return;
    }
    _eventDispatcher->addListenerWithFixedPriority(listener, -1);
}

// The engine's lifelong objects come from plain new: without them there is no engine.
void Director::createServices() {
    _console = new Console();
    _scheduler = new Scheduler();
    _actionManager = new ActionManager();
    // Actions advance only because the action manager is scheduled here and stepped by
    // Scheduler::update. reset() unschedules everything, so restartDirector has to repeat this
    // call.
    _scheduler->scheduleUpdate(_actionManager, Scheduler::PRIORITY_SYSTEM, false);
    _eventDispatcher = new EventDispatcher();
    // The five events are built once and dispatched again and again. They are plain pointers owned
    // by the director, deleted in its destructor, and carry the director as their user data.
    auto makeEvent = [this](const char* name) {
        auto* event = new EventCustom(name);
        event->setUserData(this);
        return event;
    };
    _eventAfterDraw = makeEvent(EVENT_AFTER_DRAW);
    _eventAfterVisit = makeEvent(EVENT_AFTER_VISIT);
    _eventBeforeUpdate = makeEvent(EVENT_BEFORE_UPDATE);
    _eventAfterUpdate = makeEvent(EVENT_AFTER_UPDATE);
    _eventProjectionChanged = makeEvent(EVENT_PROJECTION_CHANGED);
}

void Director::setDefaultValues() {
    Configuration* conf = Configuration::getInstance();
    const double fps = conf->getValue("ge2d.fps", Value(60)).asDouble();
    // The interval is the inverse of the configured rate: 60 frames a second give about 0.0167 s.
    // Both fields start equal, so _oldAnimationInterval holds a valid value before the first
    // pause().
    _oldAnimationInterval = _animationInterval = static_cast<float>(1.0 / fps);
    _displayStats = conf->getValue("ge2d.display_fps", Value(false)).asBool();
    // A name that matches none of the three leaves _projection as it was. Only the kind is chosen
    // here; the matrices are built by setProjection once a view is set.
    const std::string projection = conf->getValue("ge2d.gl.projection", Value("3d")).asString();
    if (projection == "3d")
        _projection = Projection::_3D;
    else if (projection == "2d")
        _projection = Projection::_2D;
    else if (projection == "custom")
        _projection = Projection::CUSTOM;
    applyPixelFormatDefault();
    Image::setPVRImagesHavePremultipliedAlpha(
        conf->getValue("ge2d.texture.pvrv2_has_alpha_premultiplied", Value(false)).asBool());
}

void Director::applyPixelFormatDefault() {
    const std::string format = Configuration::getInstance()
                                   ->getValue("ge2d.texture.pixel_format_for_png", Value("rgba8888"))
                                   .asString();
    // An unknown format name changes nothing, so Texture2D keeps the default it already has.
    if (format == "rgba8888")
        Texture2D::setDefaultAlphaPixelFormat(Texture2D::PixelFormat::RGBA8888);
    else if (format == "rgba4444")
        Texture2D::setDefaultAlphaPixelFormat(Texture2D::PixelFormat::RGBA4444);
    else if (format == "rgba5551")
        Texture2D::setDefaultAlphaPixelFormat(Texture2D::PixelFormat::RGB5A1);
}

Director::~Director() {
    // The log sink is the console released further down. It is detached first so that messages
    // logged during the rest of the teardown do not reach a freed object.
    setLogSink(nullptr);
    withdrawServices();
    GE_SAFE_RELEASE(_runningScene);
    GE_SAFE_RELEASE(_notificationNode);
    GE_SAFE_RELEASE(_scheduler);
    GE_SAFE_RELEASE(_actionManager);
    GE_SAFE_RELEASE(_defaultFBO);
    for (EventCustom* event :
         {_eventAfterDraw, _eventAfterVisit, _eventBeforeUpdate, _eventAfterUpdate, _eventProjectionChanged})
        delete event;
    delete _renderer;
    GE_SAFE_RELEASE(_console);
    GE_SAFE_RELEASE(_eventDispatcher);
    // Reached without a purge (a test dropping its director): nothing else may keep these.
    destroyTextureCache();
    GE_SAFE_RELEASE(_openGLView);
    Configuration::destroyInstance();
    if (s_sharedDirector == this) s_sharedDirector = nullptr;
}

// --- GL view and projection --------------------------------------------------------------

void Director::setGLView(GLView* glView) {
    // Setting the same view again is a no-op. A null view only drops the reference: the window
    // size, projection and default frame buffer keep their last values.
    if (_openGLView == glView) return;
    if (!glView) {
        GE_SAFE_RELEASE_NULL(_openGLView);
        return;
    }
    Configuration::getInstance()->gatherGPUInfo();
    // A new view may bring a new context: the state tracker outlives contexts, and what it
    // remembers of an ended one (blending on, say) would make it skip the calls this one
    // needs. Read afresh from the context now current.
    glStateTracker().invalidate();
    glView->retain();
    GE_SAFE_RELEASE(_openGLView);
    _openGLView = glView;
    // The size has to be stored before setGLDefaultValues, because setProjection computes the
    // viewport and both matrix kinds from it.
    _winSizeInPoints = glView->getDesignResolutionSize();
    _isStatusLabelUpdated = true;
    setGLDefaultValues();
    _renderer->initGLView();
    _eventDispatcher->setEnabled(true);
    experimental::FrameBuffer* fbo = experimental::FrameBuffer::getOrCreateDefaultFBO(glView);
    // Retained before the old one is released: getOrCreateDefaultFBO may return the very buffer
    // already held, and releasing first could destroy it.
    GE_SAFE_RETAIN(fbo);
    GE_SAFE_RELEASE(_defaultFBO);
    _defaultFBO = fbo;
}

void Director::onDesignSizeChanged() {
    if (!_openGLView) return;
    _winSizeInPoints = _openGLView->getDesignResolutionSize();
    _isStatusLabelUpdated = true;
    setGLDefaultValues();
}

void Director::setGLDefaultValues() {
    // This blend function expects colours already multiplied by their alpha. Half-transparent
    // white is stored as 0.5, 0.5, 0.5, 0.5; over black it gives 0.5 + 0 * (1 - 0.5) = 0.5.
    setGLBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    _renderer->setDepthTest(false);
    // Applying the current kind again is not redundant: it rebuilds viewport and matrices for the
    // window size that has just changed.
    setProjection(_projection);
}

void Director::setViewport() {
    if (_openGLView) _openGLView->setViewPortInPoints(0, 0, _winSizeInPoints.width, _winSizeInPoints.height);
}

float Director::getZEye() const {
    return _winSizeInPoints.height / kZEyeDivisor;
}

void Director::setProjection(Projection projection) {
    const float w = _winSizeInPoints.width;
    const float h = _winSizeInPoints.height;
    setViewport();
    // Without a window there is nothing to project onto; the kind is still remembered.
    const bool hasWindow = w > 0.0f && h > 0.0f;
    if (hasWindow && projection == Projection::_3D) {
        const float zeye = getZEye();
        Mat4 perspective, lookAt;
        loadIdentityMatrix(MATRIX_STACK_TYPE::MATRIX_STACK_PROJECTION);
        // The far plane lies half a window height behind z = 0. With a height of 640 it is 553.3 +
        // 320 = 873.3 from the eye, so content stays inside the depth range from z = -320 up to
        // about z = 543, where the near plane at distance 10 cuts it.
        Mat4::createPerspective(kPerspectiveFieldOfView, w / h, kPerspectiveNear, zeye + h / 2, &perspective);
        multiplyMatrix(MATRIX_STACK_TYPE::MATRIX_STACK_PROJECTION, perspective);
        // The eye stands over the middle of the window and looks straight at z = 0, which puts the
        // origin in the lower left corner with y upwards. The camera goes onto the projection
        // stack after the perspective, so the model-view stack can start from identity.
        Mat4::createLookAt(Vec3(w / 2, h / 2, zeye), Vec3(w / 2, h / 2, 0.0f), Vec3(0.0f, 1.0f, 0.0f),
                           &lookAt);
        multiplyMatrix(MATRIX_STACK_TYPE::MATRIX_STACK_PROJECTION, lookAt);
        loadIdentityMatrix(MATRIX_STACK_TYPE::MATRIX_STACK_MODELVIEW);
    } else if (hasWindow && projection == Projection::_2D) {
        Mat4 ortho;
        loadIdentityMatrix(MATRIX_STACK_TYPE::MATRIX_STACK_PROJECTION);
        // One unit is one point, with the origin in the lower left corner; depth has no effect on
        // size, and z is kept between -1024 and 1024.
        Mat4::createOrthographicOffCenter(0, w, 0, h, kOrthographicNear, kOrthographicFar, &ortho);
        multiplyMatrix(MATRIX_STACK_TYPE::MATRIX_STACK_PROJECTION, ortho);
        loadIdentityMatrix(MATRIX_STACK_TYPE::MATRIX_STACK_MODELVIEW);
    }
    // CUSTOM, or an empty window, skips both branches and leaves the matrices alone. The kind is
    // still stored and the event still goes out, and a listener can load its own matrices at that
    // moment.
    _projection = projection;
    setGLProjectionMatrixDirty();
    dispatchDirectorEvent(_eventProjectionChanged);
}

void Director::dispatchDirectorEvent(EventCustom* event) {
    if (_eventDispatcher && event) _eventDispatcher->dispatchEvent(event);
}

Size Director::getVisibleSize() const {
    return _openGLView ? _openGLView->getVisibleSize() : _winSizeInPoints;
}

Vec2 Director::getVisibleOrigin() const {
    return _openGLView ? _openGLView->getVisibleOrigin() : Vec2::ZERO;
}

// --- coordinates ------------------------------------------------------------------------------

Vec2 Director::convertToGL(const Vec2& point) const {
    const Size design = _openGLView ? _openGLView->getDesignResolutionSize() : _winSizeInPoints;
    // Without a design area there is no view to map from.
    if (design.width <= 0.0f || design.height <= 0.0f) return point;
    Mat4 transform;
    Mat4::multiply(_matrices->projection(), _matrices->modelView(), &transform);
    Mat4 inverse = transform.getInversed();
    // The fourth column of the combined matrix is where it sends the origin, so m[14] / m[15] is
    // the clip depth of the origin. With the camera facing the z = 0 plane head on, that depth
    // holds for the whole plane, which is the one the point is mapped back onto.
    float zClip = transform.m[14] / transform.m[15];
    // Maps a point with y growing downwards into clip space from -1 to 1. In a 960 x 640 design
    // area (0, 0) becomes (-1, 1), the upper left corner, and (480, 320) becomes (0, 0).
    Vec4 clip(2.0f * point.x / design.width - 1.0f, 1.0f - 2.0f * point.y / design.height, zClip, 1.0f);
    Vec4 glCoord;
    inverse.transformVector(clip, &glCoord);
    // Under a perspective projection the inverse yields a w other than 1; without the division the
    // coordinates would be scaled wrongly.
    return Vec2(glCoord.x / glCoord.w, glCoord.y / glCoord.w);
}

// --- scenes --------------------------------------------------------------------------------------

void Director::runWithScene(Scene* scene) {
    GE_ASSERT(scene != nullptr, "runWithScene needs a scene");
    if (!scene) return;
    // The scene is only marked as next; the switch happens in setNextScene during a later
    // drawScene. The false flag means a scene still running at that point is exited but not
    // cleaned up.
    _sendCleanupToScene = false;
    _scenesStack.pushBack(scene);
    _nextScene = scene;
    startAnimation();
}

void Director::replaceScene(Scene* scene) {
    GE_ASSERT(scene != nullptr, "replaceScene needs a scene");
    if (!scene) return;
    // With nothing running there is nothing to replace, and the loop may not be started yet;
    // runWithScene does both the push and the start.
    if (!_runningScene) {
        runWithScene(scene);
        return;
    }
    if (scene == _nextScene) return;
    // A scene that was waiting but is now superseded will not reach setNextScene, so it is cleaned
    // up here. onExit is sent only if it had been entered.
    if (_nextScene) {
        if (_nextScene->isRunning()) _nextScene->onExit();
        _nextScene->cleanup();
        _nextScene = nullptr;
    }
    _sendCleanupToScene = true;
    // Replacing the top entry keeps the stack depth: three scenes stay three.
    if (_scenesStack.empty())
        _scenesStack.pushBack(scene);
    else
        _scenesStack.replace(_scenesStack.size() - 1, scene);
    _nextScene = scene;
}

void Director::setNextScene() {
    // The old scene is fully exited, and cleaned up if asked, before the new one is entered. Its
    // reference is the one taken when it became the running scene, further down in this method.
    if (_runningScene) {
        _runningScene->onExitTransitionDidStart();
        _runningScene->onExit();
        if (_sendCleanupToScene) _runningScene->cleanup();
        _runningScene->release();
    }
    _runningScene = _nextScene;
    GE_SAFE_RETAIN(_runningScene);
    _nextScene = nullptr;
    if (_runningScene) {
        // Both calls follow each other directly because the switch happens at once, with no
        // transition between them.
        _runningScene->onEnter();
        _runningScene->onEnterTransitionDidFinish();
    }
}

void Director::setNotificationNode(Node* node) {
    // Retaining first lets the node already in place be passed again without being freed in
    // between.
    GE_SAFE_RETAIN(node);
    GE_SAFE_RELEASE(_notificationNode);
    _notificationNode = node;
}

// --- the frame and time ---------------------------------------------------------------------

void Director::setFrameClock(FrameClock clock) {
    _frameClock = std::move(clock);
}

bool Director::readClock(double* seconds) const {
    // An installed clock replaces the system one for every reading, the frame delta as well as the
    // frame cost; an empty function brings the monotonic clock back.
    return _frameClock ? _frameClock(seconds) : monotonicSeconds(seconds);
}

void Director::calculateDeltaTime() {
    double now = 0.0;
    // On a failed reading _lastUpdate and the zero request stay as they are, so the next good
    // reading covers the gap or still honours the request.
    if (!readClock(&now)) {
        _deltaTime = 0.0f;
        return;
    }
    if (_nextDeltaTimeZero) {
        _nextDeltaTimeZero = false;
        _deltaTime = 0.0f;
    } else {
        // A clock that steps back must not produce negative time: last 10.0 and now 9.9 give 0,
        // and counting goes on from 9.9.
        _deltaTime = std::max(0.0f, static_cast<float>(now - _lastUpdate));
    }
    _lastUpdate = now;
}

void Director::pause() {
    // Without this check a second pause() would save the 0.25 s paused interval as the one to go
    // back to, and resume() would keep the slow rate.
    if (_paused) return;
    _oldAnimationInterval = _animationInterval;
    setAnimationInterval(kPausedAnimationInterval);
    _paused = true;
}

void Director::resume() {
    if (!_paused) return;
    setAnimationInterval(_oldAnimationInterval);
    _paused = false;
    _deltaTime = 0.0f;
    // Makes the first frame after resuming report no elapsed time, so the wait since the last
    // paused frame does not move the game.
    _nextDeltaTimeZero = true;
}

void Director::drawScene() {
    calculateDeltaTime();
    // Input is polled before the update, so the game can react to it within the same frame.
    if (_openGLView) _openGLView->pollEvents();
    // A paused director still polls, switches scenes and draws, but the scheduler gets no time and
    // neither update event is sent.
    if (!_paused) {
        dispatchDirectorEvent(_eventBeforeUpdate);
        _scheduler->update(_deltaTime);
        dispatchDirectorEvent(_eventAfterUpdate);
    }
    if (_drawSkipped && !_renderer->hasQueuedCommands()) {
        skipDraw();
        return;
    }
    // Renderer::clear, then every frame buffer's own clear, in as few GL clears as give the same.
    _renderer->clearFrame();
    // The GL clears while the scene is visited.
    _renderer->submitToGL();
    // Scenes change after the update and before the visit: a replacement requested during the
    // update is drawn in this very frame, and the old scene is not released while the scheduler is
    // still calling into it.
    if (_nextScene) setNextScene();
    // Paired with the popMatrix after rendering, so whatever the visit leaves in the top
    // model-view matrix does not carry over into the next frame.
    pushMatrix(MATRIX_STACK_TYPE::MATRIX_STACK_MODELVIEW);
    if (_runningScene) {
        _renderer->clearDrawStats();
        _runningScene->render(_renderer);
        dispatchDirectorEvent(_eventAfterVisit);
    }
    if (_notificationNode) _notificationNode->visit(_renderer, Mat4::IDENTITY, 0);
    if (_displayStats) showStats();
    // The visits above fill the renderer; this call draws what they queued, so the after-draw
    // event has to follow it.
    _renderer->render();
    dispatchDirectorEvent(_eventAfterDraw);
    popMatrix(MATRIX_STACK_TYPE::MATRIX_STACK_MODELVIEW);
    _totalFrames++;
    renderServices().shaderTime = static_cast<float>(_totalFrames) * _animationInterval;
    if (_openGLView) _openGLView->swapBuffers();
    // Measured after the buffer swap, so the shown cost includes the time spent in it.
    if (_displayStats) calculateMPF();
}

// The rest of a frame that is not drawn: what the game sees of a frame's end.
void Director::skipDraw() {
    // Pending scenes still switch and frames still count, so game logic and shader time run on as
    // if the frame had been drawn. There is no visit, no after-visit event and no swap.
    if (_nextScene) setNextScene();
    dispatchDirectorEvent(_eventAfterDraw);
    _totalFrames++;
    renderServices().shaderTime = static_cast<float>(_totalFrames) * _animationInterval;
}

// --- statistics ----------------------------------------------------------------------------------

namespace {
StatsDisplay* s_statsDisplay = nullptr;
// The counts last shown, shared by every director of the process.
float s_smoothedDelta = 0.016f;
uint64_t s_shownDrawCalls = 0;
uint64_t s_shownVertices = 0;
}  // namespace

void StatsDisplay::set(StatsDisplay* display) {
    s_statsDisplay = display;
}
StatsDisplay* StatsDisplay::get() {
    return s_statsDisplay;
}

void Director::showStats() {
    if (_isStatusLabelUpdated) {
        createStatsLabel();
        _isStatusLabelUpdated = false;
    }
    _accumDt += _deltaTime;
    StatsDisplay* display = s_statsDisplay;
    if (!_displayStats || !display || !display->hasLabels()) return;

    // A running average that gives the newest frame a tenth of the weight. From 0.016, a frame of
    // 0.033 s gives 0.0033 + 0.0144 = 0.0177, shown as about 56.5 frames a second rather than 30.
    s_smoothedDelta = _deltaTime * 0.1f + s_smoothedDelta * 0.9f;
    _frameRate = 1.0f / s_smoothedDelta;
    char text[64];
    // The text changes only after more than a tenth of a second has added up, every six or seven
    // frames at 60 a second, so that it stays readable.
    if (_accumDt > 0.1f) {
        std::snprintf(text, sizeof text, "%.1f / %.3f", static_cast<double>(_frameRate),
                      static_cast<double>(_secondsPerFrame));
        display->setString(StatsDisplay::FRAME_RATE, text);
        _accumDt = 0.0f;
    }
    // The renderer's counts were cleared before the scene: they are the scene's alone.
    const auto drawCalls = static_cast<uint64_t>(_renderer->getDrawnBatches());
    const auto vertices = static_cast<uint64_t>(_renderer->getDrawnVertices());
    if (drawCalls != s_shownDrawCalls) {
        std::snprintf(text, sizeof text, "GL calls:%6lu", static_cast<unsigned long>(drawCalls));
        display->setString(StatsDisplay::DRAW_CALLS, text);
        s_shownDrawCalls = drawCalls;
    }
    if (vertices != s_shownVertices) {
        std::snprintf(text, sizeof text, "GL verts:%6lu", static_cast<unsigned long>(vertices));
        display->setString(StatsDisplay::VERTICES, text);
        s_shownVertices = vertices;
    }
    display->visit(StatsDisplay::VERTICES, _renderer);
    display->visit(StatsDisplay::DRAW_CALLS, _renderer);
    display->visit(StatsDisplay::FRAME_RATE, _renderer);
}

void Director::calculateMPF() {
    double now = 0.0;
    if (!readClock(&now)) return;
    // _lastUpdate was set at the start of this frame, so the difference is the work done in it,
    // not the gap between frames. The average starts at 0 and climbs slowly: a steady 10 ms shows
    // as 1 ms after the first frame and 1.9 ms after the second.
    s_smoothedFrameCost = s_smoothedFrameCost * 0.9f + static_cast<float>(now - _lastUpdate) * 0.1f;
    _secondsPerFrame = s_smoothedFrameCost;
}

void Director::createStatsLabel() {
    StatsDisplay* display = s_statsDisplay;
    if (!display) return;
    // The order is frame rate, draw calls, vertices, the same as in the rebuild below.
    StatsDisplay::Texts texts = {"00.0", "000", "00000"};
    if (display->hasLabels()) {
        // A rebuild keeps what was shown.
        texts = {display->getString(StatsDisplay::FRAME_RATE), display->getString(StatsDisplay::DRAW_CALLS),
                 display->getString(StatsDisplay::VERTICES)};
        display->releaseLabels();
        FileUtils::getInstance()->purgeCachedEntries();
    }
    if (!display->createLabels(texts, 1.0f / _contentScaleFactor)) return;
    // Labels and spacing shrink with the content scale: a factor of 2 gives half-size labels 11
    // units apart, and the cast drops fractions, so 3 gives 7. The rows stack upwards from the
    // visible origin: frame rate, draw calls, vertices.
    const int spacing = static_cast<int>(22.0f / _contentScaleFactor);
    const Vec2 origin = _openGLView ? _openGLView->getVisibleOrigin() : Vec2::ZERO;
    display->setPosition(StatsDisplay::VERTICES, origin + Vec2(0, static_cast<float>(2 * spacing)));
    display->setPosition(StatsDisplay::DRAW_CALLS, origin + Vec2(0, static_cast<float>(spacing)));
    display->setPosition(StatsDisplay::FRAME_RATE, origin);
}

// --- teardown --------------------------------------------------------------------------------------

void Director::reset() {
    if (_runningScene) {
        _runningScene->onExit();
        _runningScene->cleanup();
        _runningScene->release();
    }
    _runningScene = nullptr;
    _nextScene = nullptr;
    // This also drops the action manager's own update, which restartDirector has to schedule
    // again.
    _scheduler->unscheduleAll();
    if (_eventDispatcher) _eventDispatcher->removeAllListeners();
    _scenesStack.clear();
    // Marks the loop as stopped, so mainLoop draws nothing until startAnimation is called again,
    // as runWithScene does.
    stopAnimation();
    GE_SAFE_RELEASE_NULL(_notificationNode);
    // The loader thread reads through the file utilities: it stops before they go.
    if (_textureCache) _textureCache->waitForQuit();
    if (s_statsDisplay) {
        s_statsDisplay->releaseLabels();
        s_statsDisplay->purgeCaches();
    }
    AnimationCache::destroyInstance();
    SpriteFrameCache::destroyInstance();
    GLProgramCache::destroyInstance();
    GLProgramStateCache::destroyInstance();
    FileUtils::destroyInstance();
    invalidateGLStateCache();
    RenderState::finalize();
    // By now the loader has stopped and the scenes, labels and sprite frames that may use textures
    // have been let go. The pointer becomes null, so the destructor's second call does nothing.
    destroyTextureCache();
}

void Director::purgeDirector() {
    reset();
    if (_openGLView) {
        // The view's end drops the reference this director holds on it.
        GLView* view = _openGLView;
        // The field is cleared before end() because end() gives up this director's reference;
        // otherwise the destructor would release the view a second time.
        _openGLView = nullptr;
        view->end();
    }
    // Gives up the director's own reference. If it was the last, the object is destroyed here, so
    // no member may be touched afterwards.
    release();
}

void Director::restartDirector() {
    // The scheduler, dispatcher, renderer, console and view live on through a restart. Only what
    // reset() took down is set up again: render state, texture cache, the action manager's update
    // and the configuration listener. The loop stays stopped until a scene is run.
    reset();
    RenderState::initialize();
    initTextureCache();
    _scheduler->scheduleUpdate(_actionManager, Scheduler::PRIORITY_SYSTEM, false);
    listenForConfigFiles();
    PoolManager::getInstance()->getCurrentPool()->clear();
}

void Director::destroyTextureCache() {
    if (!_textureCache) return;
    _textureCache->waitForQuit();
    // Cleared before the release so that scene code does not find a pointer to a freed cache, and
    // only when the published cache is this one.
    if (sceneServices().textureCache == _textureCache) sceneServices().textureCache = nullptr;
    GE_SAFE_RELEASE_NULL(_textureCache);
}

void Director::initTextureCache() {
    _textureCache = new TextureCache(_scheduler);
    // During init() the host is not this director yet, so publishServices does the publishing; on
    // a restart it is, and the new cache replaces the old pointer here.
    if (sceneServices().host == this) sceneServices().textureCache = _textureCache;
}

// --- DisplayLinkDirector -------------------------------------------------------------------------

void DisplayLinkDirector::startAnimation() {
    double now = 0.0;
    if (readClock(&now)) _lastUpdate = now;
    _invalid = false;
    // Called through the protocol: the core never needs the platform's class details.
    if (ApplicationProtocol* app = Application::getInstance()) app->setAnimationInterval(_animationInterval);
    // Time spent before the loop started, loading for example, does not count as the first frame's
    // delta.
    _nextDeltaTimeZero = true;
}

void DisplayLinkDirector::stopAnimation() {
    _invalid = true;
}

void DisplayLinkDirector::setAnimationInterval(float interval) {
    _animationInterval = interval;
    renderServices().shaderTime = static_cast<float>(_totalFrames) * _animationInterval;
    // A running loop is stopped and started so that the application receives the new interval,
    // which also makes the next delta zero. A stopped loop only stores the value, and
    // startAnimation passes it on later.
    if (!_invalid) {
        stopAnimation();
        startAnimation();
    }
}

void DisplayLinkDirector::mainLoop() {
    // Purge and restart wait for the start of a loop turn, so the director is not torn down in the
    // middle of its own frame. When both are requested, the purge wins.
    if (_purgeDirectorInNextLoop) {
        _purgeDirectorInNextLoop = false;
        purgeDirector();  // this director is gone after the call
    } else if (_restartDirectorInNextLoop) {
        _restartDirectorInNextLoop = false;
        restartDirector();
    } else if (!_invalid) {
        drawScene();
        // Autoreleased objects live until the end of the frame that created them; whatever must
        // last longer has to be retained before this point.
        PoolManager::getInstance()->getCurrentPool()->clear();
    }
}

}  // namespace ge2d
