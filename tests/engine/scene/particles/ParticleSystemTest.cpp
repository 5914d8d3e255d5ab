// The emitter without drawing: the random draw and the order of draws at spawn, emission
// timing, motion in both modes, removal of dead particles and leaving the parent.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "ParticleTestSupport.h"
#include "scene/Node.h"

namespace ge2d::test {

namespace {

// Every parameter that draws at spawn gets its own mean and variance, so a draw taken out of
// order shows up in some value.
void configureForGolden(ParticleSystem* s) {
    // A start value is its mean plus its variance times a draw in -1..1, so the life falls in
    // 1.5..2.5 s. It cannot reach zero, which matters because the changes per second are divided
    // by it.
    s->setLife(2.0f), s->setLifeVar(0.5f);
    s->setSourcePosition(Vec2(10, 20)), s->setPosVar(Vec2(4, 6));
    // These means and variances keep the channels inside 0..1 for any draw: start alpha spans
    // 0.1..0.9, end alpha 0.7..0.9. The golden colours therefore show the plain draws, with no
    // limit at 0 or 1 in play.
    s->setStartColor(Color4F(0.5f, 0.5f, 0.5f, 0.5f)), s->setStartColorVar(Color4F(0.25f, 0.3f, 0.35f, 0.4f));
    s->setEndColor(Color4F(0.2f, 0.4f, 0.6f, 0.8f)), s->setEndColorVar(Color4F(0.1f, 0.1f, 0.1f, 0.1f));
    s->setStartSize(8.0f), s->setStartSizeVar(2.0f), s->setEndSize(16.0f), s->setEndSizeVar(4.0f);
    s->setStartSpin(30.0f), s->setStartSpinVar(10.0f), s->setEndSpin(90.0f), s->setEndSpinVar(20.0f);
    s->setRadialAccel(5.0f), s->setRadialAccelVar(1.0f);
    s->setTangentialAccel(-3.0f), s->setTangentialAccelVar(2.0f);
    s->setAngle(90.0f), s->setAngleVar(45.0f), s->setSpeed(100.0f), s->setSpeedVar(25.0f);
    s->setStartRadius(50.0f), s->setStartRadiusVar(10.0f), s->setEndRadius(100.0f), s->setEndRadiusVar(10.0f);
    s->setRotatePerSecond(45.0f), s->setRotatePerSecondVar(15.0f);
    s->setPositionType(ParticleSystem::PositionType::GROUPED);
}

// The golden tables hold for this seed only. Another seed, or a draw that is added, dropped or
// moved, means working them out again.
constexpr unsigned int kGoldenSeed = 42;

}  // namespace

// The next state is state * 134775813 + 1, and the value is its low 15 bits divided by 16384,
// minus 1. State 0 becomes 1, so the value is 1 / 16384 - 1 = -0.99993896484375.
TEST(ParticleRandom, DrawFromStateZero) {
    ParticleRandom draw(0);
    const float r = draw.next();
    EXPECT_EQ(draw.state, 1u);
    // Adding 3 moves the value into 2..4, where a float still holds it exactly, so both checks can
    // ask for equality.
    EXPECT_EQ(r + 3.0f, 2.00006103515625f);
    EXPECT_EQ(r, -0.99993896484375f);
    // The state wraps modulo 2^32 and only its low 15 bits reach the value.
    ParticleRandom wrap(0xffffffffu);
    wrap.next();
    // The product is -134775813 modulo 2^32, so the new state is 4160191484.
    EXPECT_EQ(wrap.state, 0xffffffffu * 134775813u + 1u);
    for (int i = 0; i < 1000; ++i) {
        const float v = wrap.next();
        ASSERT_GE(v, -1.0f);
        // The largest value is 32767 / 16384 - 1 = 0.99993896484375, so 1 is out of reach while -1
        // is not.
        ASSERT_LT(v, 1.0f);
    }
}

using ParticleSpawn = ParticleFixture;

// Golden start values of the first three particles after srand(42), worked out by hand from
// the step-by-step order of the draws (each step over all new particles before the next).
TEST_F(ParticleSpawn, GravityModeStartValuesFollowTheDrawOrder) {
    // The first draw is 0.24017334, which makes the first life 2 + 0.5 * 0.24017334 = 2.12008667.
    // The fields dr, dg, db, da, dsize and drot are changes per second, (end - start) / life:
    // particle 0 ends at size 17.3699, and (17.3699 - 8.7104) / 2.1201 = 4.0845.
    struct Golden {
        float ttl, posx, posy, r, g, b, a, dr, dg, db, da, size, dsize, rot, drot, radial, tangential, dirX,
            dirY;
    } golden[] = {
        {2.12008667f, 10.0942383f, 14.0560303f, 0.511047363f, 0.488922119f, 0.547637939f, 0.831176758f,
         -0.141071826f, -0.0823653042f, 0.0425069444f, 0.0211340152f, 8.71044922f, 4.08446693f, 20.604248f,
         31.4824886f, 4.56347656f, -4.7520752f, 44.348793f, 106.403206f},
        {1.56921387f, 10.9714355f, 23.6555176f, 0.367752075f, 0.50087893f, 0.519461036f, 0.480908215f,
         -0.164369896f, -0.0545624383f, 0.0840081945f, 0.194531322f, 7.05236816f, 6.72135353f, 21.7718506f,
         39.0186691f, 5.81744385f, -1.88525391f, -58.0167656f, 87.918869f},
        {1.72109985f, 9.60742188f, 25.5279541f, 0.416900635f, 0.204412818f, 0.225451678f, 0.854565442f,
         -0.12291079f, 0.0562937893f, 0.203209385f, -0.0500913151f, 8.88696289f, 2.96980333f, 23.2348633f,
         37.3417015f, 4.14978027f, -3.92614746f, 21.6739006f, 72.4229965f},
    };
    // The autorelease pool owns the emitter and the fixture clears that pool in TearDown, so the
    // tests never delete it.
    ParticleProbe* s = ParticleProbe::create(10);
    ASSERT_NE(s, nullptr);
    configureForGolden(s);
    // Seeding comes right before the spawn because addParticles seeds its own generator from
    // rand(). A rand() call in between would shift the whole table.
    std::srand(kGoldenSeed);
    s->addParticles(3);
    ASSERT_EQ(s->getParticleCount(), 3);
    const ParticleData& d = s->getParticleData();
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE("particle " + std::to_string(i));
        const Golden& g = golden[i];
        EXPECT_FLOAT_EQ(d.timeToLive[i], g.ttl);
        EXPECT_FLOAT_EQ(d.posx[i], g.posx);
        EXPECT_FLOAT_EQ(d.posy[i], g.posy);
        EXPECT_FLOAT_EQ(d.colorR[i], g.r);
        EXPECT_FLOAT_EQ(d.colorG[i], g.g);
        EXPECT_FLOAT_EQ(d.colorB[i], g.b);
        EXPECT_FLOAT_EQ(d.colorA[i], g.a);
        EXPECT_FLOAT_EQ(d.deltaColorR[i], g.dr);
        EXPECT_FLOAT_EQ(d.deltaColorG[i], g.dg);
        EXPECT_FLOAT_EQ(d.deltaColorB[i], g.db);
        EXPECT_FLOAT_EQ(d.deltaColorA[i], g.da);
        EXPECT_FLOAT_EQ(d.size[i], g.size);
        EXPECT_FLOAT_EQ(d.deltaSize[i], g.dsize);
        EXPECT_FLOAT_EQ(d.rotation[i], g.rot);
        EXPECT_FLOAT_EQ(d.deltaRotation[i], g.drot);
        EXPECT_FLOAT_EQ(d.radialAccel[i], g.radial);
        EXPECT_FLOAT_EQ(d.tangentialAccel[i], g.tangential);
        // The direction step takes two draws per particle, angle then speed, before it goes on to
        // the next particle. Particle 0 draws -0.5028 and 0.6110: angle 90 - 45 * 0.5028 = 67.37
        // degrees, speed 100 + 25 * 0.6110 = 115.28, and so dirX = 115.28 * cos(67.37) = 44.35.
        EXPECT_FLOAT_EQ(d.dirX[i], g.dirX);
        EXPECT_FLOAT_EQ(d.dirY[i], g.dirY);
        // Grouped particles record a zero start position, so the source position shows up in posx
        // and posy alone.
        EXPECT_EQ(d.startPosX[i], 0.0f);
        EXPECT_EQ(d.startPosY[i], 0.0f);
    }
}

