#pragma once
// Shared pieces of the director tests: the offscreen GL view that records what the frame asks
// of it, a scene that records its life cycle, and a fixture that gives every test a fresh
// director with that view installed on the headless GL context.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/base/AutoreleasePool.h"
#include "director/Director.h"
#include "director/GLView.h"
#include "scene/events/EventCustom.h"
#include "scene/events/EventDispatcher.h"
#include "scene/Node.h"
#include "scene/Scene.h"
#include "support/OffscreenDirector.h"

namespace ge2d::test {

// The view every director test draws into: no platform behind it, a journal of what the
// frame asks of it when given one.
using FakeGLView = OffscreenGLView;

// A scene (or, with its probe child, a drawn node) that writes "<name>:<step>" lines.
class JournalScene : public Scene {
public:
    static JournalScene* create(const std::string& name, Journal* journal, bool* destroyed = nullptr) {
        auto* scene = new JournalScene();
        scene->init();
        scene->autorelease();
        scene->_name = name;
        scene->_journal = journal;
        scene->_destroyed = destroyed;
        return scene;
    }
    ~JournalScene() override {
        if (_destroyed) *_destroyed = true;
    }

    void onEnter() override {
        note("enter");
        Scene::onEnter();
    }
    void onEnterTransitionDidFinish() override {
        note("enterDone");
        Scene::onEnterTransitionDidFinish();
    }
    void onExitTransitionDidStart() override {
        note("exitStart");
        Scene::onExitTransitionDidStart();
    }
    void onExit() override {
        note("exit");
        Scene::onExit();
    }
    void cleanup() override {
        note("cleanup");
        Scene::cleanup();
    }
    void update(float) override { note("update"); }
    void draw(Renderer*, const Mat4&, uint32_t) override { note("draw"); }

private:
    void note(const std::string& what) {
        if (_journal) _journal->push_back(_name + ":" + what);
    }
    std::string _name;
    Journal* _journal = nullptr;
    bool* _destroyed = nullptr;
};

// A fresh director per test, its GL view a 256 x 256 FakeGLView on the headless context.
// Teardown purges the director the way the main loop does, so no state leaks between tests.
class DirectorTest : public DirectorGLTest {
protected:
    DirectorTest() : DirectorGLTest(journalled(&journal)) {}
    void SetUp() override {
        DirectorGLTest::SetUp();
        view = glView;
    }

    // Writes the name of each director event into the journal as it is dispatched.
    void journalDirectorEvents() {
        for (const char* name : {Director::EVENT_BEFORE_UPDATE, Director::EVENT_AFTER_UPDATE,
                                 Director::EVENT_AFTER_VISIT, Director::EVENT_AFTER_DRAW}) {
            director->getEventDispatcher()->addCustomListener(
                name, [this, name](EventCustom*) { journal.push_back(name); });
        }
    }

    FakeGLView* view = nullptr;
    Journal journal;

private:
    static Setup journalled(Journal* journal) {
        Setup setup;
        setup.renderer = false;
        setup.projection2D = false;
        setup.journal = journal;
        return setup;
    }
};

// A frame clock the test steps by hand.
struct ManualClock {
    double now = 100.0;
    bool ok = true;
    Director::FrameClock function() {
        return [this](double* seconds) {
            if (ok) *seconds = now;
            return ok;
        };
    }
};

}  // namespace ge2d::test
