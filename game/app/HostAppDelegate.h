#pragma once
// The application delegate of the runs that are not the whole game: a showcase scene
// (--scene), the bare stage (--stage) or a run straight away (--play). It sets up the director
// as the game does (1/60 s frames, design height 1280 with the frame's aspect ratio,
// resolution policy 1) and runs the scene its factory makes. It also starts the launch's
// advert service (AdvertChoice: the ad SDK with the given environment, offline on its shipped
// list by default) and stops it when it goes. The whole game runs on AppDelegate.

#include <functional>

#include "ads/core/WQRuntime.h"
#include "director/Application.h"

namespace ge2d {
class Scene;
}

namespace kolva {

class HostAppDelegate : public ge2d::Application {
public:
    using SceneFactory = std::function<ge2d::Scene*()>;

    explicit HostAppDelegate(SceneFactory makeScene, WQEnvironment adverts = {})
        : _makeScene(std::move(makeScene)), _adverts(std::move(adverts)) {}
    ~HostAppDelegate() override;

    void initGLContextAttrs() override;
    bool applicationDidFinishLaunching() override;
    void applicationDidEnterBackground() override;
    void applicationWillEnterForeground() override;

private:
    SceneFactory _makeScene;
    WQEnvironment _adverts;
};

}  // namespace kolva
