#include "game/app/HostAppDelegate.h"

#include "audio/SimpleAudioEngine.h"
#include "core/base/Log.h"
#include "director/Director.h"
#include "director/GLView.h"
#include "game/app/AppDelegate.h"
#include "game/app/adverts/AdHost.h"
#include "game/app/adverts/AdvertChoice.h"
#include "game/data/GameData.h"
#include "scene/Scene.h"

namespace kolva {

using namespace ge2d;

HostAppDelegate::~HostAppDelegate() {
    stopAdverts();
}

void HostAppDelegate::initGLContextAttrs() {
    GLView::setGLContextAttrs(GLContextAttrs{8, 8, 8, 8, 24, 8});
}

bool HostAppDelegate::applicationDidFinishLaunching() {
    Director* director = Director::getInstance();
    GLView* glView = director->getOpenGLView();
    if (!glView) {
        logMessage("APP: no GL view to run in");
        return false;
    }
    director->setAnimationInterval(1.0f / 60);
    director->setProjection(Director::Projection::_2D);
    const Size design = AppDelegate::DesignSize(glView->getFrameSize());
    glView->setDesignResolutionSize(design.width, design.height, ResolutionPolicy::NO_BORDER);
    // Before the scene: a scene that hears the adverts itself sets its delegates on entry.
    startAdverts(_adverts);
    Scene* scene = _makeScene ? _makeScene() : nullptr;
    if (!scene) {
        logMessage("APP: no scene to run");
        return false;
    }
    director->runWithScene(scene);
    return true;
}

void HostAppDelegate::applicationDidEnterBackground() {
    logMessage("APP: background");
    Director::getInstance()->stopAnimation();
    // A run on screen is kept, to be resumed at the next start.
    if (GameData::GetInstance()->GetCurrentStage()) GameData::GetInstance()->SaveRunSnapshot();
    AdHost::enterBackground();
    // As the game does: the music waits in the background (only when something made sound).
    if (GEAudio::SimpleAudioEngine::hasInstance())
        GEAudio::SimpleAudioEngine::getInstance()->pauseBackgroundMusic();
}

void HostAppDelegate::applicationWillEnterForeground() {
    logMessage("APP: foreground");
    Director::getInstance()->startAnimation();
    AdHost::enterForeground();
    if (GEAudio::SimpleAudioEngine::hasInstance())
        GEAudio::SimpleAudioEngine::getInstance()->resumeBackgroundMusic();
}

}  // namespace kolva
