/*
 * Drives an ActionManager by calling update() by hand and checks what happens when callbacks,
 * removals and node destruction change its targets in the middle of a pass. Actions reach the
 * manager through Node::runAction or addAction and are started as they are added, so most tests
 * clear the log after the setup and then read what one pass wrote. The order of the log lines
 * shows which actions were stepped and when. The reference counts of the nodes show when the
 * manager lets go of a target.
 */
#include "ActionFixture.h"
#include "scene/actions/ActionManager.h"

namespace ge2d {
namespace {

using test::Log;
using test::logCall;
using test::Probe;

// Each test drives its own manager; its nodes are bound to it.
class ActionManagerTest : public test::ActionFixture {
protected:
    // The order matters: actions are removed and nodes exited while the nodes are alive, the base
    // class then clears the pool that keeps them, and the manager goes last because the nodes are
    // bound to it.
    void TearDown() override {
        for (Node* n : nodes) {
            mgr->removeAllActionsFromTarget(n);
            if (n->isRunning()) n->onExit();
        }
        ActionFixture::TearDown();
        mgr->release();
    }
    // The node is autoreleased, so the pointer stays good until the pool is cleared. With running
    // = false it has not entered, and actions run on it start out paused.
    Node* makeNode(bool running = true) {
        Node* n = Node::create();
        n->setActionManager(mgr);
        if (running) n->onEnter();
        nodes.push_back(n);
        return n;
    }
    ActionManager* mgr = new ActionManager();
    std::vector<Node*> nodes;
};

TEST_F(ActionManagerTest, CallFuncThatStopsItsOwnNodesActions) {
    Node* a = makeNode();
    Node* b = makeNode();
    const uint32_t baseCount = a->getReferenceCount();
    a->runAction(Sequence::create(logCall(&log, "stop all", [a] { a->stopAllActions(); }),
                                  Probe::create(1, &log, "after"), nullptr));
    a->runAction(Probe::create(1, &log, "a2"));
    b->runAction(Probe::create(1, &log, "b"));
    // The node already has two actions here, yet the count rose by one: the manager retains a
    // target once, not once per action.
    EXPECT_EQ(a->getReferenceCount(), baseCount + 1);
    log.clear();
    mgr->update(0.1f);
    // The sequence, removed by its own callback, finishes the update it is in; a's
    // second action is never stepped; b still is.
    EXPECT_EQ(log, (Log{"stop all", "after:start", "after:0", "b:0"}));
    EXPECT_EQ(mgr->getNumberOfRunningActionsInTarget(a), 0);
    EXPECT_EQ(a->getReferenceCount(), baseCount);  // the element went at the end of its turn
    mgr->update(0.1f);
    // The first pass only started b's timeline, so the second one brings it to 0.1 of its one
    // second.
    EXPECT_EQ(log.back(), "b:0.1");
}

TEST_F(ActionManagerTest, CallFuncThatStartsAnActionOnItsNode) {
    Node* a = makeNode();
    a->runAction(logCall(&log, "call", [&] { a->runAction(Probe::create(1, &log, "new")); }));
    log.clear();
    mgr->update(0.1f);
    // Started at once and stepped in the same pass; the element survives.
    EXPECT_EQ(log, (Log{"call", "new:start", "new:0"}));
    EXPECT_EQ(mgr->getNumberOfRunningActionsInTarget(a), 1);
    mgr->update(0.5f);
    EXPECT_EQ(log.back(), "new:0.5");
}

TEST_F(ActionManagerTest, FinishedActionAtTheFrontOfThree) {
    Node* a = makeNode();
    a->runAction(logCall(&log, "done"));
    a->runAction(Probe::create(1, &log, "p1"));
    a->runAction(Probe::create(1, &log, "p2"));
    log.clear();
    mgr->update(0.1f);
    // The call is done after its single step and leaves the front of the list, which moves p1 and
    // p2 down one place. A loop that simply went on to the next index would skip p1.
    EXPECT_EQ(log, (Log{"done", "p1:0", "p2:0"}));
    EXPECT_EQ(mgr->getNumberOfRunningActionsInTarget(a), 2);
    log.clear();
    mgr->update(1.0f);  // both finish: stopped, then dropped
    EXPECT_EQ(log, (Log{"p1:1", "p1:stop", "p2:1", "p2:stop"}));
    EXPECT_EQ(mgr->getNumberOfRunningActionsInTarget(a), 0);
}

TEST_F(ActionManagerTest, EmptyingAnotherTargetDeletesItsElementAtOnce) {
    Node* a = makeNode();
    Node* b = makeNode();
    Node* c = makeNode();
    const uint32_t bBase = b->getReferenceCount();
    uint32_t bCountInCallback = 0;
    a->runAction(logCall(&log, "a", [&] {
        b->stopAllActions();
        // Read inside the callback because the count after the pass could not tell an immediate
        // release from a late one. It is a's turn, so b's element need not be kept, unlike the
        // element of a node that empties itself.
        bCountInCallback = b->getReferenceCount();
    }));
    b->runAction(Probe::create(1, &log, "b"));
    c->runAction(Probe::create(1, &log, "c"));
    log.clear();
    mgr->update(0.1f);
    EXPECT_EQ(bCountInCallback, bBase);
    EXPECT_EQ(log, (Log{"a", "c:0"}));
}

TEST_F(ActionManagerTest, RemovingAnEarlierActionDoesNotSkipTheNext) {
    Node* a = makeNode();
    Probe* first = Probe::create(1, &log, "first");
    a->runAction(first);
    // By the time this call runs, "first" has had its step at index 0. Removing it shifts "third"
    // from index 2 to 1, so the manager's position has to move back with it.
    a->runAction(logCall(&log, "remove first", [&] { mgr->removeAction(first); }));
    a->runAction(Probe::create(1, &log, "third"));
    log.clear();
    mgr->update(0.1f);
    EXPECT_EQ(log, (Log{"first:0", "remove first", "third:0"}));
    EXPECT_EQ(mgr->getNumberOfRunningActionsInTarget(a), 1);
    mgr->removeAction(nullptr);  // ignored
}

TEST_F(ActionManagerTest, ActionForANewTargetDuringUpdateIsSteppedInTheSamePass) {
    Node* a = makeNode();
    Node* b = makeNode();
    a->runAction(logCall(&log, "a", [&] { b->runAction(Probe::create(1, &log, "b")); }));
    log.clear();
    mgr->update(0.1f);
    EXPECT_EQ(log, (Log{"a", "b:start", "b:0"}));
}

TEST_F(ActionManagerTest, RemoveSelfTakesTheNodeOutOfItsParent) {
    for (bool cleanup : {true, false}) {
        Node* parent = makeNode();
        // Not entered by hand: adding it to a running parent does that, as the assertion below
        // confirms.
        Node* child = makeNode(false);
        parent->addChild(child);
        ASSERT_TRUE(child->isRunning());
        child->runAction(RemoveSelf::create(cleanup));
        child->runAction(Probe::create(1, &log, "other"));
        mgr->update(0.1f);
        EXPECT_EQ(child->getParent(), nullptr) << cleanup;
        EXPECT_EQ(parent->getChildrenCount(), 0) << cleanup;
        // With cleanup the node's other actions go too; without, they stay (paused by the exit).
        EXPECT_EQ(mgr->getNumberOfRunningActionsInTarget(child), cleanup ? 0 : 1) << cleanup;
    }
    Node* orphan = makeNode();
    orphan->runAction(RemoveSelf::create(true));
    mgr->update(0.1f);  // no parent: nothing visible happens
    EXPECT_EQ(orphan->getParent(), nullptr);
}

TEST_F(ActionManagerTest, NodeThatIsNotRunningGetsAPausedElement) {
    Node* n = makeNode(false);
    n->runAction(Probe::create(1, &log, "p"));
    EXPECT_TRUE(mgr->isTargetPaused(n));
    mgr->update(0.5f);
    mgr->update(0.5f);
    // Starting does not depend on the pause, so the start line is there, but the two updates added
    // no step.
    EXPECT_EQ(log, Log{"p:start"});
    n->onEnter();  // resumes the node's actions
    EXPECT_FALSE(mgr->isTargetPaused(n));
    mgr->update(0.5f);
    mgr->update(0.5f);
    // Time spent paused does not count: the first pass after resuming gives t = 0 and the next one
    // 0.5.
    EXPECT_EQ(log, (Log{"p:start", "p:0", "p:0.5"}));
}

TEST_F(ActionManagerTest, PausingATargetWithoutActionsIsNotRemembered) {
    Node* n = makeNode();
    // The node has no element yet that could hold the pause, so the action added next takes its
    // state from the node, which is running.
    mgr->pauseTarget(n);
    n->runAction(Probe::create(1, &log, "p"));
    EXPECT_FALSE(mgr->isTargetPaused(n));
    mgr->update(0.1f);
    EXPECT_EQ(log.back(), "p:0");
}

TEST_F(ActionManagerTest, RepeatedDelayAndCallFuncTiming) {
    Node* n = makeNode();
    int calls = 0;
    n->runAction(RepeatForever::create(
        Sequence::create(DelayTime::create(0.5f), CallFunc::create([&] { ++calls; }), nullptr)));
    std::vector<int> perUpdate;
    for (int i = 0; i < 7; ++i) {
        int before = calls;
        mgr->update(0.25f);
        perUpdate.push_back(calls - before);
    }
    // The first update starts the timeline (t = 0); then a call every 0.5 s.
    EXPECT_EQ(perUpdate, (std::vector<int>{0, 0, 1, 0, 1, 0, 1}));
}

TEST_F(ActionManagerTest, RemoveActionDropsWithoutStopping) {
    Node* n = makeNode();
    Probe* p = Probe::create(1, &log, "p");
    n->runAction(p);
    mgr->removeAction(p);
    EXPECT_EQ(p->getTarget(), n);  // not stopped
    EXPECT_EQ(mgr->getNumberOfRunningActionsInTarget(n), 0);
    mgr->update(0.1f);
    // There is no "p:stop" line, whereas an action that finishes by itself is stopped before it is
    // dropped.
    EXPECT_EQ(log, Log{"p:start"});
}

// A node that runs a hook from its destructor.
class DoomedNode : public Node {
public:
    ~DoomedNode() override {
        if (onDestroy) onDestroy();
    }
    std::function<void()> onDestroy;
};

TEST_F(ActionManagerTest, TargetDestroyedAtTheEndOfItsTurnMayEmptyTheNextTarget) {
    // Created without makeNode, so neither the pool nor the nodes list refers to it and TearDown
    // does not touch a node that is already destroyed.
    auto* doomed = new DoomedNode();
    doomed->setActionManager(mgr);
    doomed->onEnter();
    Node* b = makeNode();
    Node* c = makeNode();
    doomed->runAction(logCall(&log, "doomed", [doomed] { doomed->stopAllActions(); }));
    b->runAction(Probe::create(1, &log, "b"));
    c->runAction(Probe::create(1, &log, "c"));
    // This runs inside update(), when the manager drops doomed at the end of its turn. It deletes
    // the element of b, the next target, so a successor looked up before that release would be
    // gone; the pass has to continue with c.
    doomed->onDestroy = [&] {
        log.push_back("destroyed");
        b->stopAllActions();
    };
    doomed->release();  // the manager holds the last reference
    log.clear();
    mgr->update(0.1f);
    EXPECT_EQ(log, (Log{"doomed", "destroyed", "c:0"}));
}

TEST(ActionManagerLifetime, DestructionReleasesEachTargetOnce) {
    Log log;
    auto* manager = new ActionManager();
    Node* a = Node::create();
    Node* b = Node::create();
    // The extra reference keeps the node through the pool clear, which leaves a count of exactly 1
    // before the manager adds its own.
    a->retain();
    b->retain();
    PoolManager::getInstance()->getCurrentPool()->clear();
    manager->addAction(Probe::create(1, &log, "a1"), a, false);
    manager->addAction(Probe::create(1, &log, "a2"), a, false);
    manager->addAction(Probe::create(1, &log, "b"), b, true);
    PoolManager::getInstance()->getCurrentPool()->clear();  // the probes live in the manager now
    // One reference is the test's and one the manager's, although a has two actions.
    EXPECT_EQ(a->getReferenceCount(), 2u);
    EXPECT_EQ(b->getReferenceCount(), 2u);
    manager->release();
    EXPECT_EQ(a->getReferenceCount(), 1u);
    EXPECT_EQ(b->getReferenceCount(), 1u);
    a->release();
    b->release();
}

}  // namespace
}  // namespace ge2d
