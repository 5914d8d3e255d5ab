#pragma once
// GLView: the platform-neutral view that shows the engine's GL surface.
//
// For the platform layer (engine/platform/GLViewImpl): derive from GLView, implement the
// four pure operations (end, isOpenGLReady, swapBuffers, setIMEKeyboardState), call
// setFrameSize with the surface size in pixels when the view is made, and feed raw touches
// (pixels, origin top left, at most kMaxTouchesPerCall per call) into the four
// handleTouches* handlers. Call cancelAllTouches when the window loses focus, so a finger
// whose end never arrives does not keep its slot. pollEvents is the place to pump the
// platform's event queue: the director calls it at the start of every frame.
//
// Index: ResolutionPolicy, GLContextAttrs; GLView: platform surface; frame and design
// resolution; viewport and scissor; touches; members.

#include <cstdint>
#include <string>

#include "core/base/Ref.h"
#include "scene/events/EventTouch.h"
#include "core/math/Geometry.h"
#include "core/math/Vec2.h"

namespace ge2d {

// How the design area maps onto the frame.
enum class ResolutionPolicy : int32_t {
    EXACT_FIT = 0,     // x and y scale independently
    NO_BORDER = 1,     // the larger ratio: the design area covers the frame, parts fall outside
    SHOW_ALL = 2,      // the smaller ratio: all of the design area shows, borders remain
    FIXED_HEIGHT = 3,  // the height ratio; the design width is recomputed
    FIXED_WIDTH = 4,   // the width ratio; the design height is recomputed
    UNSET = 5,         // as EXACT_FIT
};

// Bits of the surface the platform view creates.
struct GLContextAttrs {
    int redBits = 5;
    int greenBits = 6;
    int blueBits = 5;
    int alphaBits = 0;
    int depthBits = 16;
    int stencilBits = 0;
};

class GLView : public Ref {
public:
    // Entries beyond this in one touch call are ignored (a platform batch holds at most 10).
    static constexpr int kMaxTouchesPerCall = 10;

    GLView();
    ~GLView() override;

    // --- the platform surface ------------------------------------------------------------
    // Ends drawing for good: stops the frame driver, drops the native view and releases this
    // view once (the reference the director held; the director forgets it before the call).
    virtual void end() = 0;
    virtual bool isOpenGLReady() = 0;
    virtual void swapBuffers() = 0;
    virtual void setIMEKeyboardState(bool open) = 0;
    virtual bool windowShouldClose() { return false; }
    virtual void pollInputEvents() { pollEvents(); }
    virtual void pollEvents() {}

    // --- frame and design resolution ------------------------------------------------------
    virtual const Size& getFrameSize() const { return _screenSize; }
    // Sets the frame and the design size to (width, height); recomputes nothing.
    virtual void setFrameSize(float width, float height);
    virtual void setFrameZoomFactor(float zoomFactor) {}
    virtual float getFrameZoomFactor() const { return 1.0f; }
    virtual void setCursorVisible(bool visible) {}
    virtual int getRetinaFactor() const { return 1; }
    virtual bool setContentScaleFactor(float scaleFactor) { return false; }
    virtual float getContentScaleFactor() const { return 1.0f; }
    virtual bool isRetinaDisplay() const { return false; }
    // The native view, or null when there is none.
    virtual void* getEAGLView() const { return nullptr; }
    virtual Size getVisibleSize() const;
    virtual Vec2 getVisibleOrigin() const;
    virtual Rect getVisibleRect() const;
    // A zero width or height is ignored entirely (the policy is not stored either).
    virtual void setDesignResolutionSize(float width, float height, ResolutionPolicy resolutionPolicy);
    virtual const Size& getDesignResolutionSize() const { return _designResolutionSize; }

    // --- viewport and scissor, in design units ---------------------------------------------
    // Stores the cameras' default viewport in frame pixels; makes no GL call itself.
    virtual void setViewPortInPoints(float x, float y, float w, float h);
    virtual void setScissorInPoints(float x, float y, float w, float h);
    virtual bool isScissorEnabled();
    virtual Rect getScissorRect() const;
    virtual void setViewName(const std::string& viewname) { _viewName = viewname; }
    const std::string& getViewName() const { return _viewName; }

    // --- touches: raw positions in frame pixels, origin top left ------------------------------
    virtual void handleTouchesBegin(int num, const intptr_t ids[], const float xs[], const float ys[]);
    virtual void handleTouchesMove(int num, const intptr_t ids[], const float xs[], const float ys[]);
    virtual void handleTouchesEnd(int num, const intptr_t ids[], const float xs[], const float ys[]);
    virtual void handleTouchesCancel(int num, const intptr_t ids[], const float xs[], const float ys[]);
    // Cancels every live touch in one CANCELLED event and frees all slots.
    void cancelAllTouches();
    // Number of touch slots in use (process-wide).
    static int getLiveTouchCount();

    const Rect& getViewPortRect() const { return _viewPortRect; }
    float getScaleX() const { return _scaleX; }
    float getScaleY() const { return _scaleY; }
    ResolutionPolicy getResolutionPolicy() const { return _resolutionPolicy; }

    static void setGLContextAttrs(const GLContextAttrs& glContextAttrs);
    static GLContextAttrs getGLContextAttrs();

protected:
    void updateDesignResolutionSize();
    // Raw frame pixels to view coordinates in design units (y still down).
    Vec2 toDesign(float x, float y) const;
    void handleTouchesOfEndOrCancel(EventTouch::EventCode code, int num, const intptr_t ids[],
                                    const float xs[], const float ys[]);
    // The touch held in a slot (null when none); the slot table is shared by every view.
    static Touch*& touchInSlot(int slot);

    Size _screenSize;
    Size _designResolutionSize;
    Rect _viewPortRect;
    std::string _viewName;
    float _scaleX = 1.0f;
    float _scaleY = 1.0f;
    ResolutionPolicy _resolutionPolicy = ResolutionPolicy::UNSET;
};

}  // namespace ge2d
