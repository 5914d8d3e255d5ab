// The screen-point hit test of a node's rectangle through the 2D and 3D default cameras.

#include <gtest/gtest.h>

#include <iterator>

#include "engine/director/DirectorTestSupport.h"
#include "scene/Camera.h"
#include "scene/HitTest.h"

namespace ge2d::test {
namespace {

class ScreenPointHit : public DirectorTest {
protected:
    Scene* enteredScene(Director::Projection projection) {
        director->setGLView(FakeGLView::create(960, 640));
        director->setProjection(projection);
        Scene* scene = Scene::create();
        if (director->getRunningScene())
            director->replaceScene(scene);
        else
            director->runWithScene(scene);
        director->setNextScene();
        return scene;
    }
};

TEST_F(ScreenPointHit, ThePointMeetsTheNodesPlaneInsideItsRectangleEdgesIncluded) {
    for (Director::Projection projection : {Director::Projection::_2D, Director::Projection::_3D}) {
        SCOPED_TRACE(projection == Director::Projection::_2D ? "2D" : "3D");
        Scene* scene = enteredScene(projection);
        Node* node = Node::create();
        node->setPosition(Vec2(100, 100));
        node->setScale(2.0f);
        scene->addChild(node);
        const Camera* camera = scene->getDefaultCamera();
        const Mat4 toNode = node->getWorldToNodeTransform();
        const Rect rect(0, 0, 100, 50);  // (100..300, 100..200) on screen

        struct Case {
            Vec2 screen;
            bool inside;
            Vec2 hit;  // in the node's space
        };
        const bool flat = projection == Director::Projection::_2D;
        // The 2D camera is exact but for rounding, edges included. Tolerance of the 3D camera:
        // unprojecting through the perspective in single precision lands within half a
        // point of the node's space (a point on screen at scale 2), so its cases keep away
        // from the edges.
        const float tolerance = flat ? 1e-3f : 0.5f;
        const Case flatCases[] = {{{150, 120}, true, {25, 10}},
                                  {{300, 200}, true, {100, 50}},
                                  {{350, 120}, false, {125, 10}},
                                  {{150, 99}, false, {25, -0.5f}}};
        const Case deepCases[] = {{{150, 120}, true, {25, 10}},
                                  {{290, 190}, true, {95, 45}},
                                  {{350, 120}, false, {125, 10}},
                                  {{150, 95}, false, {25, -2.5f}}};
        const Case* begin = flat ? flatCases : deepCases;
        const Case* end = flat ? std::end(flatCases) : std::end(deepCases);
        for (const Case* c = begin; c != end; ++c) {
            Vec3 hit;
            EXPECT_EQ(isScreenPointInRect(c->screen, camera, toNode, rect, &hit), c->inside)
                << c->screen.x << ", " << c->screen.y;
            EXPECT_NEAR(hit.x, c->hit.x, tolerance);
            EXPECT_NEAR(hit.y, c->hit.y, tolerance);
            EXPECT_NEAR(hit.z, 0.0f, tolerance);
        }
    }
}

TEST_F(ScreenPointHit, NoCameraOrNoAreaIsAMissThatLeavesTheHitPointAlone) {
    Scene* scene = enteredScene(Director::Projection::_2D);
    const Vec3 untouched(7, 8, 9);
    Vec3 hit = untouched;
    EXPECT_FALSE(isScreenPointInRect(Vec2(10, 10), nullptr, Mat4::IDENTITY, Rect(0, 0, 100, 100), &hit));
    EXPECT_EQ(hit, untouched);
    EXPECT_FALSE(isScreenPointInRect(Vec2(10, 10), scene->getDefaultCamera(), Mat4::IDENTITY,
                                     Rect(0, 0, 0, 100), &hit));
    EXPECT_FALSE(isScreenPointInRect(Vec2(10, 10), scene->getDefaultCamera(), Mat4::IDENTITY,
                                     Rect(0, 0, 100, -1), &hit));
    EXPECT_EQ(hit, untouched);
    EXPECT_TRUE(isScreenPointInRect(Vec2(10, 10), scene->getDefaultCamera(), Mat4::IDENTITY,
                                    Rect(0, 0, 100, 100), nullptr));
}

}  // namespace
}  // namespace ge2d::test