// Life, position, size and spin equal those of the gravity table, because both modes take the same
// draws up to there. Later draws repeat too but feed other fields: -0.4365 gives a radial pull of
// 5 - 0.4365 = 4.5635 there and a start radius of 50 - 4.365 = 45.635 here.
TEST_F(ParticleSpawn, RadiusModeStartValuesFollowTheDrawOrder) {
    struct Golden {
        float ttl, posx, size, rot, radius, angle, perSecond, deltaRadius;
    } golden[] = {
        {2.12008667f, 10.0942383f, 8.71044922f, 20.604248f, 45.6347656f, -1.18135691f, 0.653763413f,
         26.6496811f},
        {1.56921387f, 10.9714355f, 7.05236816f, 21.7718506f, 58.1744385f, 3.32183528f, 0.945363581f,
         24.2944374f},
        {1.72109985f, 9.60742188f, 8.88696289f, 23.2348633f, 41.4978027f, 0.116007298f, 0.979830205f,
         28.3195915f},
    };
    ParticleProbe* s = ParticleProbe::create(10);
    ASSERT_NE(s, nullptr);
    configureForGolden(s);
    s->setEmitterMode(ParticleSystem::Mode::RADIUS);
    // Replaces the 45 of the shared setup, so the start angle may lie anywhere on the circle:
    // particle 1 begins at 3.3218 radians, or 190.3 degrees.
    s->setAngleVar(180.0f);
    std::srand(kGoldenSeed);
    s->addParticles(3);
    const ParticleData& d = s->getParticleData();
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE("particle " + std::to_string(i));
        const Golden& g = golden[i];
        EXPECT_FLOAT_EQ(d.timeToLive[i], g.ttl);
        EXPECT_FLOAT_EQ(d.posx[i], g.posx);
        EXPECT_FLOAT_EQ(d.size[i], g.size);
        EXPECT_FLOAT_EQ(d.rotation[i], g.rot);
        EXPECT_FLOAT_EQ(d.radius[i], g.radius);
        EXPECT_FLOAT_EQ(d.angle[i], g.angle);
        // The field holds radians per second in spite of its name: 0.653763413 is 37.46 degrees,
        // from 45 - 15 * 0.5028.
        EXPECT_FLOAT_EQ(d.degreesPerSecond[i], g.perSecond);
        // Growth per second: particle 0 goes from 45.63 to 102.13 in 2.12 s, hence 26.65.
        EXPECT_FLOAT_EQ(d.deltaRadius[i], g.deltaRadius);
    }
}

