// The director: the order of one frame, the main loop's animation states, pause and
// resume, delta time from the frame clock, scene switching, projections, teardown.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "DirectorTestSupport.h"
#include "core/base/Scheduler.h"
#include "director/Application.h"
#include "director/Console.h"
#include "director/StatsDisplay.h"
#include "core/math/Vec4.h"
#include "renderer/RenderServices.h"
#include "renderer/Renderer.h"
#include "renderer/CustomCommand.h"
#include "renderer/TextureCache.h"
#include "scene/SceneServices.h"
#include "scene/events/Touch.h"

namespace ge2d::test {
namespace {

using Stack = MATRIX_STACK_TYPE;

// --- the frame ------------------------------------------------------------------------------

TEST_F(DirectorTest, FrameRunsItsStepsInOrder) {
    // The listeners go in before the first frame, so that frame's events are journalled too. The
    // view writes "poll" and "swap" into the same journal through the fixture's setup, which gives
    // one list in true order.
    journalDirectorEvents();
    auto* scene = JournalScene::create("A", &journal);
    director->runWithScene(scene);
    // The fixture is the timer's target, and that key is what the test later uses to take the
    // timer out again.
    director->getScheduler()->schedulePerFrame([this](float) { journal.push_back("tick"); }, this, 0, false);

    director->mainLoop();
    // runWithScene only sets A as the next scene. A enters inside the frame, after the update
    // phase and before the visit, so it already draws in its first frame.
    const Journal first = {"poll",
                           "director_before_update",
                           "tick",
                           "director_after_update",
                           "A:enter",
                           "A:enterDone",
                           "A:draw",
                           "director_after_visit",
                           "director_after_draw",
                           "swap"};
    EXPECT_EQ(journal, first);

    journal.clear();
    scene->scheduleUpdate();
    director->mainLoop();
    const Journal second = {"poll",
                            "director_before_update",
                            "tick",
                            "A:update",
                            "director_after_update",
                            "A:draw",
                            "director_after_visit",
                            "director_after_draw",
                            "swap"};
    EXPECT_EQ(journal, second) << "the scene's own update starts once it is running";
    EXPECT_EQ(director->getTotalFrames(), 2u);
    // The callback holds the fixture's address, so the timer is removed while the fixture still
    // exists.
    director->getScheduler()->unscheduleAllForTarget(this);
}

// A skipped draw leaves the game's side of the frame as it is: the clock, the update, the
// scene switch, the frame count and the after-draw event; only the visit, the render and the
// swap go. Render work the game queued itself still gets its frame.
TEST_F(DirectorTest, ASkippedDrawKeepsEverythingButThePicture) {
    journalDirectorEvents();
    ManualClock clock;
    director->setFrameClock(clock.function());
    auto* scene = JournalScene::create("A", &journal);
    director->runWithScene(scene);
    director->getScheduler()->schedulePerFrame([this](float) { journal.push_back("tick"); }, this, 0, false);
    // Set before the first frame, so the switch to A has to happen in a frame that is not drawn.
    director->setDrawSkipped(true);
    director->mainLoop();
    EXPECT_EQ(journal, (Journal{"poll", "director_before_update", "tick", "director_after_update", "A:enter",
                                "A:enterDone", "director_after_draw"}));
    EXPECT_EQ(director->getRunningScene(), scene);
    EXPECT_EQ(director->getTotalFrames(), 1u);

    journal.clear();
    // The first frame read 100.0 and this one reads 100.25. The delta of 0.25 shows that a frame
    // without a draw still takes its clock reading.
    clock.now += 0.25;
    director->mainLoop();
    EXPECT_FLOAT_EQ(director->getDeltaTime(), 0.25f);
    EXPECT_EQ(journal, (Journal{"poll", "director_before_update", "tick", "director_after_update",
                                "director_after_draw"}));

    // Only the address of this local goes to the renderer, so the queue must be empty again before
    // the test ends. The hasQueuedCommands check below covers that.
    CustomCommand queued;
    queued.init(0);
    queued.func = [this] { journal.push_back("queued"); };
    director->getRenderer()->addCommand(&queued);
    journal.clear();
    director->mainLoop();
    // Only the presence of the work and the closing swap are checked here, not where the work
    // falls between the other steps.
    EXPECT_NE(std::find(journal.begin(), journal.end(), "queued"), journal.end())
        << "queued work was dropped";
    EXPECT_EQ(journal.back(), "swap");
    EXPECT_FALSE(director->getRenderer()->hasQueuedCommands());

    director->setDrawSkipped(false);
    journal.clear();
    director->mainLoop();
    EXPECT_EQ(journal.back(), "swap");
    EXPECT_NE(std::find(journal.begin(), journal.end(), "A:draw"), journal.end());
    // Four main loop passes have run: two skipped, one with queued work and one drawn. Each counts
    // as a frame.
    EXPECT_EQ(director->getTotalFrames(), 4u);
    director->getScheduler()->unscheduleAllForTarget(this);
}

// The update phase comes before the scene switch. In the first frame A is not running yet when
// updates are called, so its count stays 0; in the second it is running and gets exactly one.
TEST_F(DirectorTest, SceneUpdatesScheduledBeforeTheSwitchStartInTheNextFrame) {
    auto* scene = JournalScene::create("A", &journal);
    scene->scheduleUpdate();
    director->runWithScene(scene);
    director->mainLoop();
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "A:update"), 0);
    director->mainLoop();
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "A:update"), 1);
}

