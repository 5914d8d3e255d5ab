// Towers and bullets on the stage: a tower's range with its kind's bought upgrade, hits on a
// target that died in flight, an explosion's damage to its neighbours, and the set-ups of
// the four particle effects with the splinter's pieces. When towers shoot and how bullets fly
// are CombatRule's tables.

#include <gtest/gtest.h>

#include "StageFixture.h"
#include "game/stage/Bullet.h"
#include "game/stage/Monster.h"
#include "game/stage/PlayEffects.h"
#include "game/stage/Tower.h"
#include "renderer/Texture2D.h"
#include "scene/SpriteFrame.h"

using namespace stage_test;

namespace {

constexpr int kId = 103;

// Kind 1 speed 600, kind 2 speed 3000, kind 3 splash 60 with factor 0.5; every range 150,
// attack 10, interval 0.5 s.
std::string towerTable() {
    std::string t = "type,spare,level,attack,interval,range,effect,speed,splash\n";
    for (int kind = 1; kind <= 3; ++kind) {
        for (int level = 1; level <= 9; ++level) {
            const char* speed = kind == 2 ? "3000" : "600";
            const char* effect = kind == 3 ? "0.5" : "0.25";
            t += std::to_string(kind) + ",0," + std::to_string(level) + ",10,0.5,150," + effect + "," +
                 speed + ",60\n";
        }
    }
    return t;
}

class TowerBullet : public StageTest {
protected:
    void SetUp() override {
        StageTest::SetUp();
        if (HasFatalFailure()) return;
        files["tower.csv"] = towerTable();
        // Kind 1: step 1 +30 % attack, +20 % range; step 2 +42 % range. Kind 3: +30 % attack.
        files["upgrade.csv"] = "kind,step,atk,range,price\n1,1,30,20,100\n1,2,0,42,200\n3,1,30,0,100\n";
        data->LoadAll();
        WavePlan still;
        still.speed = 0;
        still.hp = 100;
        defineMap(kId,
                  {{"S........", ".........", ".........", ".........", ".........", ".........", ".........",
                    ".........", "........E"},
                   10,
                   20,
                   "-1,-1,-1",
                   {},
                   {},
                   {}},
                  {still});
        makeStage(kId);
        ASSERT_TRUE(built);
        data->GetRunState().waveIndex = 1;
    }
    Monster* monsterAt(float x, float y) {
        stage->RestoreMonster(100, 0, 0, 0);
        Monster* m = stage->GetMonsters().back();
        m->setPosition(ge2d::Vec2(x, y));
        return m;
    }
    Tower* towerOn(int cell, int kind) {
        stage->PlacePresetTower(kind, 1, cell);
        return stage->GetTowerAt(cell);
    }
};

TEST_F(TowerBullet, RangeIsRecordPlusBonusPlusTheMonstersRadius) {
    struct Case {
        int step;
        int range;
    };
    for (const Case& c : {Case{0, 150}, Case{1, 180}, Case{2, 213}}) {
        data->SetUpgradeStep(1, c.step);
        makeStage(kId);
        data->GetRunState().waveIndex = 1;
        Tower* t = towerOn(40, 1);
        EXPECT_EQ(t->GetAttackRange(), c.range) << "step " << c.step;
        Monster* in = monsterAt(t->getPositionX() + c.range + 20, t->getPositionY());
        Monster* out = monsterAt(t->getPositionX(), t->getPositionY() - c.range - 21);
        EXPECT_TRUE(t->IsInRange(in)) << c.step;
        EXPECT_FALSE(t->IsInRange(out)) << c.step;
        // Aiming uses the same reach: the tower picks the monster at its edge, and keeps a
        // target it holds up to that edge, letting it go a point beyond.
        t->Update(kDt);
        EXPECT_EQ(t->GetTarget(), in) << "picked at the edge, step " << c.step;
        t->ForgetTarget();
        in->setPosition(ge2d::Vec2(t->getPositionX() + 100, t->getPositionY()));
        t->Update(kDt);
        ASSERT_EQ(t->GetTarget(), in) << c.step;
        in->setPosition(ge2d::Vec2(t->getPositionX() + c.range + 20, t->getPositionY()));
        t->Update(kDt);
        EXPECT_EQ(t->GetTarget(), in) << "kept at the edge, step " << c.step;
        in->setPosition(ge2d::Vec2(t->getPositionX() + c.range + 21, t->getPositionY()));
        t->Update(kDt);
        EXPECT_EQ(t->GetTarget(), nullptr) << "let go beyond the edge, step " << c.step;
    }
}

// A new tower's fire timer starts past every interval: one built beside a monster already
// in reach chooses it in its first frame and fires in its second, as the balance model's
// towers do (CombatRule counts the frames from a timer given; this one is the tower's own).
TEST_F(TowerBullet, ANewTowerFiresTheFrameAfterItChoosesItsFirstTarget) {
    for (int kind = 1; kind <= 3; ++kind) {
        makeStage(kId);
        data->GetRunState().waveIndex = 1;
        Monster* monster = monsterAt(CellCentre(5), CellCentre(4));
        ASSERT_TRUE(build(40, kind)) << kind;
        int firstShot = 0;
        for (int frame = 1; frame <= 60 && firstShot == 0; ++frame) {
            step();
            if (frame == 1) {
                EXPECT_EQ(stage->GetTowerAt(40)->GetTarget(), monster) << kind;
            }
            if (!stage->GetBullets().empty()) firstShot = frame;
        }
        EXPECT_EQ(firstShot, 2) << "kind " << kind;
        EXPECT_EQ(stage->GetBullets().size(), 1u) << kind;
    }
}

TEST_F(TowerBullet, ATargetDeadInFlightSparksForKinds1And2AndStillExplodesForKind3) {
    struct Case {
        int kind;
        int neighbourHp;  // the neighbour's hit points after the bullet arrived
    };
    // Attack 10: kind 1 and 2 hits deal nothing to the neighbour; kind 3 with +30 % deals
    // 13 to its target and int(13 * 0.5) = 6 to others within 60 + 20.
    data->SetUpgradeStep(3, 1);
    for (const Case& c : {Case{1, 100}, Case{2, 100}, Case{3, 94}}) {
        makeStage(kId);
        data->GetRunState().waveIndex = 1;
        Tower* t = towerOn(40, c.kind);
        Monster* target = monsterAt(t->getPositionX() + 100, t->getPositionY());
        Monster* neighbour = monsterAt(t->getPositionX() + 100, t->getPositionY() + 70);
        stage->FireBullet(t, target);
        Bullet* b = stage->GetBullets().back();
        target->Kill();
        for (int i = 0; i < 30 && !b->IsDone(); ++i) b->Move(kDt);
        ASSERT_TRUE(b->IsDone()) << c.kind;
        EXPECT_EQ(b->GetTarget(), nullptr);
        EXPECT_EQ(neighbour->GetHp(), c.neighbourHp) << c.kind;
        int sparks = 0, booms = 0;
        for (ge2d::Node* n : stage->getChildren()) {
            sparks += dynamic_cast<zuParticleBullet*>(n) != nullptr ||
                      dynamic_cast<zuParticleBulletBlue*>(n) != nullptr;
            booms += dynamic_cast<zuParticleBoom*>(n) != nullptr;
        }
        EXPECT_EQ(sparks, c.kind == 3 ? 0 : 1) << c.kind;
        EXPECT_EQ(booms, c.kind == 3 ? 1 : 0) << c.kind;
    }
}

// The roundings themselves are CombatRule's; here the stage's bullet deals them.
TEST_F(TowerBullet, AnExplosionGivesItsTargetTheBlastAndOthersInReachTheSplash) {
    // The target of a kind-3 hit takes the blast, two others in reach the splash share.
    data->SetUpgradeStep(3, 1);
    makeStage(kId);
    data->GetRunState().waveIndex = 1;
    Tower* t = towerOn(40, 3);
    Monster* target = monsterAt(t->getPositionX() + 100, t->getPositionY());
    // The bullet bursts 20 points short of its target, on the tower's side.
    Monster* near = monsterAt(target->getPositionX() - 20, target->getPositionY() + 79);
    Monster* beyond = monsterAt(target->getPositionX() - 20, target->getPositionY() - 82);
    stage->FireBullet(t, target);
    Bullet* b = stage->GetBullets().back();
    for (int i = 0; i < 30 && !b->IsDone(); ++i) b->Move(kDt);
    ASSERT_TRUE(b->IsDone());
    ASSERT_LE(near->getPosition().distance(b->getPosition()), 80.0f);
    ASSERT_GT(beyond->getPosition().distance(b->getPosition()), 80.0f);
    EXPECT_EQ(target->GetHp(), 87);
    EXPECT_EQ(near->GetHp(), 94);
    EXPECT_EQ(beyond->GetHp(), 100);
}

TEST_F(TowerBullet, TheFourEffectsAreSetUpAsTheirTableSays) {
    struct Case {
        const char* what;
        ge2d::ParticleSystem* effect;
        int total;
        float duration, speed, speedVar, angle, angleVar, life, lifeVar, startSize, startSizeVar, endSize,
            endAlpha;
        const char* frame;
    };
    ge2d::SpriteFrame* monster = ge2d::SpriteFrameCache::getInstance()->getSpriteFrameByName("m0_2.png");
    ASSERT_NE(monster, nullptr);
    const float w = monster->getRect().size.width / 4;
    const Case cases[] = {
        {"green sparks", zuParticleBullet::create(), 18, 0.1f, 30, 20, 90, 360, 0.8f, 0.2f, 3, 2, -1, 0.1f,
         "bullet_1.png"},
        {"blue sparks", zuParticleBulletBlue::create(), 18, 0.1f, 30, 20, 90, 360, 0.8f, 0.2f, 2.5f, 1, -1,
         0.1f, "bullet_0.png"},
        {"explosion", zuParticleBoom::create(), 60, 0.1f, 200, 0, 360, 360, 0.5f, 0.2f, 20, 2, 15, 0.3f,
         "tile_r.png"},
        {"splinters", zuParticleSplinter::create(monster, 4, 4), 16, 0.01f, 60, 30, 90, 360, 0.8f, 0.3f, w, 1,
         w, 0.2f, "m0_2.png"},
    };
    for (const Case& c : cases) {
        ASSERT_NE(c.effect, nullptr) << c.what;
        ge2d::ParticleSystem* e = c.effect;
        EXPECT_EQ(e->getTotalParticles(), c.total) << c.what;
        EXPECT_FLOAT_EQ(e->getDuration(), c.duration) << c.what;
        EXPECT_FLOAT_EQ(e->getEmissionRate(), c.total / c.duration) << c.what;
        EXPECT_EQ(e->getEmitterMode(), ge2d::ParticleSystem::Mode::GRAVITY) << c.what;
        EXPECT_EQ(e->getGravity(), ge2d::Vec2(0, 0)) << c.what;
        EXPECT_FLOAT_EQ(e->getSpeed(), c.speed) << c.what;
        EXPECT_FLOAT_EQ(e->getSpeedVar(), c.speedVar) << c.what;
        EXPECT_FLOAT_EQ(e->getAngle(), c.angle) << c.what;
        EXPECT_FLOAT_EQ(e->getAngleVar(), c.angleVar) << c.what;
        EXPECT_FLOAT_EQ(e->getLife(), c.life) << c.what;
        EXPECT_FLOAT_EQ(e->getLifeVar(), c.lifeVar) << c.what;
        EXPECT_FLOAT_EQ(e->getStartSize(), c.startSize) << c.what;
        EXPECT_FLOAT_EQ(e->getStartSizeVar(), c.startSizeVar) << c.what;
        EXPECT_FLOAT_EQ(e->getEndSize(), c.endSize) << c.what;
        EXPECT_EQ(e->getStartColor(), ge2d::Color4F(1, 1, 1, 1)) << c.what;
        EXPECT_EQ(e->getEndColor(), ge2d::Color4F(1, 1, 1, c.endAlpha)) << c.what;
        EXPECT_FALSE(e->isBlendAdditive()) << c.what;
        EXPECT_TRUE(e->isAutoRemoveOnFinish()) << c.what;
        ge2d::SpriteFrame* frame = ge2d::SpriteFrameCache::getInstance()->getSpriteFrameByName(c.frame);
        EXPECT_EQ(e->getTexture(), frame->getTexture()) << c.what;
    }
}

TEST_F(TowerBullet, SplintersCutTheFrameIntoRowsAndColumnsFromItsTop) {
    struct Case {
        const char* frame;
        int a, b;
    };
    for (const Case& c : {Case{"m0_3.png", 4, 4}, Case{"end.png", 5, 5}, Case{"start.png", 2, 3}}) {
        ge2d::SpriteFrame* frame = ge2d::SpriteFrameCache::getInstance()->getSpriteFrameByName(c.frame);
        ASSERT_NE(frame, nullptr) << c.frame;
        zuParticleSplinter* s = zuParticleSplinter::create(frame, c.a, c.b);
        ASSERT_NE(s, nullptr);
        const float tw = static_cast<float>(frame->getTexture()->getPixelsWide());
        const float th = static_cast<float>(frame->getTexture()->getPixelsHigh());
        const ge2d::Rect r = frame->getRect();  // content scale 1
        for (int i = 0; i < c.a * c.b; ++i) {
            const float left = (r.origin.x + (i % c.b) * r.size.width / c.b) / tw;
            const float top = (r.origin.y + (i / c.b) * r.size.height / c.a) / th;
            const auto& q = s->getQuads()[i];
            EXPECT_NEAR(q.tl.texCoords.u, left, 1e-5) << c.frame << " piece " << i;
            EXPECT_NEAR(q.tl.texCoords.v, top, 1e-5) << c.frame << " piece " << i;
            EXPECT_NEAR(q.br.texCoords.u - q.tl.texCoords.u, r.size.width / c.b / tw, 1e-5) << c.frame;
            EXPECT_NEAR(q.br.texCoords.v - q.tl.texCoords.v, r.size.height / c.a / th, 1e-5) << c.frame;
        }
    }
    EXPECT_EQ(zuParticleSplinter::create(nullptr, 4, 4), nullptr);
}

}  // namespace
