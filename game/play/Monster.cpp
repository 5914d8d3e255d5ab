/*
 * Walks a monster along its waypoints to the end cell, takes hits on the way and shows its health.
 * Init loads the wave's record and a single waypoint at the end cell; SetPath then replaces it
 * with the real corners, and Move uses them up from the front. Hit, Kill and arrival all finish in
 * m_done, after which the monster ignores further calls to them and waits for the stage to remove
 * it. The bars hang on the stage, so PlaceBars has to move them along and RemoveBars has to take
 * them down.
 */
#include "game/play/Monster.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "core/base/Log.h"
#include "game/play/DataUtils.h"
#include "game/play/GameData.h"
#include "game/play/GameStage.h"
#include "game/play/PlayEffects.h"
#include "game/play/SoundManager.h"
#include "game/play/zuDisplay.h"
#include "platform/Device.h"
#include "scene/ProgressTimer.h"
#include "scene/Sprite.h"
#include "core/util/Utils.h"

using namespace ge2d;

namespace {
constexpr float kBarY = 36.0f;
// Bars shrink with the monster but not below this scale, so those of small monsters stay readable.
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

// The releases pair with the retains in Init, which keep both bar pointers valid after the bars
// have left the stage.
Monster::~Monster() {
    RemoveBars();
    if (m_bar) m_bar->release();
    if (m_barBackground) m_barBackground->release();
}

// The parent tests let this run twice, once from the stage's purge and again from the destructor.
void Monster::RemoveBars() {
    if (m_bar && m_bar->getParent()) m_bar->removeFromParent();
    if (m_barBackground && m_barBackground->getParent()) m_barBackground->removeFromParent();
}

void Monster::Init(int type, int waveNumber, GameStage* stage) {
    if (type < 0 || type > 8) {
        // A negative type would ask for a frame that does not exist.
        logMessage("MONSTER: type %d outside 0..8 in the wave file; type 0 instead", type);
        messageBox("wave.csv error", " config error ");
        type = 0;
    }
    m_stage = stage;
    // A fallback for when SetPath gets no usable path. The stage's end cell must be set before
    // this runs.
    m_waypoints.assign(1, Vec2(GameStage::GetCellCenterX(stage->GetEndCell() % GameStage::kColumns),
                               GameStage::GetCellCenterY(stage->GetEndCell() / GameStage::kColumns)));
    m_record = stage->GetWave(waveNumber);
    m_hp = m_record ? m_record->maxHp : 1;
    m_type = type;
    m_body = NewFrameSprite(formatString("m0_%d.png", type));
    addChild(m_body);
    m_barBackground = NewFrameSprite("hp_bar_1.png");
    m_barBackground->retain();
    m_barBackground->setPositionY(kBarY);
    m_barBackground->setVisible(false);
    // Drawn at order 1, above the monsters, which the stage adds at 0.
    stage->addChildWithZOrder(m_barBackground, 1);
    m_bar = ProgressTimer::create(NewFrameSprite("hp_bar_0.png"));
    m_bar->retain();
    m_bar->setType(ProgressTimer::Type::BAR);
    // The midpoint at the left and a change rate along x alone make the bar shrink toward its left
    // edge.
    m_bar->setMidpoint(Vec2(0, 0));
    m_bar->setBarChangeRate(Vec2(1, 0));
    m_bar->setPercentage(100);
    m_bar->setPositionY(kBarY);
    m_bar->setVisible(false);
    stage->addChildWithZOrder(m_bar, 1);
    // The size is a percentage. 120 gives scale 1.2 and bars 43.2 points up; 50 gives scale 0.5,
    // but the bars stop at 0.58 and sit 20.88 points up.
    const float s = (m_record ? static_cast<float>(m_record->size) : 100.0f) * 0.01f;
    setScale(s);
    const float barScale = std::max(s, kMinBarScale);
    m_bar->setScale(barScale);
    m_barBackground->setScale(barScale);
    m_barOffset = barScale * kBarY;
}

// Moves p toward target by step (plus the carry of this axis); true when it reaches or
// passes it, with the overshoot left in the carry.
bool Monster::WalkAxis(float& p, float target, float& step, float& carry) {
    // The caller's step grows by the carry, which is spent here. With p 95, target 100 and step 8,
    // p becomes 103, the carry 3 and the result true. When p already equals the target nothing
    // moves and the result is false.
    step += carry;
    carry = 0;
    if (target > p) {
        p += step;
        if (p >= target) {
            carry = std::fabs(target - p);
            return true;
        }
    } else if (target < p) {
        p -= step;
        if (p <= target) {
            carry = std::fabs(target - p);
            return true;
        }
    }
    return false;
}

void Monster::Move(float dt) {
    if (m_done || m_waypoints.empty()) return;
    m_slowTimer += dt;
    float v = m_record ? static_cast<float>(m_record->speed) : 0.0f;
    if (m_slow > 0) {
        m_slowTimer += dt;
        if (m_slowTimer < 1.0f) {
            // A slow of 0.4 turns speed 100 into 60; a slow of 1 stops the monster.
            v = v - v * m_slow;
        } else {
            m_slow = 0;
            if (m_slowMark && m_slowMark->isVisible()) m_slowMark->setVisible(false);
        }
    }
    // Held at 0 or more, so a negative speed can't walk a monster backwards.
    float step = std::max(v * dt, 0.0f);
    const Vec2 t = m_waypoints.front();
    Vec2 p = getPosition();
    bool reached = false;
    float over = 0;
    if (isFloatEqual(t.x, p.x) && isFloatEqual(t.y, p.y)) {
        // Standing on the waypoint already (a restored position): it counts as reached.
        reached = true;
        over = step;
    }
    if (!reached && isFloatEqual(t.x, p.x) && WalkAxis(p.y, t.y, step, m_carryY)) {
        reached = true;
        over = m_carryY;
    }
    if (!reached && isFloatEqual(t.y, p.y)) {
        float stepX = step;
        if (WalkAxis(p.x, t.x, stepX, m_carryX)) {
            reached = true;
            over = m_carryX;
        }
    }
    if (reached) {
        // Snapping to the waypoint keeps the next leg exactly on one axis, which the equality
        // tests above need in order to move at all.
        p = t;
        m_waypoints.erase(m_waypoints.begin());
        // The overshoot goes into the next leg, whichever axis it runs on.
        m_carryX = m_carryY = 0;
        // A next waypoint with the same x is reached along y, so 3 points of overshoot go to the y
        // carry, otherwise to the x carry. This keeps the pace even around corners.
        if (!m_waypoints.empty()) (isFloatEqual(m_waypoints.front().x, t.x) ? m_carryY : m_carryX) = over;
    }
    setPosition(p);
    UpdateRemaining();
    PlaceBars();
    if (reached && m_waypoints.empty()) {
        // Marked done before the stage is told, so an arrived monster can no longer be hit or
        // killed and pays no coins.
        m_done = true;
        if (m_stage) m_stage->OnMonsterArrived();
    }
}

void Monster::PlaceBars() {
    const Vec2 at(getPositionX(), getPositionY() + m_barOffset);
    if (m_bar) m_bar->setPosition(at);
    if (m_barBackground) m_barBackground->setPosition(at);
}

// Adds up the straight legs still ahead: from (10, 20) by (10, 60) to (50, 60) it is 40 + 40 = 80.
// A waypoint that shares neither axis with the point before it is passed over.
void Monster::UpdateRemaining() {
    Vec2 c = getPosition();
    float sum = 0;
    for (const Vec2& w : m_waypoints) {
        if (isFloatEqual(w.x, c.x)) {
            sum += std::fabs(c.y - w.y);
            c = w;
        } else if (isFloatEqual(w.y, c.y)) {
            sum += std::fabs(c.x - w.x);
            c = w;
        }
    }
    m_remaining = sum;
}

void Monster::SetPath(const PathList& corners) {
    // Fewer than two corners is no path; the waypoints held so far stay in use.
    if (corners.size() < 2 || !m_stage) return;
    m_waypoints.clear();
    for (const Vec2& c : corners) {
        m_waypoints.emplace_back(GameStage::GetCellCenterX(static_cast<int>(c.x)),
                                 GameStage::GetCellCenterY(static_cast<int>(c.y)));
    }
    const Vec2 p = getPosition();
    const Vec2 f = m_waypoints[0], s = m_waypoints[1];
    bool drop = false;
    if (p == f) {
        drop = true;
    } else if (p.x == f.x) {
        // Drops the first corner when the monster is already past it on the way to the second, so
        // it doesn't turn back. With corners at y 100 and 200, a monster at y 130 drops the first,
        // while one at y 80 still walks to it.
        drop = (s.y > f.y && p.y > f.y) || (s.y < f.y && p.y < f.y);
    } else if (p.y == f.y) {
        drop = (s.x > f.x && p.x > f.x) || (s.x < f.x && p.x < f.x);
    }
    if (drop) m_waypoints.erase(m_waypoints.begin());
}

void Monster::Burst() {
    if (!m_stage || !m_body) return;
    SpriteFrame* frame = m_body->getSpriteFrame();
    if (zuParticleSplinter* burst = zuParticleSplinter::create(frame, kBurstPieces, kBurstPieces)) {
        // Added to the stage, so the pieces outlive the monster that the purge removes.
        burst->setPosition(getPosition());
        m_stage->addChild(burst);
    }
}

void Monster::Hit(int damage, float slow) {
    if (m_hp == 0 || m_done) return;
    m_hp -= damage;
    if (m_hp <= 0) {
        // Clamping an overkill to 0 lets the test at the end recognise the death.
        m_hp = 0;
        m_done = true;
    } else if (slow > m_slow) {
        m_slow = std::min(slow, 1.0f);
        m_slowTimer = 0;
        if (!m_slowMark) {
            m_slowMark = NewFrameSprite("decel_fx.png");
            addChild(m_slowMark);
        }
        m_slowMark->setVisible(true);
    }
    // The fallback of 1 avoids a division by zero when the record is missing or holds no hit
    // points.
    const float maxHp = m_record && m_record->maxHp > 0 ? static_cast<float>(m_record->maxHp) : 1.0f;
    const float ratio = static_cast<float>(m_hp) / maxHp;
    // The bars stay hidden until the first damage: 120 of 160 hit points shows them at 75.
    if (ratio < 1 && m_bar) {
        m_bar->setVisible(true);
        m_barBackground->setVisible(true);
        m_bar->setPercentage(ratio * 100);
    }
    // Reached once per monster, since the first line turns away later hits, so the coins are paid
    // once.
    if (m_hp == 0) {
        Burst();
        SoundManager::GetInstance()->PlayEffect(effect::Kill);
        GameData::GetInstance()->AddRunCoins(m_record ? m_record->coins : 0);
    }
}

// Pays and bursts like a deadly hit, but without the sound and without touching the hit points.
void Monster::Kill() {
    if (m_done) return;
    GameData::GetInstance()->AddRunCoins(m_record ? m_record->coins : 0);
    m_done = true;
    Burst();
}

// Needs Init first for the record and the bars. At full hit points the bars stay hidden, as on a
// fresh monster.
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
