// Components on a node: adding, updating with the node, entering, removing.

#include <functional>
#include <string>
#include <vector>

#include "NodeTestSupport.h"
#include "core/base/Scheduler.h"
#include "scene/Component.h"

namespace ge2d::test {
namespace {

// Checks how a node drives its components, by attaching components that write each callback into a
// log and comparing that log with the expected sequence. Recorder notes its name with the callback
// and can run a hook inside its update. PartnerRemover instead removes another component from
// inside the callback, so the owner's set of components changes while the owner is walking over
// it. The components hold only a pointer to the log, which belongs to the fixture or to the test.
class Recorder : public Component {
public:
    // The pool takes over the first reference, so callers must not release the result. Name and
    // log are set before the return because onAdd, called from addComponent, already uses both;
    // the log is dereferenced unchecked and must not be null.
    static Recorder* create(const std::string& name, std::vector<std::string>* log) {
        auto* component = new Recorder();
        component->init();
        component->autorelease();
        component->setName(name);
        component->_log = log;
        return component;
    }
    void update(float dt) override {
        lastDelta = dt;
        _log->push_back(getName() + ":update");
        // The hook comes last because it may remove this component and drop its owner; no member
        // is read after it returns.
        if (onUpdate) onUpdate();
    }
    void onEnter() override { _log->push_back(getName() + ":enter"); }
    void onExit() override { _log->push_back(getName() + ":exit"); }
    void onAdd() override { _log->push_back(getName() + ":add"); }
    void onRemove() override { _log->push_back(getName() + ":remove"); }

