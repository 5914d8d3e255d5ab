// Node children: ordering, finding, enumerating, removing, lifecycle, cascading, cameras.

#include <algorithm>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "NodeTestSupport.h"
#include "scene/actions/ActionInterval.h"
#include "scene/actions/ActionManager.h"
#include "core/base/Scheduler.h"

namespace ge2d::test {
namespace {

using NodeTree = NodeFixture;

// The five children arrive with z values mixed, so arrival order alone would give the wrong list.
// The two at -1 come out before the parent in the order they were added, and a0 and c0 likewise
// keep their order after it.
TEST_F(NodeTree, VisitDrawsNegativeZThenSelfThenTheRestByArrival) {
    std::vector<std::string> drawn;
    ProbeNode* parent = ProbeNode::create(&drawn, "parent");
    const std::pair<const char*, int> children[] = {
        {"a0", 0}, {"b-1", -1}, {"c0", 0}, {"d1", 1}, {"e-1", -1}};
    for (auto [name, z] : children) parent->addChildWithZOrder(ProbeNode::create(&drawn, name), z);
    visitTree(parent);
    EXPECT_EQ(drawn, (std::vector<std::string>{"b-1", "e-1", "parent", "a0", "c0", "d1"}));
}

TEST_F(NodeTree, ReorderMovesBehindEqualZSiblings) {
    std::vector<std::string> drawn;
    // A plain Node writes nothing to the log, so the expected lists hold the children alone.
    Node* parent = Node::create();
    ProbeNode* first = ProbeNode::create(&drawn, "first");
    parent->addChild(first);
    parent->addChild(ProbeNode::create(&drawn, "second"));
    parent->addChild(ProbeNode::create(&drawn, "third"));
    parent->reorderChild(first, 0);  // same z, new arrival
    visitTree(parent);
    EXPECT_EQ(drawn, (std::vector<std::string>{"second", "third", "first"}));

    drawn.clear();
    // This changes z on the child itself instead of going through the parent, and the next visit
    // must still notice. At -5 "third" moves to the front, while "second" and "first" keep the
    // order the reorder gave them.
    parent->getChildByName("third")->setLocalZOrder(-5);
    visitTree(parent);
    EXPECT_EQ(drawn, (std::vector<std::string>{"third", "second", "first"}));
}

// Scripts of adds, reorders and removes between visits; each "visit" line names the draw
// order it expects. A child added behind a sibling of higher z after a visit must still be
// sorted in; equal keys (an order of arrival set by hand) keep their present order.
TEST_F(NodeTree, EveryVisitDrawsInZThenArrivalOrderWhateverChangedSinceTheLast) {
    struct Case {
        const char* name;
        std::vector<std::string> script;
    };
    // In the second case the children after the first visit are a(0), b(2), c(1), d(0). Sorting by
    // z and then arrival gives a, d, c, b, and the later e(0) goes in behind d because it arrived
    // last among the zeros.
    const Case cases[] = {
        {"adds in order",
         {"add a 0", "add b 0", "add c 1", "visit parent a b c", "add d 1", "add e 3",
          "visit parent a b c d e"}},
        {"an add behind a higher z after a visit",
         {"add a 0", "add b 2", "visit parent a b", "add c 1", "add d 0", "visit parent a d c b", "add e 0",
          "visit parent a d e c b"}},
        {"an add below zero after a visit", {"add a 0", "visit parent a", "add b -1", "visit b parent a"}},
        {"removes keep the order",
         {"add a 0", "add b 1", "add c 2", "visit parent a b c", "remove b", "add d 1", "visit parent a d c",
          "remove c", "add e 1", "visit parent a d e"}},
        {"reorders",
         {"add a 0", "add b 0", "add c 0", "visit parent a b c", "z a 0", "visit parent b c a", "z c -2",
          "z b 5", "visit c parent a b"}},
        {"equal keys keep their places",
         {"add a 0", "add b 0", "add c 0", "arrival c a", "add d -1", "visit d parent a c b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> drawn;
        ProbeNode* parent = ProbeNode::create(&drawn, "parent");
        // Each line is an operation, a child name and, except for "remove", a value. For "visit"
        // the words after the operation are the expected draw order instead.
        for (const std::string& line : c.script) {
            std::istringstream in(line);
            std::string op, name, value;
            in >> op >> name;
            if (op == "visit") {
                // The first expected name has already been read into name, so the string starts
                // there and the loop appends the rest until the stream runs out.
                std::string expected = name;
                while (in >> value) expected += " " + value;
                drawn.clear();
                visitTree(parent);
                std::string got;
                for (const std::string& d : drawn) got += (got.empty() ? "" : " ") + d;
                EXPECT_EQ(got, expected) << "at \"" << line << "\"";
                continue;
            }
            in >> value;
            // A "remove" line has no third word, so value stays empty there. That is harmless
            // because std::stoi, which throws on an empty string, runs just for "add" and "z", and
            // "arrival" reads value as a sibling's name.
            if (op == "add") parent->addChildWithZOrder(ProbeNode::create(&drawn, name), std::stoi(value));
            if (op == "remove") parent->removeChild(parent->getChildByName(name));
            if (op == "z") parent->reorderChild(parent->getChildByName(name), std::stoi(value));
            // In the last script c takes over a's arrival number, so the two tie at z 0 and both
            // come before b. The list held a ahead of c, and the tie must leave them so: a, c, b.
            // The add of d at -1 that follows puts a lower z behind higher ones, so the visit has
            // a list it must sort.
            if (op == "arrival")
                parent->getChildByName(name)->setOrderOfArrival(
                    parent->getChildByName(value)->getOrderOfArrival());
        }
    }
}

// The chain root, mid, leaf gives each refusal a real target: adding mid or root under leaf would
// close a loop in the tree, and adding leaf to otherParent would give it two parents.
TEST_F(NodeTree, AddChildRefusesNodesThatWouldBreakTheTree) {
    Node* root = Node::create();
    Node* mid = Node::create();
    Node* leaf = Node::create();
    root->addChild(mid);
    mid->addChild(leaf);
    Node* otherParent = Node::create();

    struct Case {
        const char* name;
        Node* parent;
        Node* child;
    };
    const Case cases[] = {
        {"null child", leaf, nullptr},
        {"itself", leaf, leaf},
        {"a child that has a parent", otherParent, leaf},
        {"its parent", leaf, mid},
        {"its grandparent", leaf, root},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The capture is created inside the loop so that the check for exactly one line applies to
        // this case alone.
        LogCapture log;
        const size_t before = c.parent->getChildren().size();
        c.parent->addChild(c.child);
        EXPECT_EQ(c.parent->getChildren().size(), before);
        // This has to be an ASSERT, since the next line reads element 0 and would run past the end
        // of an empty list.
        ASSERT_EQ(LogCapture::lines().size(), 1u);
        // Searching backwards from position 0 can match just at the start of the line, which makes
        // this a prefix test.
        EXPECT_EQ(LogCapture::lines()[0].rfind("NODE: addChild refused", 0), 0u);
    }
    // The refusals must also leave the existing links alone: after five failed adds the chain is
    // still root, mid, leaf.
    EXPECT_EQ(leaf->getParent(), mid);
    EXPECT_EQ(mid->getParent(), root);
    EXPECT_EQ(root->getParent(), nullptr);
}

// Each node is given the other field beforehand, a name for the tagged one and a tag for the named
// one, so an adder that overwrote both would show up in the checks below.
TEST_F(NodeTree, TagAndNameAddersSetOnlyTheirOwnField) {
    Node* parent = Node::create();
    Node* tagged = Node::create();
    tagged->setName("keep");
    parent->addChildWithTag(tagged, 3, 42);
    Node* named = Node::create();
    named->setTag(7);
    parent->addChildWithName(named, -2, "enemy");

    EXPECT_EQ(parent->getChildByTag(42), tagged);
    EXPECT_EQ(tagged->getName(), "keep");
    EXPECT_EQ(tagged->getLocalZOrder(), 3);
    EXPECT_EQ(parent->getChildByName("enemy"), named);
    EXPECT_EQ(named->getTag(), 7);
    EXPECT_EQ(named->getLocalZOrder(), -2);
    // "enem" is a prefix of an existing name, so this fails if the lookup accepts partial matches.
    EXPECT_EQ(parent->getChildByName("enem"), nullptr);
    EXPECT_EQ(parent->getChildByTag(99), nullptr);

    parent->removeChildByTag(99);  // no such child: nothing happens
    parent->removeChildByName("enemy");
    EXPECT_EQ(parent->getChildrenCount(), 1);
    EXPECT_EQ(named->getParent(), nullptr);
}

// Builds parent "root" with children from "a/b,a/enemy2,enemy,x/enemy,x/y/enemy" style paths.
Node* buildNamedTree(const std::vector<std::string>& paths) {
    Node* root = Node::create();
    for (const std::string& path : paths) {
        Node* at = root;
        size_t start = 0;
        // The comparison includes the end so that an empty path still gets one pass, which creates
        // a child with an empty name. For "a/b" the first pass takes "a" and moves start to 2; the
        // second finds no slash, takes "b" and leaves the loop.
        while (start <= path.size()) {
            const size_t slash = path.find('/', start);
            const std::string part =
                path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
            // Reusing a child that already has the name lets paths share their front part: "a/b"
            // and "a/enemy" end up under a single "a".
            Node* next = at->getChildByName(part);
            if (!next) {
                next = Node::create();
                at->addChildWithName(next, 0, part);
            }
            at = next;
            if (slash == std::string::npos) break;
            start = slash + 1;
        }
    }
    return root;
}

// Gives a node's path in the same form buildNamedTree takes. The loop stops at the node that has
// no parent, so the root's own name is left out and the deepest node in "x/y/enemy" yields exactly
// that text.
std::string pathOf(Node* node) {
    std::string path = node->getName();
    for (Node* p = node->getParent(); p && p->getParent(); p = p->getParent())
        path = p->getName() + "/" + path;
    return path;
}

TEST_F(NodeTree, EnumerateChildrenByPattern) {
    // The six paths make nine nodes below the root, because "a", "x" and "x/y" come into being on
    // the way. Those nine are what "//.*" is expected to report.
    Node* root = buildNamedTree({"enemy", "a/b", "a/enemy", "enemy2", "x/y/enemy", ""});
    struct Case {
        const char* pattern;
        std::vector<std::string> expected;
    };
    // Patterns must match a whole name: "//enemy" does not report "enemy2". Without the leading
    // slashes the search starts at the root's direct children, so "enemy.*" leaves out "a/enemy".
    // The last two patterns are malformed expressions and must yield nothing instead of throwing.
    const Case cases[] = {
        {"//enemy", {"enemy", "a/enemy", "x/y/enemy"}},
        {"a/b", {"a/b"}},
        {"enemy.*", {"enemy", "enemy2"}},
        {"//.*", {"enemy", "a", "enemy2", "x", "", "a/b", "a/enemy", "x/y", "x/y/enemy"}},
        {"", {""}},
        {"x/.*/enemy", {"x/y/enemy"}},
        {"a/b/..", {}},  // "[[:alnum:]]+/a/b": no grandchild path a/b under a named level
        {"[unclosed", {}},
        {"//(bad", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        std::vector<std::string> found;
        root->enumerateChildren(c.pattern, [&](Node* node) {
            found.push_back(pathOf(node));
            // Returning false lets the enumeration go on, so every match is collected.
            return false;
        });
        // The recursive walk visits level by level under each subtree; compare as sets.
        std::sort(found.begin(), found.end());
        std::vector<std::string> expected = c.expected;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(found, expected);
    }
}

TEST_F(NodeTree, EnumerateStopsWhenTheCallbackSaysSo) {
    Node* root = buildNamedTree({"a", "b", "c"});
    int calls = 0;
    // The callback returns true on its second call. With three matching children, a count of 3
    // would mean the result was ignored.
    root->enumerateChildren("//.*", [&](Node*) { return ++calls == 2; });
    EXPECT_EQ(calls, 2);
}

TEST_F(NodeTree, InvalidPatternLogsOnceAndMatchesNothing) {
    Node* root = buildNamedTree({"a/b", "c/d", "e"});
    LogCapture log;
    bool called = false;
    // The range runs backwards, which makes the expression invalid. The tree has five nodes on two
    // levels below the root, so an error reported once per node or per level would break the check
    // for a single line.
    root->enumerateChildren("//[z-a]", [&](Node*) { return called = true; });
    EXPECT_FALSE(called);
    ASSERT_EQ(LogCapture::lines().size(), 1u);
    EXPECT_NE(LogCapture::lines()[0].find("NODE: enumerateChildren"), std::string::npos);
}

// Records lifecycle calls of a node as "<name>:<call>".
void recordLifecycle(Node* node, std::vector<std::string>* log) {
    // The callbacks capture copies of the name and the log pointer. A node must therefore be named
    // before it is passed in, and the log has to outlive any call to these callbacks.
    const std::string name = node->getName();
    node->setOnEnterCallback([=] { log->push_back(name + ":enter"); });
    node->setOnEnterTransitionDidFinishCallback([=] { log->push_back(name + ":finish"); });
    node->setOnExitTransitionDidStartCallback([=] { log->push_back(name + ":exitStart"); });
    node->setOnExitCallback([=] { log->push_back(name + ":exit"); });
}

TEST_F(NodeTree, ChildAddedToRunningParentEntersAndFinishes) {
    std::vector<std::string> log;
    Node* parent = Node::create();
    // The parent is taken through both stages by hand, since no scene does it here. A child added
    // afterwards has to catch up on both, in the same order.
    parent->onEnter();
    parent->onEnterTransitionDidFinish();
    Node* child = Node::create();
    child->setName("child");
    recordLifecycle(child, &log);
    parent->addChild(child);
    EXPECT_EQ(log, (std::vector<std::string>{"child:enter", "child:finish"}));
    EXPECT_TRUE(child->isRunning());

    log.clear();
    parent->removeChild(child);
    EXPECT_EQ(log, (std::vector<std::string>{"child:exitStart", "child:exit"}));
    EXPECT_FALSE(child->isRunning());

    Node* idle = Node::create();
    Node* quiet = Node::create();
    quiet->setName("quiet");
    recordLifecycle(quiet, &log);
    // The idle parent was never entered, so adding to it must trigger no callback; the log is
    // emptied first to make any entry count against that.
    log.clear();
    idle->addChild(quiet);
    EXPECT_TRUE(log.empty());
    parent->onExit();
}

TEST_F(NodeTree, EnterRunsTopDownAndChildrenBeforeParentRuns) {
    Node* parent = Node::create();
    Node* child = Node::create();
    parent->addChild(child);
    // Starts as true so that the check also fails if the child's callback is never called.
    bool parentRunningWhenChildEntered = true;
    child->setOnEnterCallback([&] { parentRunningWhenChildEntered = parent->isRunning(); });
    parent->onEnter();
    // The child's enter callback runs while the parent's own onEnter is still in progress, and at
    // that point the parent does not yet report itself as running.
    EXPECT_FALSE(parentRunningWhenChildEntered);
    EXPECT_TRUE(parent->isRunning());
    EXPECT_TRUE(child->isRunning());
    parent->onExit();
    EXPECT_FALSE(child->isRunning());
}

// Traced through: four children enter, and the second adds a newcomer, giving 5. On exit the first
// removes the third and itself, leaving 3. Each walk is thus changed while it is under way, and
// the children that stay must still have been told to exit.
TEST_F(NodeTree, WalksSurviveCallbacksThatChangeTheChildList) {
    Node* parent = Node::create();
    std::vector<Node*> kids;
    for (int i = 0; i < 4; ++i) {
        Node* kid = Node::create();
        parent->addChild(kid);
        kids.push_back(kid);
    }
    // The first child removes a sibling and itself on exit, and adds a newcomer on enter.
    kids[0]->setOnExitCallback([&] {
        parent->removeChild(kids[2]);
        kids[0]->removeFromParent();
    });
    kids[1]->setOnEnterCallback([&] { parent->addChild(Node::create()); });
    parent->onEnter();
    EXPECT_EQ(parent->getChildrenCount(), 5);
    parent->onExit();
    EXPECT_EQ(parent->getChildrenCount(), 3);
    for (Node* child : parent->getChildren()) EXPECT_FALSE(child->isRunning());

    // removeAllChildren whose exit callback removes the parent's other children.
    parent->onEnter();
    parent->getChildren().at(0)->setOnExitCallback([&] { parent->removeAllChildren(); });
    // The exit callback of the first child calls removeAllChildren again from inside this call, so
    // the outer removal has to cope with a list that is emptied under it.
    parent->removeAllChildren();
    EXPECT_EQ(parent->getChildrenCount(), 0);
    parent->onExit();
}

// All children have z 0, so the parent draws first and "first" next. Its draw hook removes the
// other two before their turn, and removed siblings must no longer be drawn.
TEST_F(NodeTree, VisitSurvivesADrawThatRemovesSiblings) {
    std::vector<std::string> drawn;
    ProbeNode* parent = ProbeNode::create(&drawn, "parent");
    ProbeNode* first = ProbeNode::create(&drawn, "first");
    parent->addChild(first);
    parent->addChild(ProbeNode::create(&drawn, "second"));
    parent->addChild(ProbeNode::create(&drawn, "third"));
    first->onDraw = [&] {
        parent->removeChildByName("second");
        parent->removeChildByName("third");
    };
    visitTree(parent);
    EXPECT_EQ(drawn, (std::vector<std::string>{"parent", "first"}));
}

class Counter : public Node {
public:
    // The node is handed to the autorelease pool, so the caller gets no reference of its own and
    // must retain it to hold on to it.
    static Counter* create() {
        auto* node = new Counter();
        node->init();
        node->autorelease();
        return node;
    }
    void update(float dt) override {
        ++updates;
        Node::update(dt);
    }
    int updates = 0;
};

TEST_F(NodeTree, RemoveWithoutCleanupKeepsUpdatesAndActionsForALaterAdd) {
    Scheduler* scheduler = Director::getInstance()->getScheduler();
    ActionManager* actions = Director::getInstance()->getActionManager();
    Node* running = Node::create();
    running->onEnter();
    Counter* node = Counter::create();
    node->scheduleUpdate();
    // A repeating one-second delay does not finish during the 0.1 ticks below, so an action count
    // of 0 can come just from its being dropped.
    node->runAction(RepeatForever::create(DelayTime::create(1)));
    // Registered paused: the node is not running yet.
    EXPECT_TRUE(scheduler->isTargetPaused(node));
    EXPECT_TRUE(actions->isTargetPaused(node));
    running->addChild(node);
    EXPECT_FALSE(actions->isTargetPaused(node));
    scheduler->update(0.1f);
    EXPECT_EQ(node->updates, 1);

    // The test goes on using the node while it has no parent, so it holds its own reference until
    // the release at the end.
    node->retain();
    running->removeChild(node, false);
    scheduler->update(0.1f);
    EXPECT_EQ(node->updates, 1);  // paused by its exit, still registered
    EXPECT_TRUE(scheduler->isUpdateScheduled(node));
    EXPECT_TRUE(actions->isTargetPaused(node));
    EXPECT_EQ(actions->getNumberOfRunningActionsInTarget(node), 1);

    running->addChild(node);
    // Nothing was scheduled or run again after the second add: the counter going from 1 to 2 shows
    // that entering alone resumed the old registration.
    scheduler->update(0.1f);
    EXPECT_EQ(node->updates, 2);
    EXPECT_FALSE(actions->isTargetPaused(node));

    running->removeChild(node, true);  // cleanup drops both for good
    EXPECT_FALSE(scheduler->isUpdateScheduled(node));
    EXPECT_EQ(actions->getNumberOfRunningActionsInTarget(node), 0);
    node->release();
    running->onExit();
}

TEST_F(NodeTree, ColourAndOpacityCascade) {
    Node* parent = Node::create();
    Node* child = Node::create();
    parent->addChild(child);
    parent->setCascadeColorEnabled(true);
    parent->setCascadeOpacityEnabled(true);
    parent->setColor(Color3B(128, 255, 0));
    parent->setOpacity(128);
    EXPECT_EQ(child->getDisplayedColor(), Color3B(128, 255, 0));
    EXPECT_EQ(child->getDisplayedOpacity(), 128);

    child->setColor(Color3B(255, 128, 255));
    // Each channel is the child's own value times the parent's over 255: 255 * 128 / 255 = 128,
    // 128 * 255 / 255 = 128, and 255 * 0 = 0.
    EXPECT_EQ(child->getDisplayedColor(), Color3B(128, 128, 0));
    child->setOpacity(200);
    EXPECT_EQ(child->getDisplayedOpacity(), 100);  // 200 * 128 / 255 = 100.39

    // A late child picks the cascade up when added.
    Node* late = Node::create();
    parent->addChild(late);
    EXPECT_EQ(late->getDisplayedOpacity(), 128);

    parent->setCascadeColorEnabled(false);
    // With the cascade off the child goes back to the colour it was given itself, so that value
    // must be stored apart from the displayed one.
    EXPECT_EQ(child->getDisplayedColor(), Color3B(255, 128, 255));
    EXPECT_EQ(parent->getDisplayedColor(), Color3B(128, 255, 0));
    parent->setCascadeOpacityEnabled(false);
    EXPECT_EQ(child->getDisplayedOpacity(), 200);
    EXPECT_EQ(parent->getDisplayedOpacity(), 128);
}

TEST_F(NodeTree, DisplayedOpacityTruncates) {
    struct Case {
        uint8_t real;
        uint8_t parent;
        uint8_t displayed;
    };
    // The pair 1 and 128 tells truncation from rounding: 1 * 128 / 255 is about 0.502, which must
    // become 0 and not 1. 128 * 128 / 255 is about 64.25 and gives 64 either way.
    const Case cases[] = {{255, 128, 128}, {1, 128, 0}, {255, 255, 255}, {128, 128, 64}, {0, 255, 0}};
    for (const auto& c : cases) {
        Node* node = Node::create();
        node->setOpacity(c.real);
        // The parent's opacity is passed in directly, so the arithmetic is tested without building
        // a tree.
        node->updateDisplayedOpacity(c.parent);
        EXPECT_EQ(node->getDisplayedOpacity(), c.displayed) << int(c.real) << " x " << int(c.parent);
    }
}

TEST_F(NodeTree, CameraMaskDecidesOnlyTheNodesOwnDraw) {
    std::vector<std::string> drawn;
    ProbeNode* parent = ProbeNode::create(&drawn, "mask1");
    ProbeNode* child = ProbeNode::create(&drawn, "mask2");
    parent->addChild(child);
    child->setCameraMask(2, false);
    Camera* camera = Camera::create();
    camera->setCameraFlag(2);
    // The visiting camera is shared state outside the nodes and stays set until it is replaced,
    // which the null further down does.
    VisitingCamera::set(camera);
    visitTree(parent);
    // The parent's mask does not match the camera, yet its child is drawn: a node that fails the
    // test is skipped itself, but the visit still goes down to its children.
    EXPECT_EQ(drawn, std::vector<std::string>{"mask2"});

    drawn.clear();
    VisitingCamera::set(nullptr);  // outside a camera pass everything draws
    visitTree(parent);
    EXPECT_EQ(drawn, (std::vector<std::string>{"mask1", "mask2"}));

    parent->setCameraMask(4);  // applies to the whole subtree
    EXPECT_EQ(child->getCameraMask(), 4);
}

TEST_F(NodeTree, UserObjectIsRetainedAndReleased) {
    Node* node = Node::create();
    Node* payload = Node::create();
    // Counts are compared with this starting value because creation already leaves references on
    // the payload.
    const auto before = payload->getReferenceCount();
    node->setUserObject(payload);
    EXPECT_EQ(payload->getReferenceCount(), before + 1);
    node->setUserObject(nullptr);
    EXPECT_EQ(payload->getReferenceCount(), before);
}

}  // namespace
}  // namespace ge2d::test
