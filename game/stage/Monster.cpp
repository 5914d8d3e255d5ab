/*
 * Keeps a monster's state between calls to the walking and combat rules: Move and Hit copy the
 * members into a WalkState, let a rule work on it and write the result back. Init has to run
 * first, since it sets the record, body and bars that the rest reads; StartWalk or SetPath then
 * replaces its single waypoint. m_done is the shared end flag: Move and Kill return at once when
 * it is set, and Hit passes it to TakeHit. The two bars hang on the stage, not on this node, so
 * they are placed, scaled and removed separately.
 */
#include "game/stage/Monster.h"

#include <algorithm>
#include <new>

#include "core/base/Log.h"
#include "game/data/GameData.h"
#include "game/stage/GameStage.h"
#include "game/stage/PlayEffects.h"
#include "game/display/SoundManager.h"
#include "game/rules/Walking.h"
#include "game/display/zuDisplay.h"
#include "scene/ProgressTimer.h"
#include "scene/Sprite.h"
#include "core/util/Utils.h"

using namespace ge2d;

namespace {
constexpr float kBarY = 36.0f;
constexpr float kMinBarScale = 0.58f;
constexpr int kBurstPieces = 4;
}  // namespace

Monster* Monster::create() {
    auto* monster = new (std::nothrow) Monster();
    if (!monster) return nullptr;
    monster->init();
    monster->autorelease();
    return monster;
}

// The bars are taken off the stage before the references from Init are given back; otherwise the
// stage would go on showing them after the monster is gone.
Monster::~Monster() {
    RemoveBars();
    if (m_bar) m_bar->release();
    if (m_barBackground) m_barBackground->release();
}

// The parent checks make a second call harmless, so the stage may call this before the destructor
// does.
void Monster::RemoveBars() {
    if (m_bar && m_bar->getParent()) m_bar->removeFromParent();
    if (m_barBackground && m_barBackground->getParent()) m_barBackground->removeFromParent();
}

void Monster::Init(int type, int waveNumber, GameStage* stage) {
    if (type < 0 || type > 8) {
        // A negative type would ask for a frame that does not exist.
        logMessage("MONSTER: type %d outside 0..8 in the wave file; type 0 instead", type);
        GameData::GetInstance()->ShowMessageBox("wave.csv error", " config error ");
        type = 0;
    }
    m_stage = stage;
    // Until a path is set, the end cell's centre is the sole waypoint, so m_waypoints is not empty
    // after Init.
    m_waypoints.assign(1, CellCentreOf(stage->GetEndCell()));
    m_record = stage->GetWave(waveNumber);
    m_hp = m_record ? m_record->maxHp : 1;
    m_type = type;
    m_body = NewFrameSprite(formatString("m0_%d.png", type));
    addChild(m_body);
    m_barBackground = NewFrameSprite("hp_bar_1.png");
    // This reference keeps the pointer valid once the bar has left the stage; the destructor
    // releases it.
    m_barBackground->retain();
    m_barBackground->setPositionY(kBarY);
    m_barBackground->setVisible(false);
    stage->addChildWithZOrder(m_barBackground, 1);
    m_bar = ProgressTimer::create(NewFrameSprite("hp_bar_0.png"));
    m_bar->retain();
    m_bar->setType(ProgressTimer::Type::BAR);
    m_bar->setMidpoint(Vec2(0, 0));
    m_bar->setBarChangeRate(Vec2(1, 0));
    m_bar->setPercentage(100);
    m_bar->setPositionY(kBarY);
    m_bar->setVisible(false);
    stage->addChildWithZOrder(m_bar, 1);
    // The record's size is a percentage. Size 50 gives s = 0.5, but the bars stop shrinking at
    // 0.58, so m_barOffset becomes 0.58 * 36 = 20.88.
    const float s = (m_record ? static_cast<float>(m_record->size) : 100.0f) * 0.01f;
    setScale(s);
    const float barScale = std::max(s, kMinBarScale);
    m_bar->setScale(barScale);
    m_barBackground->setScale(barScale);
    m_barOffset = barScale * kBarY;
}

WalkState Monster::WalkOf() const {
    WalkState w;
    w.position = getPosition();
    w.carryX = m_carryX, w.carryY = m_carryY;
    w.slow = m_slow, w.slowTimer = m_slowTimer;
    return w;
}

