// Protected children: drawn, entered and coloured with their node, invisible to the ordinary
// child operations.

#include <string>
#include <vector>

#include "NodeTestSupport.h"
#include "scene/ProtectedNode.h"

namespace ge2d::test {
namespace {

// A protected node that logs its own draw and shows its transform flag.
class ProbeProtectedNode : public ProtectedNode {
public:
    // The log may be null, in which case draws are not recorded. The node does not own it, so the
    // caller keeps it alive for as long as the node may be drawn.
    static ProbeProtectedNode* create(std::vector<std::string>* drawLog) {
        auto* node = new ProbeProtectedNode();
        node->init();
        node->autorelease();
        node->_drawLog = drawLog;
        return node;
    }
    void draw(Renderer*, const Mat4&, uint32_t) override {
        if (_drawLog) _drawLog->push_back("self");
    }
    // Opens up a flag inherited from the base class so that a test can clear it and see whether a
    // later operation sets it again.
    bool transformUpdated() const { return _transformUpdated; }
    void clearTransformUpdated() { _transformUpdated = false; }

private:
    std::vector<std::string>* _drawLog = nullptr;
};

// Counts its lifecycle calls.
class LifeNode : public Node {
public:
    static LifeNode* create() {
        auto* node = new LifeNode();
        node->init();
        node->autorelease();
        return node;
    }
    void onEnter() override {
        // The count goes up before the call is passed on. Passing it on is still required, since
        // the base class does the real work of entering, and the tests check isRunning as well as
        // the counts.
        ++entered;
        Node::onEnter();
    }
    void onExit() override {
        ++exited;
        Node::onExit();
    }
    void cleanup() override {
        ++cleaned;
        Node::cleanup();
    }
    int entered = 0, exited = 0, cleaned = 0;
};

using ProtectedNodes = NodeFixture;

TEST_F(ProtectedNodes, DrawOrderPutsEachListsNegativesBeforeTheNodeAndProtectedBeforeOrdinaryAfterIt) {
    // The two lists are not merged by z. At -10 and -20 the ordinary child still draws first
    // although its z is higher, and at 5 and 10 the protected one comes first although its z is
    // higher. The sign decides the side of the node; the list decides the order within that side.
    struct Case {
        int ordinaryZ, protectedZ;
        std::vector<std::string> expected;
    } cases[] = {
        {5, 10, {"self", "protected", "ordinary"}}, {-10, -20, {"ordinary", "protected", "self"}},
        {-1, 1, {"ordinary", "self", "protected"}}, {1, -1, {"protected", "self", "ordinary"}},
        {0, 0, {"self", "protected", "ordinary"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.ordinaryZ) + " / " + std::to_string(c.protectedZ));
        std::vector<std::string> log;
        ProbeProtectedNode* node = ProbeProtectedNode::create(&log);
        node->addChildWithZOrder(ProbeNode::create(&log, "ordinary"), c.ordinaryZ);
        node->addProtectedChildWithZOrder(ProbeNode::create(&log, "protected"), c.protectedZ);
        visitTree(node);
        EXPECT_EQ(log, c.expected);
    }
}

TEST_F(ProtectedNodes, OrdinaryChildOperationsDoNotSeeProtectedChildren) {
    ProtectedNode* node = ProtectedNode::create();
    Node* ordinary = Node::create();
    Node* guarded = Node::create();
    node->addChildWithTag(ordinary, 0, 1);
    node->addProtectedChildWithTag(guarded, 0, 2);

    EXPECT_EQ(node->getChildrenCount(), 1);
    EXPECT_EQ(node->getChildByTag(2), nullptr);
    EXPECT_EQ(node->getProtectedChildByTag(2), guarded);
    EXPECT_EQ(node->getProtectedChildByTag(1), nullptr);
    // A protected child has the node as its parent like any other, even though the ordinary
    // lookups and the child count leave it out.
    EXPECT_EQ(guarded->getParent(), node);

    node->removeAllChildren();
    EXPECT_EQ(node->getChildrenCount(), 0);
    EXPECT_EQ(node->getProtectedChildByTag(2), guarded);
    // Removing what is not there changes nothing.
    node->removeProtectedChild(ordinary);
    node->removeProtectedChildByTag(7);
    EXPECT_EQ(node->getProtectedChildren().size(), 1u);

    node->removeProtectedChildByTag(2);
    EXPECT_TRUE(node->getProtectedChildren().empty());
    EXPECT_EQ(guarded->getParent(), nullptr);
}

TEST_F(ProtectedNodes, ColourAndOpacityReachProtectedChildrenWithCascadingOff) {
    ProtectedNode* node = ProtectedNode::create();
    Node* ordinary = Node::create();
    Node* guarded = Node::create();
    node->addChild(ordinary);
    node->addProtectedChild(guarded);
    ASSERT_FALSE(node->isCascadeColorEnabled());
    ASSERT_FALSE(node->isCascadeOpacityEnabled());

    // Both cascade flags are off, so the ordinary child keeps white and 255. The protected child
    // takes on the node's values regardless of the flags.
    node->setColor(Color3B(200, 100, 50));
    node->setOpacity(128);
    EXPECT_EQ(guarded->getDisplayedColor(), Color3B(200, 100, 50));
    EXPECT_EQ(guarded->getDisplayedOpacity(), 128);
    EXPECT_EQ(ordinary->getDisplayedColor(), Color3B::WHITE);
    EXPECT_EQ(ordinary->getDisplayedOpacity(), 255);

    // Turning cascading on and off again resets both lists.
    node->setCascadeOpacityEnabled(true);
    EXPECT_EQ(ordinary->getDisplayedOpacity(), 128);
    node->setCascadeOpacityEnabled(false);
    EXPECT_EQ(ordinary->getDisplayedOpacity(), 255);
    // The protected child showed 128 earlier with cascading off too. Switching it from on to off
    // resets the child to its own 255, so the displayed value depends on the last operation and
    // not just on the flag.
    EXPECT_EQ(guarded->getDisplayedOpacity(), 255);
}

TEST_F(ProtectedNodes, AddsAndReordersFollowZAndAnUnchangedZMovesTheChildBehindItsEquals) {
    std::vector<std::string> log;
    ProtectedNode* node = ProtectedNode::create();
    ProbeNode* a = ProbeNode::create(&log, "a");
    ProbeNode* b = ProbeNode::create(&log, "b");
    node->addProtectedChildWithZOrder(a, 3);
    node->addProtectedChildWithZOrder(b, 3);
    visitTree(node);
    EXPECT_EQ(log, (std::vector<std::string>{"a", "b"}));

    log.clear();
    // The z is the one the child already has, so what changes is its place among equals: a moves
    // behind b.
    node->reorderProtectedChild(a, 3);
    EXPECT_EQ(a->getLocalZOrder(), 3);
    visitTree(node);
    EXPECT_EQ(log, (std::vector<std::string>{"b", "a"}));

    // A new z reorders by z.
    log.clear();
    node->reorderProtectedChild(a, -1);
    visitTree(node);
    EXPECT_EQ(log, (std::vector<std::string>{"a", "b"}));

    // So does an add after the list was sorted: a lower z draws first.
    log.clear();
    // The visit above has already put the list in order as a(-1), b(3). The new child lands behind
    // both and must make the next visit sort again.
    node->addProtectedChildWithZOrder(ProbeNode::create(&log, "c"), -5);
    visitTree(node);
    EXPECT_EQ(log, (std::vector<std::string>{"c", "a", "b"}));
}

TEST_F(ProtectedNodes, AddingToARunningNodeEntersTheChildWithoutMarkingTheTransform) {
    ProbeProtectedNode* node = ProbeProtectedNode::create(nullptr);
    node->onEnter();
    // Cleared after entering and right before the add, so that a set flag further down can be
    // blamed on the add alone.
    node->clearTransformUpdated();
    LifeNode* child = LifeNode::create();
    node->addProtectedChild(child);
    EXPECT_EQ(child->entered, 1);
    EXPECT_TRUE(child->isRunning());
    EXPECT_FALSE(node->transformUpdated());

    // Leaving takes the protected children along; removal exits and cleans up.
    node->onExit();
    EXPECT_EQ(child->exited, 1);
    node->onEnter();
    EXPECT_EQ(child->entered, 2);
    // The node is running again here, so removal has to make the child exit a second time. The
    // cleanup count is 1 because the earlier exit of the node did not clean up its children.
    node->removeProtectedChild(child, true);
    EXPECT_EQ(child->exited, 2);
    EXPECT_EQ(child->cleaned, 1);
    EXPECT_FALSE(child->isRunning());
    node->onExit();
}

TEST_F(ProtectedNodes, AddRefusesNullAndAdoptedChildren) {
    LogCapture logs;
    ProtectedNode* node = ProtectedNode::create();
    Node* other = Node::create();
    Node* child = Node::create();
    other->addChild(child);
    node->addProtectedChild(nullptr);
    node->addProtectedChild(child);
    EXPECT_TRUE(node->getProtectedChildren().empty());
    EXPECT_EQ(child->getParent(), other);
    // One line for the null and one for the child that already has a parent: each refusal logs
    // exactly once.
    EXPECT_EQ(LogCapture::lines().size(), 2u);
}

}  // namespace
}  // namespace ge2d::test
