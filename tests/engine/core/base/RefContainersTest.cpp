/*
 * Checks that the autorelease pool and Vector stay consistent when an object's destructor calls
 * back into them. Noted logs its name as it dies and then runs a hook, which a test uses to
 * autorelease another object, add to the vector or read its size at that moment. Each test
 * arranges for the pool or the vector to hold the last reference, so the destructor runs inside
 * the call under test.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/base/AutoreleasePool.h"
#include "core/base/Ref.h"
#include "core/base/Vector.h"

namespace ge2d {
namespace {

class Noted : public Ref {
public:
    Noted(std::vector<std::string>* log, std::string name) : _log(log), _name(std::move(name)) {}
    ~Noted() override {
        _log->push_back(_name);
        // Runs in the destructor body, before the members are destroyed, so the hook itself is
        // still intact.
        if (onDestroy) onDestroy();
    }
    std::function<void()> onDestroy;

private:
    std::vector<std::string>* _log;
    std::string _name;
};

TEST(RefPool, DestroyingTheManagerReleasesWhatDestructorsAutorelease) {
    std::vector<std::string> log;
    auto* child = new Noted(&log, "child");
    auto* parent = new Noted(&log, "parent");
    parent->onDestroy = [child] { child->autorelease(); };
    parent->autorelease();
    // Releasing the parent puts the child into a pool while the manager is being torn down, so one
    // pass over the objects is not enough.
    PoolManager::destroyInstance();
    EXPECT_EQ(log, (std::vector<std::string>{"parent", "child"}));
}

TEST(RefVector, ElementsAddedByAReleaseDuringClearAreKept) {
    std::vector<std::string> log;
    Vector<Noted*> v;
    auto* late = new Noted(&log, "late");
    auto* a = new Noted(&log, "a");
    a->onDestroy = [&v, late] { v.pushBack(late); };
    v.pushBack(a);
    // Leaves the vector with the only reference, so clear() destroys a and its hook pushes late
    // into the vector being cleared.
    a->release();
    v.clear();
    EXPECT_EQ(log, std::vector<std::string>{"a"});
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v.at(0), late);
    late->release();  // the vector's reference remains and goes with it
}

TEST(RefVector, EraseDropsTheElementBeforeItsRelease) {
    std::vector<std::string> log;
    Vector<Noted*> v;
    auto* a = new Noted(&log, "a");
    auto* b = new Noted(&log, "b");
    // A start value that cannot be a real size here, so a hook that never ran is noticed.
    size_t sizeSeenByDestructor = 99;
    a->onDestroy = [&] { sizeSeenByDestructor = v.size(); };
    v.pushBack(a);
    v.pushBack(b);
    a->release();
    b->release();
    auto next = v.erase(0);
    // Seeing 1 means a had already left the vector when its destructor ran, with only b remaining.
    EXPECT_EQ(sizeSeenByDestructor, 1u);
    EXPECT_EQ(*next, b);
}

}  // namespace
}  // namespace ge2d