TEST_F(DirectorTest, StoppedAnimationDrawsNothingAndKeepsThePool) {
    director->runWithScene(JournalScene::create("A", &journal));
    director->mainLoop();
    // The animation calls are made through DisplayLinkDirector. The cast is unchecked and relies
    // on the director being of that type.
    auto* dl = static_cast<DisplayLinkDirector*>(director);
    dl->stopAnimation();
    journal.clear();

    Node::create();  // waits in the pool
    // Both counts are taken after the node was made and before the stopped pass, so any change
    // below comes from that pass alone.
    const size_t pooled = PoolManager::getInstance()->getCurrentPool()->getObjectCount();
    const unsigned frames = director->getTotalFrames();
    director->mainLoop();
    // Not even "poll" appears: a stopped main loop returns before it asks anything of the view.
    EXPECT_TRUE(journal.empty());
    EXPECT_EQ(director->getTotalFrames(), frames);
    EXPECT_EQ(PoolManager::getInstance()->getCurrentPool()->getObjectCount(), pooled);

    dl->startAnimation();
    director->mainLoop();
    EXPECT_EQ(director->getTotalFrames(), frames + 1);
    // The comparison is exact on purpose: a delta measured across the stop would be small but not
    // 0.
    EXPECT_EQ(director->getDeltaTime(), 0.0f) << "the first frame after a start has delta 0";
    // A running pass empties the pool at its end, which releases the node that waited through the
    // stop.
    EXPECT_EQ(PoolManager::getInstance()->getCurrentPool()->getObjectCount(), 0u);
}

// Records the intervals the director hands to the platform's frame driver.
class IntervalProbeApp : public Application {
public:
    bool applicationDidFinishLaunching() override { return true; }
    void applicationDidEnterBackground() override {}
    void applicationWillEnterForeground() override {}
    void setAnimationInterval(float interval) override { intervals.push_back(interval); }
    std::vector<float> intervals;
};

TEST_F(DirectorTest, RunningAnimationHandsEachIntervalToThePlatform) {
    IntervalProbeApp app;
    // Constructing the probe is enough to make it the application instance. If that failed, the
    // intervals would go elsewhere and the rest would prove nothing, so this is an assert.
    ASSERT_EQ(Application::getInstance(), &app);
    auto* dl = static_cast<DisplayLinkDirector*>(director);
    dl->startAnimation();
    dl->setAnimationInterval(1.0f / 30);
    dl->stopAnimation();
    dl->setAnimationInterval(0.1f);
    // The start hands over the default 1/60 and the change while running hands over 1/30. The 0.1
    // was set while stopped, so it is stored but not passed on yet.
    EXPECT_EQ(app.intervals, (std::vector<float>{1.0f / 60, 1.0f / 30}));
    dl->startAnimation();
    EXPECT_EQ(app.intervals.back(), 0.1f) << "the stored interval reaches the platform at the next start";
}

