// `kolva --scene particles`: the particle showcase (see ParticleEffects.h for its pieces).
// A burst goes off at the start and removes itself; a ring of particles circles below it for
// as long as the scene runs; a head moved by an action draws a streak across the middle for
// one second, then stops, and the streak fades away. Headless runs seed rand() the same way
// every time, so a replay draws the same frames.
//
// Log lines (for the end-to-end test): "SHOWCASE: burst left its parent in frame N".

#include "game/app/scenes/ParticleScene.h"

#include <new>

#include "scene/actions/PropertyActions.h"
#include "core/base/Log.h"
#include "game/app/HostScene.h"
#include "game/app/scenes/ParticleEffects.h"

namespace kolva {

using namespace ge2d;

namespace {

class ParticleScene : public HostScene {
public:
    static ParticleScene* create() {
        auto* scene = new (std::nothrow) ParticleScene();
        if (!scene) return nullptr;
        if (!scene->initShowcase()) {
            scene->release();
            return nullptr;
        }
        scene->autorelease();
        return scene;
    }

    // Before the streak's own update (priority 0), so it records where the head is now.
    void update(float dt) override {
        HostScene::update(dt);
        ++_frame;
        _streak->setPosition(_head->getPosition());
    }

private:
    bool initShowcase() {
        if (!initWith(particles::kBackground, false)) return false;
        Texture2D* disc = particles::makeDiscTexture();
        Texture2D* white = particles::makeWhiteTexture();
        ParticleSystemQuad* burst = particles::makeBurst(disc);
        ParticleSystemQuad* ring = particles::makeRing(disc);
        _streak = particles::makeStreak(white);
        _head = Node::create();
        if (!burst || !ring || !_streak || !_head) {
            logMessage("SHOWCASE: cannot make the particle showcase");
            return false;
        }
        burst->setPosition(particles::kBurstCentre);
        burst->setOnExitCallback(
            [this]() { logMessage("SHOWCASE: burst left its parent in frame %d", _frame); });
        ring->setPosition(particles::kRingCentre);
        _head->setPosition(particles::kStreakFrom);
        _head->runAction(MoveTo::create(particles::kStreakMove, particles::kStreakTo));
        addChild(ring);
        addChild(_streak);
        addChild(burst);
        addChild(_head);
        scheduleUpdateWithPriority(-1);
        return true;
    }

    Node* _head = nullptr;
    MotionStreak* _streak = nullptr;
    int _frame = 0;
};

}  // namespace

Scene* makeParticleScene() {
    return ParticleScene::create();
}

}  // namespace kolva
