#pragma once
// Director: the engine's single central object. It owns the per-frame services (scheduler,
// action manager, event dispatcher, renderer, texture cache, console), holds the GL view,
// the window size and the projection, keeps the running scene and the scene stack and the
// three matrix stacks, and runs the frame. DisplayLinkDirector is its one concrete form,
// driven by the platform's frame driver through mainLoop.
//
// Index: lifetime; services; GL view and projection; matrix stacks; scenes; animation and
// the frame; statistics; teardown; members; DisplayLinkDirector.
//
// Time: frame deltas and the frame cost come from a monotonic clock (a wall-clock step
// never becomes a huge delta). A headless run installs its own clock with setFrameClock so
// that every frame has the same delta.

#include <cstdint>
#include <functional>
#include <vector>

#include "core/base/Ref.h"
#include "core/base/Vector.h"
#include "core/math/Geometry.h"
#include "core/math/Mat4.h"
#include "core/math/Vec2.h"
#include "renderer/MatrixStack.h"
#include "renderer/RenderServices.h"
#include "scene/SceneServices.h"

namespace ge2d {

class ActionManager;
class Console;
class EventCustom;
class EventDispatcher;
class GLView;
class Node;
class Renderer;
class Scene;
class Scheduler;
class TextureCache;
namespace experimental {
class FrameBuffer;
}

// The scenes' host: it answers for the window, the projection and the running scene
// (SceneServices), and hands the layers below their services when it starts.
class Director : public Ref, public SceneHost {
public:
    using Projection = ge2d::Projection;

    // Names of the director's custom events.
    static const char* const EVENT_PROJECTION_CHANGED;
    static const char* const EVENT_AFTER_DRAW;
    static const char* const EVENT_AFTER_VISIT;
    static const char* const EVENT_BEFORE_UPDATE;
    static const char* const EVENT_AFTER_UPDATE;

    // Reads a monotonic time in seconds; false when the clock cannot be read.
    using FrameClock = std::function<bool(double* seconds)>;

    // --- lifetime ------------------------------------------------------------------------
    // The single director (a DisplayLinkDirector), made and initialised on first use.
    static Director* getInstance();
    // Whether the director exists, without making it.
    static bool hasInstance() { return s_sharedDirector != nullptr; }

    ~Director() override;
    virtual bool init();
    void setDefaultValues();
    // Asks the next main-loop pass to purge the director.
    void end() { _purgeDirectorInNextLoop = true; }

    // --- services --------------------------------------------------------------------------
    Scheduler* getScheduler() const { return _scheduler; }
    ActionManager* getActionManager() const { return _actionManager; }
    EventDispatcher* getEventDispatcher() const { return _eventDispatcher; }
    Renderer* getRenderer() const { return _renderer; }
    TextureCache* getTextureCache() const { return _textureCache; }
    Console* getConsole() const { return _console; }

    // --- GL view and projection -------------------------------------------------------------
    GLView* getGLView() const { return _openGLView; }
    GLView* getOpenGLView() const { return _openGLView; }
    void setGLView(GLView* glView);
    void setGLDefaultValues();
    void setProjection(Projection projection) override;
    Projection getProjection() const override { return _projection; }
    void setViewport() override;
    // The window size in points (the design resolution once a GL view is set).
    const Size& getWinSize() const override { return _winSizeInPoints; }
    Size getWinSizeInPixels() const { return _winSizeInPoints * _contentScaleFactor; }
    // The visible part of the design area (the whole window without a GL view).
    Size getVisibleSize() const;
    Vec2 getVisibleOrigin() const;
    float getContentScaleFactor() const { return _contentScaleFactor; }
    // Points to pixels; 1 in this game. Fonts and layouts made afterwards follow it.
    void setContentScaleFactor(float scaleFactor) {
        if (scaleFactor > 0.0f) _contentScaleFactor = scaleFactor;
    }
    // The eye distance of the three-dimensional projection.
    float getZEye() const override;
    // View coordinates (y down, design units) to scene coordinates (y up).
    Vec2 convertToGL(const Vec2& point) const override;

    // --- matrix stacks (the renderer's, see MatrixStack): an unknown kind changes nothing ---
    MatrixStack& getMatrixStack() const { return *_matrices; }
    void pushMatrix(MATRIX_STACK_TYPE type) { _matrices->pushMatrix(type); }
    // Never pops a stack's last matrix: the stacks are never empty.
    void popMatrix(MATRIX_STACK_TYPE type) { _matrices->popMatrix(type); }
    void loadIdentityMatrix(MATRIX_STACK_TYPE type) { _matrices->loadIdentityMatrix(type); }
    void loadMatrix(MATRIX_STACK_TYPE type, const Mat4& mat) { _matrices->loadMatrix(type, mat); }
    // top = top * mat, in place.
    void multiplyMatrix(MATRIX_STACK_TYPE type, const Mat4& mat) { _matrices->multiplyMatrix(type, mat); }
    const Mat4& getMatrix(MATRIX_STACK_TYPE type) const { return _matrices->getMatrix(type); }
    void pushModelView(const Mat4& mat) { _matrices->pushModelView(mat); }
    void popModelView() { _matrices->popModelView(); }
    // Empties the three stacks and pushes one identity on each.
    void initMatrixStack() { _matrices->reset(); }
    void resetMatrixStack() { initMatrixStack(); }
    size_t getMatrixStackDepth(MATRIX_STACK_TYPE type) const { return _matrices->getDepth(type); }