TEST_F(DirectorTest, PauseSkipsTheUpdatePhaseButKeepsDrawing) {
    journalDirectorEvents();
    ManualClock clock;
    director->setFrameClock(clock.function());
    director->runWithScene(JournalScene::create("A", &journal));
    director->getScheduler()->schedulePerFrame([this](float) { journal.push_back("tick"); }, this, 0, false);
    director->mainLoop();

    director->pause();
    EXPECT_TRUE(director->isPaused());
    // Pausing slows the loop to four frames a second. The earlier interval has to be remembered,
    // because resume puts it back.
    EXPECT_FLOAT_EQ(director->getAnimationInterval(), 0.25f);
    journal.clear();
    clock.now += 0.25;
    director->mainLoop();
    // Compared with a running frame, the two update events and the tick are missing, while
    // polling, drawing and the swap go on.
    const Journal paused = {"poll", "A:draw", "director_after_visit", "director_after_draw", "swap"};
    EXPECT_EQ(journal, paused);

    // Time passes before the resume, so a delta taken from the last reading would be 0.25 or more.
    // That makes the 0 expected below meaningful.
    clock.now += 0.25;
    director->resume();
    EXPECT_FLOAT_EQ(director->getAnimationInterval(), 1.0f / 60);
    journal.clear();
    director->mainLoop();
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "tick"), 1);
    EXPECT_EQ(director->getDeltaTime(), 0.0f) << "the first frame after resume has delta 0";
    director->getScheduler()->unscheduleAllForTarget(this);
}

// --- time ---------------------------------------------------------------------------------------

TEST_F(DirectorTest, DeltaTimeFollowsTheFrameClock) {
    ManualClock clock;
    // The function reads the clock's fields at each call, so changing them in the test takes
    // effect at the next reading without installing it again.
    director->setFrameClock(clock.function());
    // The start makes the next delta 0, which is what the first row of the table expects.
    static_cast<DisplayLinkDirector*>(director)->startAnimation();

    struct Step {
        double advance;
        bool clockWorks;
        float delta;
        const char* why;
    };
    // The rows build on each other. The clock goes from 100.5 to about 100.517, back to 97.517, on
    // to 99.517 while unreadable, then to 102.017. The last delta is 102.017 - 97.517 = 4.5, so
    // the reading that went back became the new base and the failed one did not.
    const Step steps[] = {
        {0.5, true, 0.0f, "the first frame after a start"},
        {1.0 / 60, true, 1.0f / 60, "one frame's time"},
        {-3.0, true, 0.0f, "a clock that goes back never gives a negative delta"},
        {2.0, false, 0.0f, "an unreadable clock gives 0"},
        {2.5, true, 2.0f + 2.5f, "the gap since the last good reading, unbounded"},
    };
    for (const Step& s : steps) {
        // The clock advances even in the row where it cannot be read. That lost time turns up in
        // the next good delta.
        clock.now += s.advance;
        clock.ok = s.clockWorks;
        director->calculateDeltaTime();
        // The deltas are differences of readings near 100, narrowed to float, so they are compared
        // with a tolerance.
        EXPECT_NEAR(director->getDeltaTime(), s.delta, 1e-5f) << s.why;
    }
}

TEST_F(DirectorTest, DefaultClockIsMonotonic) {
    // Without an installed clock the delta comes from the monotonic clock: two readings in
    // a row never go backwards and are far below a second apart.
    director->calculateDeltaTime();
    // The second call measures from the first one's reading.
    director->calculateDeltaTime();
    EXPECT_GE(director->getDeltaTime(), 0.0f);
    EXPECT_LT(director->getDeltaTime(), 1.0f);
}

TEST_F(DirectorTest, DefaultsFromAnEmptyConfiguration) {
    EXPECT_FLOAT_EQ(director->getAnimationInterval(), 1.0f / 60);
    EXPECT_FALSE(director->isDisplayStats());
    // The fixture's setup leaves projection2D off, so this is the director's own default and not a
    // choice of the test.
    EXPECT_EQ(director->getProjection(), Director::Projection::_3D);
    EXPECT_FLOAT_EQ(director->getSecondsPerFrame(), 1.0f);
    EXPECT_FLOAT_EQ(director->getContentScaleFactor(), 1.0f);
    EXPECT_NE(director->getTextureCache(), nullptr);
    EXPECT_NE(director->getConsole(), nullptr);
    EXPECT_EQ(director->getGLView(), view);
    EXPECT_EQ(director->getOpenGLView(), view);
    EXPECT_EQ(director->getWinSize(), Size(kWidth, kHeight));
}

