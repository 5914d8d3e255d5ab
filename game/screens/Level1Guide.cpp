#include "game/screens/Level1Guide.h"

#include "scene/Sprite.h"
#include "scene/actions/ActionInterval.h"
#include "scene/actions/PropertyActions.h"

using namespace ge2d;

Sprite* Level1Guide::NewFinger(float delay) {
    Sprite* finger = Sprite::createWithSpriteFrameName("howplay_finger.png");
    if (!finger) finger = Sprite::create();
    finger->runAction(RepeatForever::create(
        Sequence::create(ScaleTo::create(0.2f, 0.9f), DelayTime::create(delay), ScaleTo::create(0.3f, 1.1f),
                         DelayTime::create(1.0f), nullptr)));
    finger->runAction(RepeatForever::create(Sequence::create(
        FadeIn::create(0), MoveBy::create(0.2f, Vec2(0, 50)), DelayTime::create(delay),
        MoveBy::create(0.3f, Vec2(0, -50)), FadeOut::create(0.2f), DelayTime::create(0.8f), nullptr)));
    return finger;
}