// The position is not written back here; Move and StartWalk set it on the node themselves.
void Monster::KeepWalk(const WalkState& w) {
    m_carryX = w.carryX, m_carryY = w.carryY;
    m_slow = w.slow, m_slowTimer = w.slowTimer;
}

void Monster::Move(float dt) {
    if (m_done) return;
    WalkState w = WalkOf();
    const WalkStep step = StepWalk(w, m_waypoints, m_record ? static_cast<float>(m_record->speed) : 0.0f, dt);
    // When no step was walked, the copy is dropped and the members stay as they were.
    if (!step.walked) return;
    KeepWalk(w);
    if (step.slowEnded && m_slowMark && m_slowMark->isVisible()) m_slowMark->setVisible(false);
    setPosition(w.position);
    // Has to follow setPosition, because both this and PlaceBars read the node's new position.
    UpdateRemaining();
    PlaceBars();
    if (step.arrived) {
        // Set before the stage is told, so the monster already counts as done during that call and
        // a later Move cannot report a second arrival.
        m_done = true;
        if (m_stage) m_stage->OnMonsterArrived();
    }
}

void Monster::PlaceBars() {
    const Vec2 at(getPositionX(), getPositionY() + m_barOffset);
    if (m_bar) m_bar->setPosition(at);
    if (m_barBackground) m_barBackground->setPosition(at);
}

void Monster::UpdateRemaining() {
    m_remaining = RemainingWay(getPosition(), m_waypoints);
}

void Monster::SetPath(const PathList& corners) {
    if (m_stage) WaypointsOf(corners, getPosition(), m_waypoints);
}

void Monster::StartWalk(int startCell, int endCell, const PathList& corners) {
    // Starts from a fresh WalkState instead of WalkOf(), so carry and slow from an earlier walk do
    // not go into the new one.
    WalkState w;
    ::StartWalk(w, m_waypoints, startCell, endCell, corners);
    KeepWalk(w);
    setPosition(w.position);
}

void Monster::Burst() {
    if (!m_stage || !m_body) return;
    SpriteFrame* frame = m_body->getSpriteFrame();
    if (zuParticleSplinter* burst = zuParticleSplinter::create(frame, kBurstPieces, kBurstPieces)) {
        // The burst is added to the stage at the monster's place, so it can play on after this
        // node is removed.
        burst->setPosition(getPosition());
        m_stage->addChild(burst);
    }
}

void Monster::Hit(int damage, float slow) {
    WalkState w = WalkOf();
    // m_hp and m_done go straight to the rule, which settles both; the code below just shows the
    // outcome.
    const HitAnswer hit = TakeHit(m_hp, m_done, w, damage, slow);
    if (!hit.taken) return;
    KeepWalk(w);
    if (hit.slowed) {
        // The mark is made at the first slowing hit and reused later; Move hides it when the slow
        // ends.
        if (!m_slowMark) {
            m_slowMark = NewFrameSprite("decel_fx.png");
            addChild(m_slowMark);
        }
        m_slowMark->setVisible(true);
    }
    // A missing record or a maximum of 0 counts as 1, which avoids a division by zero. With 150 of
    // 200 points the ratio is 0.75 and the bar shows 75.
    const float maxHp = m_record && m_record->maxHp > 0 ? static_cast<float>(m_record->maxHp) : 1.0f;
    const float ratio = static_cast<float>(m_hp) / maxHp;
    if (ratio < 1 && m_bar) {
        m_bar->setVisible(true);
        m_barBackground->setVisible(true);
        m_bar->setPercentage(ratio * 100);
    }
    if (hit.killed) {
        Burst();
        SoundManager::GetInstance()->PlayEffect(effect::Kill);
        GameData::GetInstance()->AddRunCoins(m_record ? m_record->coins : 0);
    }
}

void Monster::Kill() {
    // A monster that is already done pays no coins here, so a kill is not paid twice.
    if (m_done) return;
    GameData::GetInstance()->AddRunCoins(m_record ? m_record->coins : 0);
    m_done = true;
    Burst();
}

void Monster::SetHp(int hp) {
    m_hp = hp;
    const float maxHp = m_record && m_record->maxHp > 0 ? static_cast<float>(m_record->maxHp) : 1.0f;
    const float ratio = static_cast<float>(hp) / maxHp;
    if (m_bar && ratio < 1) {
        m_bar->setVisible(true);
        m_barBackground->setVisible(true);
        m_bar->setPercentage(ratio * 100);
    }
}
