#pragma once
// Base fixture of the action suites: everything the test creates is autoreleased and
// goes with the pool clear at the end of the test.

#include <gtest/gtest.h>

#include "ActionProbe.h"
#include "core/base/AutoreleasePool.h"
#include "scene/Node.h"

namespace ge2d::test {

class ActionFixture : public ::testing::Test {
protected:
    void TearDown() override { PoolManager::getInstance()->getCurrentPool()->clear(); }
    // Steps the action once per dt and returns the log lines each step added.
    std::vector<Log> stepAll(Action* action, const std::vector<float>& dts) {
        std::vector<Log> perStep;
        for (float dt : dts) {
            size_t before = log.size();
            action->step(dt);
            perStep.emplace_back(log.begin() + static_cast<ptrdiff_t>(before), log.end());
        }
        return perStep;
    }
    Node* node = Node::create();
    Log log;
};

}  // namespace ge2d::test
