#include "game/app/scenes/SoundScene.h"

#include <algorithm>

#include "core/base/Log.h"
#include "scene/events/EventDispatcher.h"
#include "scene/events/EventListenerTouch.h"
#include "core/files/FileUtils.h"
#include "game/app/HostScene.h"
#include "game/play/GameDefaults.h"
#include "game/play/SoundManager.h"

namespace kolva {

namespace {

// Effect 6 is the button click.
const ge2d::Color3B kSoundColour(90, 60, 140);

class SoundScene : public HostScene {
public:
    static SoundScene* create() {
        auto* scene = new (std::nothrow) SoundScene();
        if (!scene) return nullptr;
        if (!scene->initWith(kSoundColour, false)) {
            scene->release();
            return nullptr;
        }
        scene->listenForTaps();
        scene->autorelease();
        return scene;
    }

    void onEnter() override {
        HostScene::onEnter();
        useResourceFolder();
        SoundManager* sound = SoundManager::GetInstance();
        sound->PreloadEffects();
        sound->PlayMusic(gamedefaults::kMusicFile);
    }

private:
    // The game finds its sounds through the "res/" search path, as the application adds it.
    static void useResourceFolder() {
        ge2d::FileUtils* files = ge2d::FileUtils::getInstance();
        std::vector<std::string> paths = files->getSearchPaths();
        bool present = std::any_of(paths.begin(), paths.end(), [](const std::string& p) {
            return p.size() >= 4 && p.compare(p.size() - 4, 4, "res/") == 0;
        });
        if (!present) files->addSearchPath("res/");
    }

    void listenForTaps() {
        auto* touches = ge2d::EventListenerTouchOneByOne::create();
        touches->onTouchBegan = [](ge2d::Touch*, ge2d::Event*) {
            ge2d::logMessage("SOUND: click");
            SoundManager::GetInstance()->PlayEffect(effect::Click);
            return true;
        };
        getEventDispatcher()->addListenerWithSceneGraphPriority(touches, this);
    }
};

}  // namespace

ge2d::Scene* makeSoundScene() {
    return SoundScene::create();
}

}  // namespace kolva
