// Node transforms: dirty flags, the local matrix, ancestors and world, conversions.

#include <cmath>
#include <functional>

#include "NodeTestSupport.h"
#include "core/math/AffineTransform.h"
#include "scene/Scene.h"

namespace ge2d::test {
namespace {

using NodeTransform = NodeFixture;

// Pins down how a node turns position, scale, rotation, skew and anchor into matrices, and when it
// recomputes them. Setters mark the cached matrices as stale, and a getter or a visit rebuilds
// them; ProbeNode makes those flags visible. Local matrices are multiplied up the parent chain to
// reach world space, and their inverses lead back. The visit tests walk a tree from its root,
// which hands change flags down to the children. Expected values are worked out by hand or rebuilt
// with the matrix functions, with a tolerance where float rounding can differ.
TEST_F(NodeTransform, NewNodeStartsDirtyWithDefaults) {
    ProbeNode* node = ProbeNode::create();
    // Every flag starts set so that the first use computes the matrices; until then the caches
    // hold the identity.
    EXPECT_TRUE(node->transformDirty());
    EXPECT_TRUE(node->inverseDirty());
    EXPECT_TRUE(node->transformUpdated());
    EXPECT_TRUE(node->contentSizeDirty());
    EXPECT_EQ(node->cachedTransform(), Mat4::IDENTITY);
    EXPECT_EQ(node->modelView(), Mat4::IDENTITY);
    EXPECT_EQ(node->getAnchorPoint(), Vec2::ZERO);
    EXPECT_EQ(node->getScaleX(), 1.0f);
    EXPECT_EQ(node->getScaleZ(), 1.0f);
    EXPECT_EQ(node->getTag(), Node::INVALID_TAG);
    EXPECT_EQ(node->getCameraMask(), 1);
    EXPECT_EQ(node->getOpacity(), 255);
    EXPECT_EQ(node->getDisplayedOpacity(), 255);
    EXPECT_EQ(node->getColor(), Color3B::WHITE);
    EXPECT_EQ(node->getDisplayedColor(), Color3B::WHITE);
    EXPECT_EQ(node->getDescription(), "<Node | Tag = -1");
}

// Each case changes one input; "changes" says whether the setter must mark the transform.
struct SetterCase {
    const char* name;
    // May be null. It runs before the flags are cleared, so the changes it makes do not count
    // towards the result.
    std::function<void(Node*)> prepare;
    std::function<void(Node*)> set;
    bool changes;
};

TEST_F(NodeTransform, SettersMarkDirtyOnlyOnRealChange) {
    // The step just above 1 lands on the next float after 1, so a scale setter that compared with
    // a tolerance would fail that case. Hiding leaves the flags alone, but showing again sets
    // them, because visits skip a hidden subtree and its matrices may be out of date when it
    // returns.
    const SetterCase cases[] = {
        {"same position", [](Node* n) { n->setPosition(Vec2(3, 4)); },
         [](Node* n) { n->setPosition(Vec2(3, 4)); }, false},
        {"new position", nullptr, [](Node* n) { n->setPositionX(1); }, true},
        {"anchor within epsilon (fuzzy)", [](Node* n) { n->setAnchorPoint(Vec2(0.5f, 0.5f)); },
         [](Node* n) { n->setAnchorPoint(Vec2(0.5f, 0.5f + 1e-8f)); }, false},
        {"scale just above 1 (exact)", nullptr, [](Node* n) { n->setScaleX(1.0f + 1.2e-7f); }, true},
        {"same uniform scale", nullptr, [](Node* n) { n->setScale(1.0f); }, false},
        {"same rotation", [](Node* n) { n->setRotation(30); }, [](Node* n) { n->setRotation(30); }, false},
        {"skew", nullptr, [](Node* n) { n->setSkewY(5); }, true},
        {"content size within epsilon", [](Node* n) { n->setContentSize(Size(10, 10)); },
         [](Node* n) { n->setContentSize(Size(10, 10 + 1e-7f)); }, false},
        {"hide", nullptr, [](Node* n) { n->setVisible(false); }, false},
        {"show again", [](Node* n) { n->setVisible(false); }, [](Node* n) { n->setVisible(true); }, true},
        {"same ignore-anchor", nullptr, [](Node* n) { n->setIgnoreAnchorPointForPosition(false); }, false},
        {"depth", nullptr, [](Node* n) { n->setPositionZ(2); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ProbeNode* node = ProbeNode::create();
        if (c.prepare) c.prepare(node);
        // A new node has all flags set and prepare may set them again; without this the cases that
        // expect no change could not pass.
        node->clearFlags();
        c.set(node);
        // The three flags move together: a new local matrix makes its inverse stale and has to be
        // announced at the next visit.
        EXPECT_EQ(node->transformDirty(), c.changes);
        EXPECT_EQ(node->inverseDirty(), c.changes);
        EXPECT_EQ(node->transformUpdated(), c.changes);
    }
}

// The point is given in the node's own coordinates, the expected result in its parent's.
struct LocalCase {
    const char* name;
    float scale;
    bool ignoreAnchor;
    float skewX;
    Vec2 point;
    Vec2 expected;
};

// The anchor lies at (50, 25) in points, or (100, 50) at scale 2, so the origin lands at (10 -
// 100, 20 - 50) = (-90, -30). Ignoring the anchor first adds the unscaled (50, 25) to the
// position: (60, 45) - (100, 50) = (-40, -5), while at scale 1 the two shifts cancel. With a 45
// degree skew, x also leans with y: 10 - 2 * 50 - 2 * 25 = -140.
TEST_F(NodeTransform, LocalTransformPlacesAnchorAtPosition) {
    // Anchor (0.5, 0.5) of a 100 x 50 node at (10, 20).
    const LocalCase cases[] = {
        {"anchor goes to position", 2, false, 0, {50, 25}, {10, 20}},
        {"origin moves by the scaled anchor", 2, false, 0, {0, 0}, {-90, -30}},
        {"ignored anchor at scale 2", 2, true, 0, {0, 0}, {-40, -5}},
        {"ignored anchor at scale 1", 1, true, 0, {0, 0}, {10, 20}},
        {"skew keeps the anchor at position", 2, false, 45, {50, 25}, {10, 20}},
        {"skew corrects with the unscaled anchor", 2, false, 45, {0, 0}, {-140, -30}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Node* node = Node::create();
        node->setAnchorPoint(Vec2(0.5f, 0.5f));
        node->setContentSize(Size(100, 50));
        node->setScale(c.scale);
        node->setPosition(Vec2(10, 20));
        node->setIgnoreAnchorPointForPosition(c.ignoreAnchor);
        node->setSkewX(c.skewX);
        Vec3 out;
        // The fourth component is 1 so that the translation applies to the point.
        node->getNodeToParentTransform().transformVector(c.point.x, c.point.y, 0, 1, &out);
        expectPointNear(Vec2(out.x, out.y), c.expected);
    }
}

TEST_F(NodeTransform, RotationGoesToQuaternionButRotationSkewToMatrix) {
    Node* rotated = Node::create();
    rotated->setRotation(30);
    // Rotation is clockwise in degrees, while the quaternion stores half the angle counted the
    // other way, in radians: 30 becomes -15 degrees, times pi / 180.
    const float half = -15.0f * 0.017453292f;
    EXPECT_NEAR(rotated->getRotationQuat().z, std::sin(half), 1e-6f);
    EXPECT_NEAR(rotated->getRotationQuat().w, std::cos(half), 1e-6f);

    Node* skewed = Node::create();
    skewed->setRotationSkewX(30);
    // A rotation skew on one axis alone is not a pure rotation, so the quaternion stays unturned
    // and the matrix has to carry the skew.
    EXPECT_EQ(skewed->getRotationQuat().z, 0.0f);
    EXPECT_EQ(skewed->getRotationSkewY(), 0.0f);
    // The matrix is stored by columns: elements 0 and 1 are the X axis, 4 and 5 the Y axis. For 30
    // degrees the Y axis becomes (sin 30, cos 30) = (0.5, 0.866).
    const Mat4& m = skewed->getNodeToParentTransform();
    // The X axis stays; the Y axis leans by the skew angle.
    EXPECT_NEAR(m.m[0], 1.0f, 1e-6f);
    EXPECT_NEAR(m.m[1], 0.0f, 1e-6f);
    EXPECT_NEAR(m.m[4], 0.5f, 1e-6f);
    EXPECT_NEAR(m.m[5], std::cos(30.0f * 0.017453292f), 1e-6f);
}

TEST_F(NodeTransform, QuaternionRoundTripsThroughEulerAngles) {
    Node* source = Node::create();
    // All three angles are well under 90 degrees in size, so the quaternion leads back to this
    // same triple and not to an equivalent one.
    source->setRotation3D(Vec3(20, -35, 50));
    Node* copy = Node::create();
    copy->setRotationQuat(source->getRotationQuat());
    const Vec3 angles = copy->getRotation3D();
    // Tolerance: the angles pass through sin, cos, atan2 and asin in single precision.
    EXPECT_NEAR(angles.x, 20, 1e-3f);
    EXPECT_NEAR(angles.y, -35, 1e-3f);
    EXPECT_NEAR(angles.z, 50, 1e-3f);
    // After the quaternion is set, the rotation skew follows the Z angle, so the two ways of
    // reading the rotation agree.
    EXPECT_NEAR(copy->getRotationSkewY(), 50, 1e-3f);
}

// root -> mid -> leaf, each with its own rotation, skew, scale and anchor.
class NodeThreeLevels : public NodeFixture {
protected:
    void SetUp() override {
        root = Node::create();
        root->setPosition(Vec2(100, 50));
        root->setRotation(30);
        root->setScale(1.5f);
        mid = Node::create();
        mid->setContentSize(Size(40, 30));
        mid->setAnchorPoint(Vec2(0.5f, 0.5f));
        mid->setPosition(Vec2(20, -10));
        mid->setSkewX(15);
        mid->setSkewY(-10);
        leaf = Node::create();
        leaf->setContentSize(Size(10, 10));
        leaf->setAnchorPoint(Vec2(0.25f, 0.75f));
        leaf->setPosition(Vec2(5, 7));
        leaf->setRotationSkewX(20);
        leaf->setRotationSkewY(35);
        // The X and Y values differ on purpose-sensitive inputs such as skew and scale, so swapped
        // axes or a wrong order of products would show in the results.
        leaf->setScaleXY(2, 0.5f);
        root->addChild(mid);
        mid->addChild(leaf);
    }
    Node* root = nullptr;
    Node* mid = nullptr;
    Node* leaf = nullptr;
};

TEST_F(NodeThreeLevels, WorldAndNodeSpaceRoundTrip) {
    // Takes in the origin, negative coordinates and points far outside the 10 x 10 content, since
    // a conversion is not limited to the node's box.
    const Vec2 points[] = {{0, 0}, {10, 10}, {-3.5f, 8}, {250, -40}};
    for (const Vec2& p : points) {
        // Tolerance: two float matrix products and an inversion.
        expectPointNear(leaf->convertToNodeSpace(leaf->convertToWorldSpace(p)), p, 1e-3f);
        expectPointNear(leaf->convertToWorldSpace(leaf->convertToNodeSpace(p)), p, 1e-3f);
        expectPointNear(leaf->convertToNodeSpaceAR(leaf->convertToWorldSpaceAR(p)), p, 1e-3f);
    }
}

// The same transform is reached in two ways, as a product of affine transforms and as a 4 x 4
// matrix reduced to its six affine numbers. Both directions are compared, because each inverse is
// computed along its own path as well.
TEST_F(NodeThreeLevels, AffinePathAgreesWithMatrixPath) {
    const AffineTransform affine = leaf->getNodeToWorldAffineTransform();
    const AffineTransform fromMatrix = mat4ToAffineTransform(leaf->getNodeToWorldTransform());
    const AffineTransform inverse = leaf->getWorldToNodeAffineTransform();
    const AffineTransform inverseFromMatrix = mat4ToAffineTransform(leaf->getWorldToNodeTransform());
    const float tolerance = 1e-3f;  // float products in a different order
    for (auto [a, b] : {std::pair{affine, fromMatrix}, std::pair{inverse, inverseFromMatrix}}) {
        EXPECT_NEAR(a.a, b.a, tolerance);
        EXPECT_NEAR(a.b, b.b, tolerance);
        EXPECT_NEAR(a.c, b.c, tolerance);
        EXPECT_NEAR(a.d, b.d, tolerance);
        EXPECT_NEAR(a.tx, b.tx, tolerance);
        EXPECT_NEAR(a.ty, b.ty, tolerance);
    }
}

// The ancestor's own matrix is left out: up to mid only the leaf's local matrix counts, and up to
// root it is mid times leaf.
TEST_F(NodeThreeLevels, AncestorTransformStopsBelowTheAncestor) {
    EXPECT_EQ(leaf->getNodeToAncestorTransform(mid), leaf->getNodeToParentTransform());
    Mat4 expected;
    // The parent's matrix stands on the left, so a point goes through the leaf's transform first
    // and then through mid's.
    Mat4::multiply(mid->getNodeToParentTransform(), leaf->getNodeToParentTransform(), &expected);
    EXPECT_EQ(leaf->getNodeToAncestorTransform(root), expected);
}

TEST_F(NodeTransform, QuarterTurnsComposeThroughLevels) {
    // Each level turns 90 degrees clockwise: (x, y) -> (y, -x), then moves by its position.
    Node* root = Node::create();
    root->setPosition(Vec2(10, 0));
    root->setRotation(90);
    Node* child = Node::create();
    child->setPosition(Vec2(5, 0));
    child->setRotation(90);
    Node* grandchild = Node::create();
    grandchild->setPosition(Vec2(0, 2));
    grandchild->setRotation(90);
    root->addChild(child);
    child->addChild(grandchild);
    // (1, 0) -> (0, -1) + (0, 2) = (0, 1) -> (1, 0) + (5, 0) = (6, 0) -> (0, -6) + (10, 0).
    expectPointNear(grandchild->convertToWorldSpace(Vec2(1, 0)), Vec2(10, -6));
    expectPointNear(grandchild->convertToNodeSpace(Vec2(10, -6)), Vec2(1, 0));
}

// Scale 0 flattens the node, so its world matrix has no inverse. Both the matrix and the affine
// path then return the world transform itself, and callers get finite numbers instead of a
// division by zero.
TEST_F(NodeTransform, ZeroScaleAnswersWithTheUninvertedWorldTransform) {
    Node* parent = Node::create();
    parent->setPosition(Vec2(3, 4));
    Node* node = Node::create();
    node->setScale(0);
    parent->addChild(node);
    EXPECT_EQ(node->getWorldToNodeTransform(), node->getNodeToWorldTransform());
    const AffineTransform inverse = node->getWorldToNodeAffineTransform();
    const AffineTransform world = node->getNodeToWorldAffineTransform();
    EXPECT_TRUE(affineTransformEqualToTransform(inverse, world));
    EXPECT_TRUE(std::isfinite(inverse.tx) && std::isfinite(inverse.ty));
}

TEST_F(NodeTransform, SetNodeToParentTransformInvalidatesTheInverse) {
    ProbeNode* node = ProbeNode::create();
    node->setPosition(Vec2(5, 5));
    (void)node->getParentToNodeTransform();  // caches the inverse of the old matrix
    Mat4 replacement;
    Mat4::createTranslation(-7, 2, 0, &replacement);
    // Replaces the matrix without touching the position, which stays at (5, 5).
    node->setNodeToParentTransform(replacement);
    EXPECT_TRUE(node->inverseDirty());
    EXPECT_TRUE(node->transformUpdated());
    // This flag has to be clear, or the next getter would rebuild the matrix from the position and
    // lose the replacement.
    EXPECT_FALSE(node->transformDirty());
    // The new inverse is a translation by (7, -2); the stale one would still move by (-5, -5).
    EXPECT_EQ(node->getParentToNodeTransform(), replacement.getInversed());
}

TEST_F(NodeTransform, BoundingBoxBoundsTheTransformedContent) {
    Node* node = Node::create();
    node->setContentSize(Size(10, 20));
    node->setPosition(Vec2(100, 100));
    // The default anchor is (0, 0), so the node turns about its lower-left corner and that corner
    // stays at (100, 100).
    node->setRotation(90);
    // (x, y) -> (y, -x): the box spans x 0..20 and y -10..0 before the move.
    const Rect box = node->getBoundingBox();
    // The spans below, moved by (100, 100), give x 100 to 120 and y 90 to 100: the lowest corner
    // is no longer the node's origin, and width and height have changed places.
    EXPECT_NEAR(box.origin.x, 100, 1e-4f);
    EXPECT_NEAR(box.origin.y, 90, 1e-4f);
    EXPECT_NEAR(box.size.width, 20, 1e-4f);
    EXPECT_NEAR(box.size.height, 10, 1e-4f);
}

TEST_F(NodeTransform, NormalizedPositionFollowsTheParentAtTheVisit) {
    Node* parent = Node::create();
    parent->setContentSize(Size(200, 100));
    ProbeNode* child = ProbeNode::create();
    parent->addChild(child);
    child->setNormalizedPosition(Vec2(0.5f, 0.25f));
    EXPECT_EQ(child->getPosition(), Vec2::ZERO);  // applied lazily
    visitTree(parent);
    // The visit turns the fractions into points of the parent's size: 200 * 0.5 = 100 and 100 *
    // 0.25 = 25.
    EXPECT_EQ(child->getPosition(), Vec2(100, 25));

    // The parent's size change reaches the child through the visit flags.
    parent->setContentSize(Size(400, 100));
    visitTree(parent);
    EXPECT_EQ(child->getPosition(), Vec2(200, 25));

    // An explicit position turns the normalized one off.
    child->setPosition(Vec2(1, 1));
    parent->setContentSize(Size(800, 100));
    visitTree(parent);
    EXPECT_EQ(child->getPosition(), Vec2(1, 1));
}

TEST_F(NodeTransform, NormalizedPositionWaitsForAParent) {
    Node* orphan = Node::create();
    orphan->setNormalizedPosition(Vec2(0.5f, 0.5f));
    visitTree(orphan);  // no parent: nothing to take the fractions of
    EXPECT_EQ(orphan->getPosition(), Vec2::ZERO);

    Node* parent = Node::create();
    parent->setContentSize(Size(10, 20));
    parent->addChild(orphan);
    // The fractions survived the visit without a parent, so this first visit with one applies
    // them: 10 * 0.5 = 5 and 20 * 0.5 = 10.
    visitTree(parent);
    EXPECT_EQ(orphan->getPosition(), Vec2(5, 10));
}

TEST_F(NodeTransform, VisitRecomputesModelViewOnlyWhenFlagged) {
    ProbeNode* root = ProbeNode::create();
    ProbeNode* child = ProbeNode::create();
    root->addChild(child);
    child->setPosition(Vec2(3, 0));
    visitTree(root);
    // Element 12 is the X translation of the matrix.
    EXPECT_EQ(child->modelView().m[12], 3);
    // The first visit reports every kind of change, because a new node starts with both its
    // transform and its content size marked.
    EXPECT_EQ(child->lastDrawFlags, Node::FLAGS_DIRTY_MASK);

    visitTree(root);  // nothing changed
    EXPECT_EQ(child->lastDrawFlags, 0u);

    root->setPosition(Vec2(10, 0));  // the parent's change travels down
    visitTree(root);
    // Only the transform bit arrives this time, as no content size has changed since the last
    // visit.
    EXPECT_EQ(child->lastDrawFlags, Node::FLAGS_TRANSFORM_DIRTY);
    // The child's own offset of 3 is added to the root's new 10, although no setter was called on
    // the child.
    EXPECT_EQ(child->modelView().m[12], 13);
}

TEST_F(NodeTransform, InvisibleSubtreeIsNeitherDrawnNorUpdated) {
    std::vector<std::string> drawn;
    ProbeNode* root = ProbeNode::create(&drawn, "root");
    ProbeNode* hidden = ProbeNode::create(&drawn, "hidden");
    ProbeNode* below = ProbeNode::create(&drawn, "below");
    root->addChild(hidden);
    hidden->addChild(below);
    // Computes all matrices once, so the 0 expected for the lowest node later on is a value left
    // from this visit.
    visitTree(root);
    hidden->setVisible(false);
    hidden->setPosition(Vec2(50, 0));
    // Drops the three draws of the first visit, leaving only what the next one adds.
    drawn.clear();
    visitTree(root);
    EXPECT_EQ(drawn, std::vector<std::string>{"root"});
    EXPECT_EQ(below->modelView().m[12], 0);  // not recomputed while hidden

    hidden->setVisible(true);
    // Showing the node marked its transform again, so the move made while it was hidden now
    // reaches the node below, which was not changed itself.
    visitTree(root);
    EXPECT_EQ(below->modelView().m[12], 50);
}

TEST_F(NodeTransform, GetSceneFindsOnlyASceneRoot) {
    Scene* scene = Scene::create();
    Node* inScene = Node::create();
    scene->addChild(inScene);
    Node* loneRoot = Node::create();
    Node* loneChild = Node::create();
    loneRoot->addChild(loneChild);
    EXPECT_EQ(inScene->getScene(), scene);
    // A node without a parent gets null, even when it is a scene itself.
    EXPECT_EQ(scene->getScene(), nullptr);
    // Here the walk up does reach a root, but that root is a plain node and so does not count.
    EXPECT_EQ(loneChild->getScene(), nullptr);
    // The default camera belongs to the scene's tree, so it finds the scene as any other
    // descendant does.
    EXPECT_EQ(scene->getDefaultCamera()->getScene(), scene);
}

}  // namespace
}  // namespace ge2d::test
