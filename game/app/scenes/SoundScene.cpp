/*
 * Plays the game's music and clicks on taps, both through the shared SoundManager. Creation sets
 * up the background and the touch listener; sound starts only when the scene is entered.
 */
#include "game/app/scenes/SoundScene.h"

#include "core/base/Log.h"
#include "scene/events/EventDispatcher.h"
#include "scene/events/EventListenerTouch.h"
#include "game/app/HostScene.h"
#include "game/rules/GameDefaults.h"
#include "game/display/SoundManager.h"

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
            // Autorelease comes last in create, so a failed init must give up the scene's
            // reference here.
            scene->release();
            return nullptr;
        }
        scene->listenForTaps();
        scene->autorelease();
        return scene;
    }

    void onEnter() override {
        HostScene::onEnter();
        SoundManager* sound = SoundManager::GetInstance();
        // Effects are requested before the music starts, ahead of the first tap's click.
        sound->PreloadEffects();
        sound->PlayMusic(gamedefaults::kMusicFile);
    }

private:
    void listenForTaps() {
        auto* touches = ge2d::EventListenerTouchOneByOne::create();
        // The handler captures nothing: it fetches the SoundManager at each tap and logs before
        // playing.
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
