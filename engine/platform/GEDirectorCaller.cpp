/*
 * Drives the director's main loop from a display link on the current run loop. Starting first
 * stops the old link, so the driver has one link at most. When the link fires, the view's GL
 * context is made current, if there is a view, before the pass runs.
 */
#include "platform/GEDirectorCaller.h"

#include "director/Director.h"
#include "director/GLView.h"
#include "platform/GEEAGLView.h"
#include "platform/PlatformDefaults.h"
#include "platform/RunLoop.h"

namespace ge2d {

namespace {
GEDirectorCaller* s_sharedDirectorCaller = nullptr;
}  // namespace

GEDirectorCaller* GEDirectorCaller::sharedDirectorCaller() {
    if (!s_sharedDirectorCaller) s_sharedDirectorCaller = new GEDirectorCaller();
    return s_sharedDirectorCaller;
}

void GEDirectorCaller::destroy() {
    if (!s_sharedDirectorCaller) return;
    s_sharedDirectorCaller->stopMainLoop();
    delete s_sharedDirectorCaller;
    s_sharedDirectorCaller = nullptr;
}

GEDirectorCaller::~GEDirectorCaller() {
    stopMainLoop();
}

void GEDirectorCaller::startMainLoop() {
    stopMainLoop();
    // The callback holds a bare `this`, so the link must be invalidated before the driver goes;
    // the destructor does that.
    auto link = platform::DisplayLink::create([this](platform::DisplayLink* sender) { doCaller(sender); });
    link->setFrameInterval(_interval);
    link->addToRunLoop(platform::RunLoop::current());
    _displayLink = link.get();
}

void GEDirectorCaller::stopMainLoop() {
    if (!_displayLink) return;
    platform::DisplayLink* link = _displayLink;
    // Cleared first, because invalidating may end the link's life.
    _displayLink = nullptr;
    link->invalidate();
}

void GEDirectorCaller::setAnimationInterval(double seconds) {
    stopMainLoop();
    // Truncated: 0.04 s is 2.4 refreshes and gives 2.
    _interval = static_cast<int>(seconds * platform::kRefreshRate);
    // This starts the loop even if it was stopped before.
    startMainLoop();
}

void GEDirectorCaller::doCaller(platform::DisplayLink*) {
    Director* director = Director::getInstance();
    if (GLView* glView = director->getOpenGLView()) {
        if (auto* view = static_cast<GEEAGLView*>(glView->getEAGLView())) view->makeContextCurrent();
    }
    // The pass may purge the director and destroy this driver: nothing may follow it.
    director->mainLoop();
}

}  // namespace ge2d