// --- scenes -----------------------------------------------------------------------------------------

TEST_F(DirectorTest, ReplaceSceneTwiceInOneFrameRunsOnlyTheLast) {
    bool bGone = false;
    director->runWithScene(JournalScene::create("A", &journal));
    director->mainLoop();  // empties the pool: scenes made from here on wait in it
    auto* b = JournalScene::create("B", &journal, &bGone);
    auto* c = JournalScene::create("C", &journal);
    journal.clear();

    director->replaceScene(b);
    director->replaceScene(c);
    // The second replacement cleans up the pending B at once, without waiting for the frame. B
    // gets no exit because it never entered.
    EXPECT_EQ(journal, Journal{"B:cleanup"}) << "B never ran, so it only gets its cleanup";
    EXPECT_EQ(director->getNextScene(), c);
    // Each replacement takes over the top slot of the stack and adds none, so two in a row still
    // leave one scene.
    EXPECT_EQ(director->getSceneStackSize(), 1u);
    // The pool still holds the reference from B's creation. Once that is gone, B lives only if the
    // stack kept it; C survives because the stack does hold it.
    PoolManager::getInstance()->getCurrentPool()->clear();
    EXPECT_TRUE(bGone) << "B lost the stack's reference";

    journal.clear();
    director->mainLoop();
    // The old scene is taken down completely, cleanup included, before the new one enters. The
    // director's events are absent because this test does not journal them.
    const Journal switched = {"poll",    "A:exitStart", "A:exit", "A:cleanup",
                              "C:enter", "C:enterDone", "C:draw", "swap"};
    EXPECT_EQ(journal, switched);
    EXPECT_EQ(director->getRunningScene(), c);
}

TEST_F(DirectorTest, ReplaceSceneWithThePendingSceneChangesNothing) {
    director->runWithScene(JournalScene::create("A", &journal));
    director->mainLoop();
    auto* b = JournalScene::create("B", &journal);
    director->replaceScene(b);
    journal.clear();
    // Handled like any other replacement, this call would clean up B, the very scene about to run,
    // and "B:cleanup" would be in the journal.
    director->replaceScene(b);
    EXPECT_TRUE(journal.empty());
    EXPECT_EQ(director->getNextScene(), b);
    // The flag belongs to the outgoing A, which must still get its cleanup at the switch.
    EXPECT_TRUE(director->isSendCleanupToScene());
}

TEST_F(DirectorTest, ReplaceSceneWithoutARunningSceneRunsIt) {
    auto* a = JournalScene::create("A", &journal);
    director->replaceScene(a);
    EXPECT_EQ(director->getNextScene(), a);
    // There is no outgoing scene, so no cleanup is due at the switch.
    EXPECT_FALSE(director->isSendCleanupToScene());
    director->mainLoop();
    EXPECT_EQ(director->getRunningScene(), a);
}

TEST_F(DirectorTest, ReplacedSceneIsReleasedAtTheSwitch) {
    bool aGone = false;
    director->runWithScene(JournalScene::create("A", &journal, &aGone));
    director->mainLoop();
    director->replaceScene(JournalScene::create("B", &journal));
    director->mainLoop();
    // The first frame emptied the pool, so from then on only the director kept A alive. Its
    // destructor sets the flag when the switch drops that hold.
    EXPECT_TRUE(aGone);
}

// --- projections and coordinates ----------------------------------------------------------

// Where a scene point lands in normalised device coordinates under the current matrices.
Vec2 toNDC(Director* d, float x, float y, float z = 0) {
    // Projection times modelview, so the point goes through the modelview matrix first.
    Mat4 mvp;
    Mat4::multiply(d->getMatrix(Stack::MATRIX_STACK_PROJECTION), d->getMatrix(Stack::MATRIX_STACK_MODELVIEW),
                   &mvp);
    Vec4 clip;
    mvp.transformVector(Vec4(x, y, z, 1), &clip);
    // The division by w is what brings a perspective projection into the -1 to 1 range; without it
    // the _3D case could not be compared with the _2D one.
    return Vec2(clip.x / clip.w, clip.y / clip.w);
}