    // --- scenes ---------------------------------------------------------------------------------
    Scene* getRunningScene() const override { return _runningScene; }
    Scene* getNextScene() const { return _nextScene; }
    size_t getSceneStackSize() const { return _scenesStack.size(); }
    // For the first scene: pushes it, makes it the next scene and starts the animation.
    void runWithScene(Scene* scene);
    // Replaces the top of the scene stack; the frame switches at its next scene step.
    void replaceScene(Scene* scene);
    // Leaves the running scene and enters the next one (called by the frame).
    void setNextScene();
    bool isSendCleanupToScene() const { return _sendCleanupToScene; }
    Node* getNotificationNode() const { return _notificationNode; }
    // Retained; visited after the scene every frame.
    void setNotificationNode(Node* node);

    // --- animation and the frame ------------------------------------------------------------------
    virtual void setAnimationInterval(float interval) = 0;
    virtual void stopAnimation() = 0;
    virtual void startAnimation() = 0;
    virtual void mainLoop() = 0;
    float getAnimationInterval() const { return _animationInterval; }
    // Keeps drawing (four frames a second) but skips the update phase.
    void pause();
    void resume();
    bool isPaused() const { return _paused; }
    // One frame: delta time, update, scene switch, render, present.
    void drawScene();
    // A test option (see the platform's launch options): while set, a frame neither visits,
    // renders nor presents the scene unless the game queued render work of its own; it still
    // measures its time, updates, switches scenes and ends with the after-draw event, so the
    // game goes on exactly as when it is drawn. Never set in play.
    void setDrawSkipped(bool skipped) { _drawSkipped = skipped; }
    bool isDrawSkipped() const { return _drawSkipped; }
    void calculateDeltaTime();
    float getDeltaTime() const { return _deltaTime; }
    unsigned int getTotalFrames() const { return _totalFrames; }
    // Installs the clock of frame deltas; an empty function restores the monotonic clock.
    void setFrameClock(FrameClock clock);
    // Whether frames follow an installed clock (a headless run) rather than the wall.
    bool hasFrameClock() const { return static_cast<bool>(_frameClock); }

    // --- statistics -----------------------------------------------------------------------------
    void setDisplayStats(bool displayStats) { _displayStats = displayStats; }
    bool isDisplayStats() const { return _displayStats; }
    float getSecondsPerFrame() const { return _secondsPerFrame; }
    float getFrameRate() const { return _frameRate; }
    void showStats();
    void calculateMPF();
    void createStatsLabel();

    // --- teardown -------------------------------------------------------------------------------
    void reset();
    void purgeDirector();
    void restartDirector();
    void destroyTextureCache();
    void initTextureCache();

protected:
    friend class GLView;

    Director() = default;
    void dispatchDirectorEvent(EventCustom* event);
    void skipDraw();
    // The GL view's design size changed: follow it.
    void onDesignSizeChanged();
    bool readClock(double* seconds) const;
    void createServices();
    // Hands the services to the layers below (RenderServices, SceneServices), or takes
    // them back (only when they are still this director's).
    void publishServices();
    void withdrawServices();
    void listenForConfigFiles();
    void applyPixelFormatDefault();

    bool _purgeDirectorInNextLoop = false;
    bool _restartDirectorInNextLoop = false;
    MatrixStack* _matrices = &renderServices().matrices;
    Scheduler* _scheduler = nullptr;
    ActionManager* _actionManager = nullptr;
    EventDispatcher* _eventDispatcher = nullptr;
    EventCustom* _eventProjectionChanged = nullptr;
    EventCustom* _eventAfterDraw = nullptr;
    EventCustom* _eventAfterVisit = nullptr;
    EventCustom* _eventBeforeUpdate = nullptr;
    EventCustom* _eventAfterUpdate = nullptr;
    float _deltaTime = 0.0f;
    GLView* _openGLView = nullptr;
    TextureCache* _textureCache = nullptr;
    float _animationInterval = 1.0f / 60;
    float _oldAnimationInterval = 1.0f / 60;
    bool _displayStats = false;
    float _accumDt = 0.0f;
    float _frameRate = 0.0f;
    bool _paused = false;
    bool _drawSkipped = false;
    unsigned int _totalFrames = 0;
    float _secondsPerFrame = 1.0f;
    Scene* _runningScene = nullptr;
    Scene* _nextScene = nullptr;
    bool _sendCleanupToScene = false;
    Vector<Scene*> _scenesStack;
    // Seconds on the frame clock at the last delta computation.
    double _lastUpdate = 0.0;
    bool _nextDeltaTimeZero = false;
    Projection _projection = Projection::DEFAULT;
    Size _winSizeInPoints;
    float _contentScaleFactor = 1.0f;
    Node* _notificationNode = nullptr;
    Renderer* _renderer = nullptr;
    experimental::FrameBuffer* _defaultFBO = nullptr;
    Console* _console = nullptr;
    bool _isStatusLabelUpdated = true;
    FrameClock _frameClock;

    static Director* s_sharedDirector;
};

// The director driven by the platform's frame driver.
class DisplayLinkDirector : public Director {
public:
    void setAnimationInterval(float interval) override;
    void stopAnimation() override;
    void startAnimation() override;
    void mainLoop() override;
    bool isAnimationStopped() const { return _invalid; }

protected:
    friend class Director;
    DisplayLinkDirector() = default;

    bool _invalid = false;
};

}  // namespace ge2d