TEST_F(ParticleSpawn, SameSeedSameParticles) {
    // Each call seeds rand() afresh, so the comparisons below do not depend on which side is
    // evaluated first.
    auto spawn = [](unsigned int seed) {
        ParticleProbe* s = ParticleProbe::create(20);
        configureForGolden(s);
        std::srand(seed);
        s->addParticles(5);
        s->addParticles(5);  // the second call reseeds from the next rand()
        // Copies ten floats, five from each batch, so the result does not rely on the emitter
        // staying alive.
        return std::vector<float>(s->getParticleData().dirX, s->getParticleData().dirX + 10);
    };
    EXPECT_EQ(spawn(7), spawn(7));
    EXPECT_NE(spawn(7), spawn(8));
}

// The rotation is the launch angle negated, since angles turn counterclockwise and rotations
// clockwise: a particle launched at 90, straight up, is rotated by -90.
TEST_F(ParticleSpawn, RotationFacesTheLaunchDirection) {
    struct Case {
        float angle;
        float rotation;  // degrees, clockwise
    } cases[] = {{0, 0}, {90, -90}, {-45, 45}, {180, -180}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.angle);
        ParticleProbe* s = ParticleProbe::create(1);
        makeStill(s);
        // The rotation follows the direction of flight, so the particle needs some speed, which
        // makeStill does not set.
        s->setSpeed(10.0f);
        s->setAngle(c.angle);
        s->setStartSpin(33.0f);  // replaced by the direction
        s->setRotationIsDir(true);
        s->addParticles(1);
        const float rotation = s->getParticleData().rotation[0];
        if (c.angle == 180) {
            EXPECT_NEAR(std::fabs(rotation), 180.0f, 1e-4f);  // straight back: either way round
        } else {
            EXPECT_NEAR(rotation, c.rotation, 1e-4f);
        }
    }
}

