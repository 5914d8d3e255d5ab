#include <gtest/gtest.h>

#include "core/base/AutoreleasePool.h"
#include "core/math/Geometry.h"
#include "scene/CascadeBoundingBox.h"
#include "scene/Node.h"

namespace ge2d {
namespace {

class CascadeBoundingBox : public ::testing::Test {
protected:
    void TearDown() override { PoolManager::getInstance()->getCurrentPool()->clear(); }

    // A node with its lower-left corner at `position` in its parent.
    static Node* box(Node* parent, float x, float y, float w, float h) {
        Node* n = Node::create();
        n->setAnchorPoint(Vec2(0, 0));
        n->setPosition(Vec2(x, y));
        n->setContentSize(Size(w, h));
        if (parent) parent->addChild(n);
        return n;
    }
};

TEST_F(CascadeBoundingBox, EmptyParentTakesItsVisibleChild) {
    Node* root = box(nullptr, 0, 0, 0, 0);
    Node* child = box(root, 5, 5, 10, 10);
    EXPECT_EQ(getCascadeBoundingBox(root), Rect(5, 5, 10, 10));
    child->setVisible(false);
    EXPECT_EQ(getCascadeBoundingBox(root), Rect::ZERO);
    EXPECT_EQ(getCascadeBoundingBox(box(nullptr, 3, 3, 0, 0)), Rect::ZERO);
}

TEST_F(CascadeBoundingBox, BoxesAreInWorldCoordinates) {
    Node* world = box(nullptr, 100, 50, 0, 0);
    Node* mid = box(world, 10, 0, 0, 0);
    box(mid, 5, 5, 10, 10);
    // The offsets of every ancestor count, not only the parent's.
    EXPECT_EQ(getCascadeBoundingBox(mid), Rect(115, 55, 10, 10));

    Node* scaled = box(world, 0, 0, 4, 2);
    scaled->setScale(2.0f);
    EXPECT_EQ(getCascadeBoundingBox(scaled), Rect(100, 50, 8, 4));

    // A quarter turn clockwise about the corner swaps the sides of the box.
    Node* turned = box(world, 0, 0, 4, 2);
    turned->setRotation(90.0f);
    Rect r = getCascadeBoundingBox(turned);
    // Rotation goes through sin/cos in float: allow a rounding error of a few ulps.
    EXPECT_NEAR(r.origin.x, 100.0f, 1e-4f);
    EXPECT_NEAR(r.origin.y, 46.0f, 1e-4f);
    EXPECT_NEAR(r.size.width, 2.0f, 1e-4f);
    EXPECT_NEAR(r.size.height, 4.0f, 1e-4f);
}

TEST_F(CascadeBoundingBox, MergesOwnContentAndDescendants) {
    Node* root = box(nullptr, 0, 0, 20, 20);
    Node* far = box(root, 30, 30, 10, 10);
    Node* hollow = box(root, -10, 0, 0, 0);  // no size itself, but its child has one
    box(hollow, 0, -5, 2, 2);
    EXPECT_EQ(getCascadeBoundingBox(root), Rect(-10, -5, 50, 45));

    // An invisible child hides its whole subtree, however visible the grandchildren are.
    hollow->setVisible(false);
    EXPECT_EQ(getCascadeBoundingBox(root), Rect(0, 0, 40, 40));
    far->setVisible(false);
    EXPECT_EQ(getCascadeBoundingBox(root), Rect(0, 0, 20, 20));

    // The node's own visibility is not consulted.
    root->setVisible(false);
    EXPECT_EQ(getCascadeBoundingBox(root), Rect(0, 0, 20, 20));
}

}  // namespace
}  // namespace ge2d