TEST_F(DirectorTest, ProjectionsMapTheWindowOntoTheViewport) {
    // Width and height differ, so a projection that mixed them up would miss the corners.
    director->setGLView(FakeGLView::create(1280, 720));
    // Tolerances: the perspective maths runs in single precision. Projecting is good to
    // 0.2 % of the normalised range; un-projecting goes through the inverse at a depth near
    // the far plane, where float depth resolution is coarse, so it is good to 0.2 % of the
    // window width (2.6 units).
    struct Case {
        Director::Projection kind;
        float ndcTolerance;
        float unprojectTolerance;
    };
    for (const Case& c :
         {Case{Director::Projection::_2D, 1e-6f, 1e-3f}, Case{Director::Projection::_3D, 2e-3f, 2.6f}}) {
        director->setProjection(c.kind);
        const Vec2 lowerLeft = toNDC(director, 0, 0);
        const Vec2 upperRight = toNDC(director, 1280, 720);
        EXPECT_NEAR(lowerLeft.x, -1, c.ndcTolerance);
        EXPECT_NEAR(lowerLeft.y, -1, c.ndcTolerance);
        EXPECT_NEAR(upperRight.x, 1, c.ndcTolerance);
        EXPECT_NEAR(upperRight.y, 1, c.ndcTolerance);
        // Input coordinates start at the upper left and scene coordinates at the lower left, so
        // (0, 0) becomes (0, 720).
        const Vec2 gl = director->convertToGL(Vec2(0, 0));
        EXPECT_NEAR(gl.x, 0, c.unprojectTolerance);
        EXPECT_NEAR(gl.y, 720, c.unprojectTolerance);
        EXPECT_EQ(director->getProjection(), c.kind);
    }
    // The eye distance follows from the window height alone, here about 622.5; the width of 1280
    // plays no part.
    EXPECT_NEAR(director->getZEye(), 720 / 1.1566f, 1e-3f);
}

TEST_F(DirectorTest, ProjectionChangeIsAnnouncedAndCustomKeepsTheMatrices) {
    int announced = 0;
    director->getEventDispatcher()->addCustomListener(Director::EVENT_PROJECTION_CHANGED,
                                                      [&](EventCustom* e) {
                                                          EXPECT_EQ(e->getUserData(), director);
                                                          ++announced;
                                                      });
    director->setProjection(Director::Projection::_2D);
    // This is a copy, not a reference, so it keeps the _2D matrix to compare with after the next
    // change.
    const Mat4 projection = director->getMatrix(Stack::MATRIX_STACK_PROJECTION);
    director->setProjection(Director::Projection::CUSTOM);
    EXPECT_EQ(director->getMatrix(Stack::MATRIX_STACK_PROJECTION), projection);
    // The switch to CUSTOM is announced as well, although it leaves the matrix untouched. That
    // gives a listener the chance to load its own.
    EXPECT_EQ(announced, 2);
}

TEST_F(DirectorTest, DesignSizeChangeOfTheInstalledViewResizesTheWindow) {
    director->setProjection(Director::Projection::_2D);
    // Nothing is called on the director here: the installed view passes its new size on by itself.
    view->setDesignResolutionSize(128, 64, ResolutionPolicy::EXACT_FIT);
    EXPECT_EQ(director->getWinSize(), Size(128, 64));
    // The corner shows that the projection was rebuilt along with the size. Under the old 256 x
    // 256 projection, (128, 64) would land at (0, -0.5) instead of (1, 1).
    const Vec2 corner = toNDC(director, 128, 64);
    EXPECT_NEAR(corner.x, 1, 1e-6f);
    EXPECT_NEAR(corner.y, 1, 1e-6f);

    // This view is never given to setGLView.
    auto* other = FakeGLView::create(512, 512);
    other->setDesignResolutionSize(32, 32, ResolutionPolicy::EXACT_FIT);
    EXPECT_EQ(director->getWinSize(), Size(128, 64)) << "a view that is not installed changes nothing";
}

// --- teardown ----------------------------------------------------------------------------------------

TEST_F(DirectorTest, EndPurgesAtTheNextMainLoopPass) {
    bool aGone = false;
    director->runWithScene(JournalScene::create("A", &journal, &aGone));
    director->mainLoop();
    PoolManager::getInstance()->getCurrentPool()->clear();
    journal.clear();

    // end() only asks for the teardown; the next main loop pass carries it out. After that pass
    // the old pointer must not be used, so the check goes through the static hasInstance.
    director->end();
    director->mainLoop();
    EXPECT_FALSE(Director::hasInstance());
    // The purge pass takes the place of a frame: no poll, draw or swap. The scene leaves before
    // the view is ended, and it gets no "exitStart" on this path.
    EXPECT_EQ(journal, (Journal{"A:exit", "A:cleanup", "end"}));
    EXPECT_TRUE(aGone);

    director = Director::getInstance();  // a new one, for the fixture's teardown
    EXPECT_EQ(director->getGLView(), nullptr);
    EXPECT_EQ(director->getRunningScene(), nullptr);
}

