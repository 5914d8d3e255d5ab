/*
 * Links a tower node to its data records and to the aiming rule. Init loads the records and the
 * image, then Update hands timer and target to UpdateAim, which calls back to fire through the
 * stage. LevelUp swaps record and image in place. MergeInto and BeDestory both end with the node
 * removing itself after 0.3 s.
 */
#include "game/stage/Tower.h"

#include <new>

#include "core/base/Log.h"
#include "core/util/Utils.h"
#include "game/rules/Combat.h"
#include "game/data/GameData.h"
#include "game/stage/GameStage.h"
#include "game/stage/Monster.h"
#include "game/display/zuDisplay.h"
#include "scene/Sprite.h"
#include "scene/SpriteFrameCache.h"
#include "scene/actions/ActionEase.h"
#include "scene/actions/ActionInstant.h"
#include "scene/actions/ActionInterval.h"
#include "scene/actions/PropertyActions.h"

using namespace ge2d;

Tower* Tower::create() {
    auto* tower = new (std::nothrow) Tower();
    if (!tower) return nullptr;
    tower->init();
    tower->autorelease();
    return tower;
}

Tower::~Tower() = default;

bool Tower::Init(int kind, int level, GameStage* stage) {
    GameData* data = GameData::GetInstance();
    m_stage = stage;
    m_kind = kind;
    m_level = level;
    m_record = data->GetTowerConfig(kind, level);
    m_upgrade = data->GetUpgradeConfig(kind, data->GetUpgradeStep(kind));
    // File names count from 0 while kind and level count from 1: kind 2, level 3 uses t1_2.png.
    m_image = NewFrameSprite(formatString("t%d_%d.png", kind - 1, level - 1));
    addChild(m_image);
    if (!m_record) logMessage("TOWER: no record for kind %d level %d", kind, level);
    return m_record != nullptr;
}

int Tower::GetAttackRange() const {
    return m_record ? EffectiveRange(*m_record, m_upgrade) : 0;
}

bool Tower::IsInRange(const Monster* monster) const {
    return InReach(getPosition(), GetAttackRange(), monster->getPosition(), monster->GetRadius());
}

void Tower::Update(float dt) {
    if (!m_record || !m_stage) {
        // Without a record or a stage there is no aiming, but the time still counts towards the
        // next shot.
        m_fireTimer += dt;
        return;
    }
    const TowerAim aim{getPosition(), GetAttackRange(), m_record->shotInterval};
    UpdateAim(aim, m_fireTimer, dt, m_target, m_stage->GetMonsters(),
              [this](Monster* target) { m_stage->FireBullet(this, target); });
}

void Tower::LevelUp() {
    ++m_level;
    // The upgrade record stays, because it depends on the kind and not on the level.
    m_record = GameData::GetInstance()->GetTowerConfig(m_kind, m_level);
    // If the new level has no frame, the old image is kept.
    if (SpriteFrame* frame = SpriteFrameCache::getInstance()->getSpriteFrameByName(
            formatString("t%d_%d.png", m_kind - 1, m_level - 1))) {
        m_image->setSpriteFrame(frame);
    }
}

void Tower::ShowRangeCircle(bool on) {
    if (on) {
        if (m_rangeCircle) return;
        m_rangeCircle = NewFrameSprite("circle_2.png");
        // 150 degrees per second is a full turn in 2.4 s.
        m_rangeCircle->runAction(RepeatForever::create(RotateBy::create(1.0f, 150.0f)));
        addChild(m_rangeCircle);
    } else if (m_rangeCircle) {
        m_rangeCircle->removeFromParent();
        // The tower holds no reference of its own, so the pointer is cleared along with the
        // removal; that also lets the next call make a new circle.
        m_rangeCircle = nullptr;
    }
}

// The point is in the parent's coordinates, like the tower's own position.
void Tower::MergeInto(const Vec2& point) {
    runAction(
        Sequence::create(EaseSineIn::create(MoveTo::create(0.3f, point)), RemoveSelf::create(), nullptr));
}

void Tower::BeDestory() {
    // The stage is told first, while the link still exists. Clearing m_stage then keeps Update
    // from aiming or firing during the fade.
    if (m_stage) m_stage->OnTowerDestroyed(this);
    m_stage = nullptr;
    m_target = nullptr;
    // The image fades while the tower waits out the same 0.3 s before it leaves the stage.
    m_image->runAction(FadeOut::create(0.3f));
    runAction(Sequence::create(DelayTime::create(0.3f), RemoveSelf::create(), nullptr));
}