TEST_F(ParticleSpawn, NeverPastTheCapacity) {
    ParticleProbe* s = ParticleProbe::create(4);
    makeStill(s);
    s->addParticles(3);
    // Only one of these three fits.
    s->addParticles(3);
    EXPECT_EQ(s->getParticleCount(), 4);
    // A negative request must change nothing; taken at face value it would leave 4 - 2 = 2.
    s->addParticles(-2);
    EXPECT_EQ(s->getParticleCount(), 4);
}

using ParticleEmission = ParticleFixture;

TEST_F(ParticleEmission, RateTimesTimeTruncatedAndTheRestKept) {
    ParticleProbe* s = ParticleProbe::create(100);
    makeStill(s);
    s->setEmissionRate(10.0f);
    // One particle is due every 0.1 s, so 0.25 s yields two and leaves 0.05 s. The counter holds
    // seconds, not a fraction of a particle.
    s->update(0.25f);
    EXPECT_EQ(s->getParticleCount(), 2);
    // The exact float left after taking two intervals of 0.1f, which is a hair above 0.1, from
    // 0.25f. The equality pins down the rounding as well.
    EXPECT_EQ(s->emitCounter(), 0.049999997f);
    EXPECT_FLOAT_EQ(s->elapsed(), 0.25f);
}

TEST_F(ParticleEmission, AFullSystemDoesNotAdvanceTheCounter) {
    ParticleProbe* s = ParticleProbe::create(3);
    makeStill(s);
    s->addParticles(3);
    s->setEmissionRate(10.0f);
    // If this time were banked while there is no room, the first free slots would be filled by a
    // burst of overdue particles.
    s->update(0.25f);
    EXPECT_EQ(s->getParticleCount(), 3);
    EXPECT_EQ(s->emitCounter(), 0.0f);
}

TEST_F(ParticleEmission, DurationStopsTheEmitter) {
    ParticleProbe* s = ParticleProbe::create(100);
    makeStill(s);
    s->setEmissionRate(10.0f);
    s->setDuration(1.0f);
    s->update(0.6f);
    EXPECT_TRUE(s->isActive());
    // The elapsed time would come to 1.2 s. Stopping puts it at exactly the duration and empties
    // the counter, so no part of an interval carries over.
    s->update(0.6f);
    EXPECT_FALSE(s->isActive());
    EXPECT_EQ(s->elapsed(), 1.0f);
    EXPECT_EQ(s->emitCounter(), 0.0f);
    // Only 1.8 s pass in this test and the particles live 10 s, so a change in the count could
    // only come from a new spawn.
    const int count = s->getParticleCount();
    s->update(0.6f);
    EXPECT_EQ(s->getParticleCount(), count);  // no more spawns; the live ones live on
}

TEST_F(ParticleEmission, ResetDropsEveryLiveParticleAtTheNextUpdate) {
    ParticleProbe* s = ParticleProbe::create(10);
    makeStill(s);
    s->setDuration(0.125f);
    s->setEmissionRate(16.0f);
    // Emission runs before the duration check: the whole step counts, 0.25 * 16 = 4 particles,
    // although it is twice the duration. These numbers are exact in binary, so rounding cannot
    // change the count.
    s->update(0.25f);
    ASSERT_FALSE(s->isActive());
    ASSERT_EQ(s->getParticleCount(), 4);
    s->resetSystem();
    EXPECT_TRUE(s->isActive());
    EXPECT_EQ(s->elapsed(), 0.0f);
    EXPECT_EQ(s->getParticleCount(), 4);  // still there until the update
    // With the rate at zero no fresh particle can hide the removal. The step of 0 s ages nothing
    // and these particles were given 10 s, so it is the reset that ended their lives.
    s->setEmissionRate(0.0f);
    s->update(0.0f);
    EXPECT_EQ(s->getParticleCount(), 0);
}