TEST_F(DirectorTest, AViewOnAFreshContextGetsItsBlendingThere) {
    // Blending must be on beforehand, or finding it on at the end would say nothing about the
    // second view.
    ASSERT_TRUE(glIsEnabled(GL_BLEND));
    director->end();
    director->mainLoop();
    // The next view's context starts as every context does, whatever the last one held.
    glDisable(GL_BLEND);
    // One and zero are OpenGL's initial blend factors. The state is put back by hand because the
    // tests' context outlives the director.
    glBlendFunc(GL_ONE, GL_ZERO);
    director = Director::getInstance();
    director->setGLView(FakeGLView::create(kWidth, kHeight));
    EXPECT_TRUE(glIsEnabled(GL_BLEND)) << "drawn unblended, a label's clear pixels come out black";
    GLint source = 0, destination = 0;
    glGetIntegerv(GL_BLEND_SRC_RGB, &source);
    glGetIntegerv(GL_BLEND_DST_RGB, &destination);
    EXPECT_EQ(source, GL_ONE);
    // This pair blends colours already multiplied by their alpha.
    EXPECT_EQ(destination, GL_ONE_MINUS_SRC_ALPHA);
}

TEST_F(DirectorTest, RestartKeepsTheViewAndRenewsTheTextureCache) {
    director->runWithScene(JournalScene::create("A", &journal));
    director->mainLoop();
    Console* console = director->getConsole();
    director->restartDirector();
    EXPECT_EQ(director->getRunningScene(), nullptr);
    EXPECT_EQ(director->getGLView(), view);
    EXPECT_EQ(director->getConsole(), console);
    // The new cache is not compared with the old one by address, since a new object may be given
    // the memory of a freed one.
    EXPECT_NE(director->getTextureCache(), nullptr);
    // Actions advance only through this timer, so a restart has to leave the action manager
    // scheduled.
    EXPECT_TRUE(director->getScheduler()->isUpdateScheduled(director->getActionManager()));
}

// The layers below the director reach it only through the records it fills.
TEST_F(DirectorTest, ServicesAreHandedDownAndTakenBackWithTheDirector) {
    // Both are references to the live records, so the checks further down see each later change
    // without fetching them again.
    const SceneServices& scene = sceneServices();
    const RenderServices& render = renderServices();
    EXPECT_EQ(scene.host, director);
    EXPECT_EQ(scene.scheduler, director->getScheduler());
    EXPECT_EQ(scene.actionManager, director->getActionManager());
    EXPECT_EQ(scene.eventDispatcher, director->getEventDispatcher());
    EXPECT_EQ(scene.textureCache, director->getTextureCache());
    EXPECT_EQ(render.renderer, director->getRenderer());
    EXPECT_EQ(render.scheduler, director->getScheduler());
    // The addresses are compared: the record must lead to the director's own matrix stack, not to
    // a copy of it.
    EXPECT_EQ(&render.matrices, &director->getMatrixStack());

    Node* node = Node::create();
    EXPECT_EQ(node->getScheduler(), director->getScheduler());
    EXPECT_EQ(node->getActionManager(), director->getActionManager());
    EXPECT_EQ(node->getEventDispatcher(), director->getEventDispatcher());

    director->restartDirector();
    EXPECT_EQ(scene.textureCache, director->getTextureCache()) << "the new cache is handed down";
    director->runWithScene(JournalScene::create("A", &journal));
    director->mainLoop();
    // Shader time is counted in frames and not read from the clock: frames so far times the
    // interval, so one frame at the default rate makes 1/60.
    EXPECT_FLOAT_EQ(render.shaderTime, director->getTotalFrames() * director->getAnimationInterval());

    director->end();
    director->mainLoop();
    // The records outlive the director, so its teardown has to clear them or the layers below
    // would keep pointers to destroyed objects.
    EXPECT_EQ(scene.host, nullptr);
    EXPECT_EQ(scene.scheduler, nullptr);
    EXPECT_EQ(scene.textureCache, nullptr);
    EXPECT_EQ(render.renderer, nullptr);
    Touch touch;
    touch.setTouchInfo(0, 10, 20);
    // With no host there is no view to convert with, so the touch gives back the raw point it was
    // set to.
    EXPECT_EQ(touch.getLocation(), Vec2(10, 20)) << "no view to map from";
    director = Director::getInstance();  // a new one, for the fixture's teardown
    EXPECT_EQ(scene.host, director);
}

