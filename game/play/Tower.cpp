/*
 * Shows a tower on the stage and runs its aiming: each Update advances the fire timer, then either
 * serves the held target or looks for one in the stage's monster list. Init must follow create, as
 * it supplies the stage, the record and the image the other methods work on. Shots and the notice
 * of a removal go back to the stage.
 */
#include "game/play/Tower.h"

#include <new>

#include "core/base/Log.h"
#include "core/util/Utils.h"
#include "game/play/GameData.h"
#include "game/play/GameStage.h"
#include "game/play/Monster.h"
#include "game/play/zuDisplay.h"
#include "scene/Sprite.h"
#include "scene/SpriteFrameCache.h"
#include "scene/actions/ActionEase.h"
#include "scene/actions/ActionInstant.h"
#include "scene/actions/ActionInterval.h"
#include "scene/actions/PropertyActions.h"

using namespace ge2d;

int EffectiveRange(const TowerConfig& record, const UpgradeConfig* upgrade) {
    if (!upgrade) return record.range;
    return record.range + static_cast<int>(static_cast<float>(record.range) * upgrade->rangeBonus);
}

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
    // The file names count from 0: kind 1 at level 1 shows t0_0.png.
    m_image = NewFrameSprite(formatString("t%d_%d.png", kind - 1, level - 1));
    addChild(m_image);
    if (!m_record) logMessage("TOWER: no record for kind %d level %d", kind, level);
    return m_record != nullptr;
}

int Tower::GetAttackRange() const {
    return m_record ? EffectiveRange(*m_record, m_upgrade) : 0;
}

bool Tower::IsInRange(const Monster* monster) const {
    const float reach = monster->GetRadius() + static_cast<float>(GetAttackRange());
    return getPosition().distance(monster->getPosition()) <= reach;
}

void Tower::Update(float dt) {
    // Time counts without a target too, so a tower that has waited out its interval fires the
    // frame after it chooses. With an interval of 0.5 and frames of 0.2, the timer reaches 0.6 on
    // the third frame, fires and restarts at 0.
    m_fireTimer += dt;
    if (!m_record || !m_stage) return;
    if (m_target) {
        if (m_target->IsDone() || !IsInRange(m_target)) {
            m_target = nullptr;
        } else if (m_fireTimer >= m_record->shotInterval) {
            m_fireTimer = 0;
            m_stage->FireBullet(this, m_target);
        }
        return;
    }
    for (Monster* m : m_stage->GetMonsters()) {
        if (!m->IsDone() && IsInRange(m)) {
            m_target = m;
            return;
        }
    }
}

void Tower::LevelUp() {
    ++m_level;
    m_record = GameData::GetInstance()->GetTowerConfig(m_kind, m_level);
    // When the cache has no such frame, the former level's image stays.
    if (SpriteFrame* frame = SpriteFrameCache::getInstance()->getSpriteFrameByName(
            formatString("t%d_%d.png", m_kind - 1, m_level - 1))) {
        m_image->setSpriteFrame(frame);
    }
}

void Tower::ShowRangeCircle(bool on) {
    if (on) {
        // A second circle would overwrite the pointer to the first, which could then no longer be
        // removed here.
        if (m_rangeCircle) return;
        m_rangeCircle = NewFrameSprite("circle_2.png");
        m_rangeCircle->runAction(RepeatForever::create(RotateBy::create(1.0f, 150.0f)));
        addChild(m_rangeCircle);
    } else if (m_rangeCircle) {
        m_rangeCircle->removeFromParent();
        m_rangeCircle = nullptr;
    }
}

void Tower::MergeInto(const Vec2& point) {
    runAction(
        Sequence::create(EaseSineIn::create(MoveTo::create(0.3f, point)), RemoveSelf::create(), nullptr));
}

void Tower::BeDestory() {
    // The stage has to be told before its pointer is cleared. With m_stage null, Update returns
    // early, so a fading tower no longer shoots.
    if (m_stage) m_stage->OnTowerDestroyed(this);
    m_stage = nullptr;
    m_target = nullptr;
    // The image fades while the tower waits out the same 0.3 s before it leaves the stage.
    m_image->runAction(FadeOut::create(0.3f));
    runAction(Sequence::create(DelayTime::create(0.3f), RemoveSelf::create(), nullptr));
}