// A system holding more particles than its lowered capacity spawns nothing and keeps its
// counter, instead of "spawning" a negative number and banking the difference.
TEST_F(ParticleEmission, MoreLiveThanTheCapacitySpawnsNothing) {
    ParticleProbe* s = ParticleProbe::create(10);
    makeStill(s);
    s->addParticles(6);
    // Lowering the capacity leaves the six live particles in place, so the free room works out as
    // 2 - 6 = -4.
    s->setTotalParticles(2);
    s->setEmissionRate(10.0f);
    // Half an interval at this rate: too short to spawn, but banked time would show in the counter
    // as 0.05.
    s->update(0.05f);
    EXPECT_EQ(s->getParticleCount(), 6);
    EXPECT_EQ(s->emitCounter(), 0.0f);
}

using ParticleMotion = ParticleFixture;

// The radial and tangential pulls act along the particle's direction from the start
// position; a particle at the start position (or too close to give a direction) has none.
TEST_F(ParticleMotion, GravityModePullsAlongTheDirectionFromTheStart) {
    // For (0, -4) the outward unit vector is (0, -1). The radial pull adds 3 * (0, -1), and the
    // tangential pull acts a quarter turn counterclockwise from it, adding 5 * (1, 0), which makes
    // (5, -3). The square of 1e-38 underflows to zero in a float, so that case has no length to
    // divide by.
    struct Case {
        Vec2 position;
        Vec2 dir;  // after one second
    } cases[] = {
        {Vec2(0, 0), Vec2(0, 0)},
        {Vec2(1e-38f, 0), Vec2(0, 0)},
        {Vec2(10, 0), Vec2(3, 5)},
        {Vec2(0, -4), Vec2(5, -3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.position.x << ", " << c.position.y);
        ParticleProbe* s = ParticleProbe::create(1);
        makeStill(s);
        s->setSourcePosition(c.position);
        s->setRadialAccel(3.0f);
        s->setTangentialAccel(5.0f);
        s->addParticles(1);
        s->update(1.0f);
        const ParticleData& d = s->getParticleData();
        EXPECT_FLOAT_EQ(d.dirX[0], c.dir.x);
        EXPECT_FLOAT_EQ(d.dirY[0], c.dir.y);
        // The speed gained in this step applies to the whole second, so the move equals dir and
        // not half of it.
        EXPECT_FLOAT_EQ(d.posx[0], c.position.x + c.dir.x);
        EXPECT_FLOAT_EQ(d.posy[0], c.position.y + c.dir.y);
    }
}

TEST_F(ParticleMotion, GravityAddsToTheSpeedBeforeTheMove) {
    ParticleProbe* s = ParticleProbe::create(1);
    makeStill(s);
    s->setSpeed(10.0f);  // angle 0: along x
    s->setGravity(Vec2(0, -20));
    s->addParticles(1);
    // The speed becomes -20 * 0.5 = -10 first, and the move then uses it: -10 * 0.5 = -5. Moving
    // first would leave y at 0 after this step.
    s->update(0.5f);
    const ParticleData& d = s->getParticleData();
    EXPECT_FLOAT_EQ(d.dirY[0], -10.0f);
    EXPECT_FLOAT_EQ(d.posx[0], 5.0f);
    EXPECT_FLOAT_EQ(d.posy[0], -5.0f);
}

TEST_F(ParticleMotion, RadiusModeCirclesTheStart) {
    ParticleProbe* s = ParticleProbe::create(1);
    makeStill(s);
    s->setEmitterMode(ParticleSystem::Mode::RADIUS);
    s->setStartRadius(10.0f);
    s->setEndRadius(ParticleSystem::kSameAsStart);
    s->addParticles(1);
    s->update(0.1f);
    const ParticleData& d = s->getParticleData();
    // The position is minus the radius times the cosine and sine of the angle, so angle 0 lies to
    // the left of the start.
    EXPECT_FLOAT_EQ(d.posx[0], -10.0f);
    EXPECT_FLOAT_EQ(d.posy[0], 0.0f);

    // A quarter turn a second, the radius growing to 30 over the life of 2 s.
    ParticleProbe* t = ParticleProbe::create(1);
    makeStill(t, 2.0f);
    t->setEmitterMode(ParticleSystem::Mode::RADIUS);
    t->setStartRadius(10.0f);
    t->setEndRadius(30.0f);
    t->setRotatePerSecond(90.0f);
    t->addParticles(1);
    t->update(1.0f);
    const ParticleData& e = t->getParticleData();
    // The radius grows by (30 - 10) / 2 = 10 a second. At 90 degrees the sine is 1, which gives y
    // = -20; the float cosine is not quite zero, so x gets a tolerance.
    EXPECT_FLOAT_EQ(e.radius[0], 20.0f);
    EXPECT_NEAR(e.posx[0], 0.0f, 1e-5f);
    EXPECT_FLOAT_EQ(e.posy[0], -20.0f);
}

// A flip of -1 negates both coordinates in gravity mode. The radius case ends at x = 0, so it
// shows the sign of y only.
TEST_F(ParticleMotion, YFlipMirrorsTheMotion) {
    struct Case {
        ParticleSystem::Mode mode;
        Vec2 unflipped, flipped;
    } cases[] = {
        // Gravity mode: speed 10 at 90 degrees plus a pull of (4, 0) for 1 s.
        {ParticleSystem::Mode::GRAVITY, Vec2(4, 10), Vec2(-4, -10)},
        // Radius mode: radius 10 a quarter turn on from angle 0.
        {ParticleSystem::Mode::RADIUS, Vec2(0, -10), Vec2(0, 10)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        for (int flip : {1, -1}) {
            ParticleProbe* s = ParticleProbe::create(1);
            makeStill(s);
            s->setEmitterMode(c.mode);
            s->setYCoordFlipped(flip);
            // The settings of both modes are made in each case, and the mode in use must ignore
            // the other's: the radius case expects x = 0 in spite of the gravity of 4 along x.
            s->setSpeed(10.0f), s->setAngle(90.0f), s->setGravity(Vec2(4, 0));
            s->setStartRadius(10.0f), s->setEndRadius(ParticleSystem::kSameAsStart);
            // Starting from the 90 set above, the quarter turn would end at 180 degrees, which is
            // (10, 0).
            if (c.mode == ParticleSystem::Mode::RADIUS) s->setAngle(0.0f), s->setRotatePerSecond(90.0f);
            s->addParticles(1);
            s->update(1.0f);
            const Vec2 expected = flip == 1 ? c.unflipped : c.flipped;
            EXPECT_NEAR(s->getParticleData().posx[0], expected.x, 1e-4f) << "flip " << flip;
            EXPECT_NEAR(s->getParticleData().posy[0], expected.y, 1e-4f) << "flip " << flip;
        }
    }
}

TEST_F(ParticleMotion, LooksChangeOverTheLife) {
    ParticleProbe* s = ParticleProbe::create(1);
    makeStill(s, 2.0f);
    s->setStartColor(Color4F(1, 0, 0.5f, 1));
    s->setEndColor(Color4F(0, 1, 0.5f, 0));
    s->setStartSpin(0.0f), s->setEndSpin(90.0f);
    s->addParticles(1);
    // Half of the 2 s life, so each changing value sits midway between its start and its end.
    s->update(1.0f);
    const ParticleData& d = s->getParticleData();
    EXPECT_FLOAT_EQ(d.colorR[0], 0.5f);
    EXPECT_FLOAT_EQ(d.colorG[0], 0.5f);
    EXPECT_FLOAT_EQ(d.colorB[0], 0.5f);
    EXPECT_FLOAT_EQ(d.colorA[0], 0.5f);
    EXPECT_FLOAT_EQ(d.rotation[0], 45.0f);
    // endSize -1: the start size for life.
    EXPECT_EQ(d.size[0], 10.0f);
    EXPECT_EQ(d.deltaSize[0], 0.0f);

    // A shrinking size stops at 0.
    ParticleProbe* t = ParticleProbe::create(1);
    makeStill(t, 1.0f);
    t->setEndSize(0.0f);
    t->addParticles(1);
    // The shrink was fixed at spawn as (0 - 10) / 1 = -10 a second. The longer life keeps the
    // particle in its slot for the whole update, in which 10 - 20 would take the size to -10
    // without the limit.
    t->getParticleData().timeToLive[0] = 5.0f;  // outlives its shrink
    t->update(2.0f);
    EXPECT_EQ(t->getParticleData().size[0], 0.0f);
}

using ParticleRemoval = ParticleFixture;

namespace {

// One still particle at x = `tag` living `life` seconds.
void addTagged(ParticleSystem* s, float tag, float life) {
    // Position and life are read at spawn, so changing them here leaves earlier particles as they
    // were. The tag stays readable only while nothing moves, so makeStill has to come first.
    s->setSourcePosition(Vec2(tag, 0));
    s->setLife(life);
    s->addParticles(1);
}

std::vector<float> tags(const ParticleSystem* s) {
    const ParticleData& d = s->getParticleData();
    // Only the first getParticleCount() slots are live. They are returned in slot order, which
    // shows which particle moved where.
    return std::vector<float>(d.posx, d.posx + s->getParticleCount());
}

}  // namespace

TEST_F(ParticleRemoval, TheLastLiveParticleTakesTheDeadSlot) {
    // In the last case particle 1 is dead in the first slot. Particles 4 and 3 are dropped from
    // the end first, and then particle 2, now the last, moves to the front. Copying the last slot
    // without that check would put a dead particle there.
    struct Case {
        const char* what;
        std::vector<float> lives;  // of the particles tagged 1, 2, 3, ...
        std::vector<float> left;   // tags after one update of 1.5 s
    } cases[] = {
        {"first dies", {1, 3, 2}, {3, 2}},
        {"last dies", {3, 2, 1}, {1, 2}},
        {"all live", {2, 3, 4}, {1, 2, 3}},
        {"all die", {1, 1, 1}, {}},
        // Dead at the end: they go first, and the live particle before them stays.
        {"dead tail", {3, 1, 1}, {1}},
        {"dead tail after a dead head", {1, 3, 1, 1}, {2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Room for more than the longest case, four particles, so no spawn is refused.
        ParticleProbe* s = ParticleProbe::create(8);
        makeStill(s);
        for (size_t i = 0; i < c.lives.size(); ++i) addTagged(s, static_cast<float>(i + 1), c.lives[i]);
        s->update(1.5f);
        EXPECT_EQ(tags(s), c.left);
    }
}

TEST_F(ParticleRemoval, AutoRemoveLeavesTheParentWhenTheCountDropsToZero) {
    for (bool autoRemove : {true, false}) {
        SCOPED_TRACE(autoRemove);
        Node* parent = Node::create();
        ParticleProbe* s = ParticleProbe::create(4);
        makeStill(s);
        s->setAutoRemoveOnFinish(autoRemove);
        parent->addChild(s);
        // The test's own reference keeps the emitter valid for the checks after it has left the
        // parent; release() below gives it back.
        s->retain();
        addTagged(s, 1, 0.5f);
        addTagged(s, 2, 1.0f);
        s->update(0.6f);
        EXPECT_EQ(s->getParent(), parent) << "one particle left";
        // Still emitting (no duration) makes no difference.
        EXPECT_TRUE(s->isActive());
        // At 1.2 s the second particle dies as well, and with an emission rate of 0 nothing
        // replaces it.
        s->update(0.6f);
        EXPECT_EQ(s->getParticleCount(), 0);
        EXPECT_EQ(s->getParent(), autoRemove ? nullptr : parent);
        EXPECT_EQ(parent->getChildrenCount(), autoRemove ? 0 : 1);
        s->release();
    }
}

}  // namespace ge2d::test