// The statistics labels come from the installed display; the director drives it.
class ProbeStats : public StatsDisplay {
public:
    bool createLabels(const Texts& texts, float) override {
        calls.push_back("create " + texts[0]);
        // hasLabels reports this flag, and it is how the director knows not to create the labels
        // again in the next frame.
        made = true;
        return true;
    }
    void releaseLabels() override {
        calls.push_back("release");
        made = false;
    }
    bool hasLabels() const override { return made; }
    std::string getString(Line line) const override { return shown[line]; }
    void setString(Line line, const std::string& text) override { shown[line] = text; }
    void setPosition(Line, const Vec2&) override {}
    void visit(Line line, Renderer*) override {
        // The director visits every line in turn. Noting only one of them gives a single entry per
        // frame, which keeps the call count easy to check.
        if (line == FRAME_RATE) calls.push_back("show " + shown[FRAME_RATE]);
    }
    void purgeCaches() override { calls.push_back("purge"); }
    Journal calls;
    Texts shown;
    bool made = false;
};

TEST_F(DirectorTest, StatisticsDrawThroughTheInstalledDisplay) {
    ManualClock clock;
    director->setFrameClock(clock.function());
    director->runWithScene(JournalScene::create("A", &journal));
    director->mainLoop();
    ProbeStats stats;
    StatsDisplay::set(&stats);
    director->setDisplayStats(true);
    for (int frame = 0; frame < 3; ++frame) {
        clock.now += 0.1;
        director->mainLoop();
    }
    // One "create" and three "show" entries, one for each frame of the loop.
    ASSERT_EQ(stats.calls.size(), 4u) << "made once, then shown every frame";
    EXPECT_EQ(stats.calls[0], "create 00.0") << "made with the zero texts";
    // Searching backwards from position 0 can only match at the start, so this tests for a prefix.
    EXPECT_EQ(stats.calls[3].rfind("show ", 0), 0u);
    EXPECT_NE(stats.calls[3], "show ") << "the rate text was filled in";
    director->setDisplayStats(false);
    director->mainLoop();
    EXPECT_EQ(stats.calls.size(), 4u) << "nothing while the flag is clear";
    // Reset releases the labels first and purges the caches after that, so the last two calls are
    // checked in this order.
    director->reset();
    EXPECT_EQ(stats.calls.back(), "purge");
    EXPECT_EQ(stats.calls[stats.calls.size() - 2], "release");
    // The display is held by pointer and the probe is a local, so it is uninstalled before it goes
    // out of scope and ahead of the fixture's teardown.
    StatsDisplay::set(nullptr);
}

TEST_F(DirectorTest, ResetDropsScenesTimersAndListeners) {
    director->runWithScene(JournalScene::create("A", &journal));
    director->mainLoop();
    int calls = 0;
    // The listener and the timer share one counter, so a single 0 at the end shows that both were
    // dropped.
    director->getEventDispatcher()->addCustomListener("probe", [&](EventCustom*) { ++calls; });
    director->getScheduler()->schedulePerFrame([&](float) { ++calls; }, this, 0, false);
    director->reset();
    // The dispatcher and the scheduler themselves survive a reset, so each can be driven by hand
    // to show that nothing is left in it.
    director->getEventDispatcher()->dispatchCustomEvent("probe");
    director->getScheduler()->update(0.1f);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(director->getRunningScene(), nullptr);
    EXPECT_EQ(director->getSceneStackSize(), 0u);
    // Unlike a restart, a plain reset creates no new texture cache and leaves the animation
    // stopped.
    EXPECT_EQ(director->getTextureCache(), nullptr);
    EXPECT_TRUE(static_cast<DisplayLinkDirector*>(director)->isAnimationStopped());
}

}  // namespace
}  // namespace ge2d::test
