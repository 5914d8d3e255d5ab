// Node transforms without rotation and the model view of flat children are computed by shorter
// paths; these tests hold them to the exact floats of the general matrix arithmetic.

#include <functional>
#include <utility>

#include "NodeTestSupport.h"

namespace ge2d::test {
namespace {

using NodeTransformPaths = NodeFixture;

struct UnrotatedCase {
    const char* name;
    Vec2 position;
    float z;
    Vec2 anchor;
    Size size;
    Vec2 scale;
    bool ignoreAnchor;
};

// The general composition: translate to the position (plus the scaled anchor when it is
// ignored), move back by the scaled anchor, then scale the axes.
Mat4 composedTransform(const UnrotatedCase& c) {
    const Vec2 anchorInPoints(c.anchor.x * c.size.width, c.anchor.y * c.size.height);
    const Vec2 scaled(anchorInPoints.x * c.scale.x, anchorInPoints.y * c.scale.y);
    float x = c.position.x, y = c.position.y;
    if (c.ignoreAnchor) x += anchorInPoints.x, y += anchorInPoints.y;
    x -= scaled.x, y -= scaled.y;
    Mat4 m, scale;
    Mat4::createTranslation(x + scaled.x, y + scaled.y, c.z, &m);
    m.translate(-scaled.x, -scaled.y, 0.0f);
    Mat4::createScale(c.scale.x, c.scale.y, 1.0f, &scale);
    m.multiply(scale);
    return m;
}

TEST_F(NodeTransformPaths, UnrotatedTransformMatchesTheGeneralComposition) {
    // Values whose sums round: the shorter path must round the same way.
    const UnrotatedCase cases[] = {
        {"plain position", {10, 20}, 0, {0, 0}, {0, 0}, {1, 1}, false},
        {"rounding anchor", {0.1f, 1e7f}, 0, {1.0f / 3, 0.7f}, {37, 26}, {1, 1}, false},
        {"scaled anchor", {123.456f, -0.3f}, 2, {0.5f, 0.5f}, {26, 37}, {1.7f, 0.001f}, false},
        {"mirrored", {-5.5f, 3.25f}, 0, {0.25f, 0.9f}, {13, 7}, {-1, -2.5f}, false},
        {"ignored anchor", {7.77f, 8.88f}, -1, {0.5f, 0.5f}, {33, 17}, {3.3f, 0.6f}, true},
        {"zero scale", {1, 2}, 0, {0.5f, 0.5f}, {10, 10}, {0, 0}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Node* node = Node::create();
        node->setContentSize(c.size);
        node->setAnchorPoint(c.anchor);
        node->setPosition(c.position);
        node->setPositionZ(c.z);
        node->setScaleX(c.scale.x);
        node->setScaleY(c.scale.y);
        node->setIgnoreAnchorPointForPosition(c.ignoreAnchor);
        EXPECT_EQ(node->getNodeToParentTransform(), composedTransform(c));
    }
}

TEST_F(NodeTransformPaths, RotationAndSkewStillTakeTheGeneralPath) {
    // Each turns or shears the node, so none may come out as the unrotated matrix.
    const std::pair<const char*, std::function<void(Node*)>> turns[] = {
        {"rotation", [](Node* n) { n->setRotation(90); }},
        {"rotation skew x alone", [](Node* n) { n->setRotationSkewX(90); }},
        {"rotation skew y alone", [](Node* n) { n->setRotationSkewY(90); }},
        {"skew x", [](Node* n) { n->setSkewX(45); }},
        {"skew y", [](Node* n) { n->setSkewY(45); }},
        {"3D rotation", [](Node* n) { n->setRotation3D(Vec3(30, 0, 0)); }},
    };
    for (const auto& turn : turns) {
        SCOPED_TRACE(turn.first);
        Node* node = Node::create();
        node->setContentSize(Size(20, 10));
        node->setAnchorPoint(Vec2(0.5f, 0.5f));
        node->setPosition(Vec2(10, 5));
        const Mat4 unrotated = node->getNodeToParentTransform();
        turn.second(node);
        EXPECT_FALSE(node->getNodeToParentTransform() == unrotated);
    }
}

TEST_F(NodeTransformPaths, ModelViewEqualsTheFullProductForFlatAndDeepChildren) {
    Node* parents[] = {Node::create(), Node::create(), Node::create()};
    parents[0]->setRotation(33.3f), parents[0]->setScale(1.1f), parents[0]->setPosition(Vec2(0.1f, 0.2f));
    parents[1]->setSkewX(12), parents[1]->setSkewY(-7), parents[1]->setPositionZ(3);
    parents[2]->setRotation3D(Vec3(20, 40, 10)), parents[2]->setPosition(Vec2(1e5f, -3));
    for (Node* parent : parents) {
        Node* flat = Node::create();
        flat->setPosition(Vec2(7.7f, -1.3f)), flat->setRotation(17), flat->setScaleX(0.3f),
            flat->setScaleY(2.9f);
        flat->setPositionZ(1.5f);
        Node* deep = Node::create();
        deep->setRotation3D(Vec3(30, 0, 5)), deep->setPosition(Vec2(2.2f, 4.4f));
        // Unrotated children: scale and translation only, in the plane and out of it.
        Node* placed = Node::create();
        placed->setContentSize(Size(30, 20)), placed->setAnchorPoint(Vec2(0.25f, 0.75f));
        placed->setPosition(Vec2(-4.1f, 9.3f)), placed->setScaleX(-1.7f), placed->setScaleY(0.6f);
        Node* lifted = Node::create();
        lifted->setPosition(Vec2(3.3f, 0.7f)), lifted->setPositionZ(-2.5f), lifted->setScaleZ(3.0f);
        for (Node* child : {flat, deep, placed, lifted}) {
            parent->addChild(child);
            parent->visit(nullptr, Mat4::IDENTITY, Node::FLAGS_TRANSFORM_DIRTY);
            Mat4 expected;
            Mat4::multiply(parent->getModelViewTransform(), child->getNodeToParentTransform(), &expected);
            EXPECT_EQ(child->getModelViewTransform(), expected);
        }
    }
}

}  // namespace
}  // namespace ge2d::test
