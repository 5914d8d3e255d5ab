#pragma once
// Shared pieces of the director tests: a GL view without a platform behind it that records
// what the frame asks of it, a scene that records its life cycle, and a fixture that gives
// every test a fresh director with that view installed on the headless GL context.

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
#include "support/GLTestFixture.h"

namespace ge2d::test {

using Journal = std::vector<std::string>;

class FakeGLView : public GLView {
public:
    // Autoreleased, frame and design size (w, h).
    static FakeGLView* create(float w, float h, Journal* journal = nullptr) {
        auto* view = new FakeGLView();
        view->setFrameSize(w, h);
        view->_journal = journal;
        view->autorelease();
        return view;
    }

    void end() override {
        note("end");
        release();
    }
    bool isOpenGLReady() override { return true; }
    void swapBuffers() override { note("swap"); }
    void setIMEKeyboardState(bool) override {}
    void pollEvents() override { note("poll"); }

    void setJournal(Journal* journal) { _journal = journal; }

private:
    void note(const char* what) {
        if (_journal) _journal->push_back(what);
    }
    Journal* _journal = nullptr;
};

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
class DirectorTest : public GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        director = Director::getInstance();
        view = FakeGLView::create(kWidth, kHeight, &journal);
        director->setGLView(view);
    }

    void TearDown() override {
        PoolManager::getInstance()->getCurrentPool()->clear();
        director->end();
        director->mainLoop();
        PoolManager::getInstance()->getCurrentPool()->clear();
    }

    // Writes the name of each director event into the journal as it is dispatched.
    void journalDirectorEvents() {
        for (const char* name : {Director::EVENT_BEFORE_UPDATE, Director::EVENT_AFTER_UPDATE,
                                 Director::EVENT_AFTER_VISIT, Director::EVENT_AFTER_DRAW}) {
            director->getEventDispatcher()->addCustomListener(
                name, [this, name](EventCustom*) { journal.push_back(name); });
        }
    }

    Director* director = nullptr;
    FakeGLView* view = nullptr;
    Journal journal;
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
