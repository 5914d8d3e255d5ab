#pragma once
// Shared pieces of the node tests: a node that exposes its dirty flags and records its draws,
// and a fixture that empties the autorelease pool and resets the director after each test.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/base/AutoreleasePool.h"
#include "core/base/Log.h"
#include "director/Director.h"
#include "core/math/Mat4.h"
#include "core/math/Vec2.h"
#include "scene/Camera.h"
#include "scene/Node.h"
#include "support/LogCapture.h"

namespace ge2d::test {

class ProbeNode : public Node {
public:
    // Autoreleased, like every node.
    static ProbeNode* create(std::vector<std::string>* drawLog = nullptr, const std::string& id = "") {
        auto* node = new ProbeNode();
        node->init();
        node->autorelease();
        node->_drawLog = drawLog;
        node->setName(id);
        return node;
    }

    void draw(Renderer*, const Mat4&, uint32_t flags) override {
        lastDrawFlags = flags;
        if (_drawLog) _drawLog->push_back(getName());
        if (onDraw) onDraw();
    }

    bool transformDirty() const { return _transformDirty; }
    bool inverseDirty() const { return _inverseDirty; }
    bool transformUpdated() const { return _transformUpdated; }
    bool contentSizeDirty() const { return _contentSizeDirty; }
    const Mat4& cachedTransform() const { return _transform; }
    const Mat4& cachedInverse() const { return _inverse; }
    const Mat4& modelView() const { return _modelViewTransform; }
    void clearFlags() { _transformDirty = _inverseDirty = _transformUpdated = _contentSizeDirty = false; }

    std::function<void()> onDraw;
    uint32_t lastDrawFlags = 0;

private:
    std::vector<std::string>* _drawLog = nullptr;
};

// Sets the camera of the pass in progress, as a scene's render does.
class VisitingCamera : public Camera {
public:
    static void set(Camera* camera) { _visitingCamera = camera; }
};

class NodeFixture : public ::testing::Test {
protected:
    void TearDown() override {
        VisitingCamera::set(nullptr);
        Director::getInstance()->reset();
        PoolManager::getInstance()->getCurrentPool()->clear();
    }

    // One visit from the root with the identity as parent transform.
    static void visitTree(Node* root, uint32_t flags = 0) { root->visit(nullptr, Mat4::IDENTITY, flags); }
};

inline void expectPointNear(const Vec2& actual, const Vec2& expected, float tolerance = 1e-4f) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
}

}  // namespace ge2d::test