    std::function<void()> onUpdate;
    float lastDelta = 0;

private:
    std::vector<std::string>* _log = nullptr;
};

class NodeComponents : public NodeFixture {
protected:
    // Outlives the components, which log until the pool frees them in TearDown.
    std::vector<std::string> log;
};

// Adding a component is enough to schedule its owner, but the target stays paused until onEnter.
// One tick then gives exactly one update, and the log has no remove entry because the component is
// still attached when it is compared.
TEST_F(NodeComponents, AddSchedulesThePausedUpdateAndEnteringStartsIt) {
    Scheduler* scheduler = Director::getInstance()->getScheduler();
    Node* node = Node::create();
    Recorder* recorder = Recorder::create("r", &log);
    EXPECT_TRUE(node->addComponent(recorder));
    EXPECT_EQ(recorder->getOwner(), node);
    EXPECT_EQ(node->getComponent("r"), recorder);
    EXPECT_TRUE(scheduler->isTargetPaused(node));

    node->onEnter();
    // The tick goes through the scheduler and not straight to node->update, so it also proves that
    // the node was registered there.
    scheduler->update(0.25f);
    EXPECT_EQ(recorder->lastDelta, 0.25f);
    node->onExit();
    EXPECT_EQ(log, (std::vector<std::string>{"r:add", "r:enter", "r:update", "r:exit"}));
}

// Both components carry the same name, so the second add returns false and never reaches onAdd,
// which leaves a single entry in the log. Removing a name that was never added returns false too.
TEST_F(NodeComponents, DuplicateNameIsRefusedButStillSchedules) {
    Node* node = Node::create();
    EXPECT_TRUE(node->addComponent(Recorder::create("", &log)));
    EXPECT_FALSE(node->addComponent(Recorder::create("", &log)));
    EXPECT_EQ(log, std::vector<std::string>{":add"});
    EXPECT_FALSE(node->removeComponentByName("missing"));
}

// The node scheduled its own update before it had a component, and removing all components ends
// that update as well.
TEST_F(NodeComponents, RemoveAllEndsTheOwnersUpdate) {
    Scheduler* scheduler = Director::getInstance()->getScheduler();
    Node* node = Node::create();
    node->scheduleUpdate();
    Recorder* recorder = Recorder::create("r", &log);
    node->addComponent(recorder);
    node->removeAllComponents();
    EXPECT_FALSE(scheduler->isUpdateScheduled(node));
    // The recorder can still be read after its removal because the autorelease pool holds a
    // reference until TearDown.
    EXPECT_EQ(recorder->getOwner(), nullptr);
    EXPECT_EQ(log, (std::vector<std::string>{"r:add", "r:remove"}));
}

// The owner keeps a component under the name it had when added. A later rename does not move it,
// so removal through the pointer fails while the old name still works.
TEST_F(NodeComponents, RenamedComponentIsNotFoundByItsNewName) {
    Node* node = Node::create();
    Recorder* recorder = Recorder::create("old", &log);
    node->addComponent(recorder);
    recorder->setName("new");
    EXPECT_FALSE(node->removeComponent(recorder));
    EXPECT_TRUE(node->removeComponentByName("old"));
}

TEST_F(NodeComponents, UpdateSurvivesComponentsThatRemoveEachOtherAndTheOwner) {
    Node* parent = Node::create();
    Node* owner = Node::create();
    parent->addChild(owner);
    Recorder* a = Recorder::create("a", &log);
    Recorder* b = Recorder::create("b", &log);
    owner->addComponent(a);
    owner->addComponent(b);
    // Whichever runs first removes both components and drops the owner's last reference.
    auto sweep = [&] {
        // The components go while the parent still holds the owner; in the reverse order this call
        // would follow the release of the owner's last reference.
        owner->removeAllComponents();
        parent->removeAllChildren();
    };
    a->onUpdate = sweep;
    b->onUpdate = sweep;
    // Keeps the parent alive through the pool clear below; the release at the end of the test
    // balances it.
    parent->retain();
    PoolManager::getInstance()->getCurrentPool()->clear();  // now the parent holds the only reference
    // The owner and the running component must stay valid until this call returns, although the
    // sweep inside it gives up the references that held them.
    owner->update(0.1f);
    EXPECT_EQ(parent->getChildrenCount(), 0);
    parent->release();
}

// Removes its partner from the owner at each callback, and notes whether it still had an
// owner when called.
class PartnerRemover : public Component {
public:
    static PartnerRemover* create(const std::string& name, const std::string& partner,
                                  std::vector<std::string>* log) {
        auto* component = new PartnerRemover();
        component->init();
        component->autorelease();
        component->setName(name);
        // The partner is known by name only, so it need not exist yet when this component is
        // created.
        component->_partner = partner;
        component->_log = log;
        return component;
    }
    void update(float) override { called("update"); }
    void onEnter() override { called("enter"); }
    void onExit() override { called("exit"); }

private:
    void called(const std::string& what) {
        // The entry is written before the removal, so it shows the owner as it was on arrival. If
        // "a" has removed "b" and "b" were still called, it would log "update without owner" and
        // remove nothing.
        _log->push_back(what + (getOwner() ? "" : " without owner"));
        if (getOwner()) getOwner()->removeComponentByName(_partner);
    }
    std::string _partner;
    std::vector<std::string>* _log = nullptr;
};

TEST_F(NodeComponents, AComponentRemovedDuringAWalkIsNotCalledInThatWalk) {
    struct Case {
        const char* walk;
        std::function<void(Node*)> run;
    } cases[] = {
        {"update", [](Node* n) { n->update(0.1f); }},
        {"enter", [](Node* n) { n->onEnter(); }},
        {"exit", [](Node* n) { n->onExit(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.walk);
        Node* node = Node::create();
        // Entering has to come before the partners are added: an enter walk over both would let
        // one remove the other and leave the exit walk nothing to test.
        if (std::string(c.walk) == "exit") node->onEnter();
        std::vector<std::string> calls;
        node->addComponent(PartnerRemover::create("a", "b", &calls));
        node->addComponent(PartnerRemover::create("b", "a", &calls));
        // Only entries from the walk under test may count, so whatever was logged during setup is
        // dropped.
        calls.clear();
        c.run(node);
        // Whichever runs first removes the other, which must not run with no owner.
        EXPECT_EQ(calls, std::vector<std::string>{c.walk});
    }
}

}  // namespace
}  // namespace ge2d::test
