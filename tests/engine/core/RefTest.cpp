/*
 * Checks reference counting through objects that write their name to a log when destroyed, so both
 * the moment and the order of each release can be seen. The pool tests queue objects and clear the
 * pool, which gives up one reference per queued entry. The container tests give a vector or map
 * the only reference and then erase, replace or copy. An object starts with a count of 1 that
 * belongs to its creator, so a test must release it or hand it to the pool.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/base/AutoreleasePool.h"
#include "core/base/Map.h"
#include "core/base/Ref.h"
#include "core/base/Vector.h"

namespace ge2d {
namespace {

// Records its destruction in a shared log so tests can check order and count.
class Tracked : public Ref {
public:
    Tracked(std::vector<std::string>* log, std::string name) : _log(log), _name(std::move(name)) {}
    ~Tracked() override {
        if (_log) _log->push_back(_name);
        if (onDestroy) onDestroy();
    }
    // Runs inside the destructor, after the name is logged, so it may act on other objects but
    // must not keep this one.
    std::function<void()> onDestroy;

private:
    // Not owned: the log has to outlive every object that writes to it. Null turns logging off.
    std::vector<std::string>* _log;
    std::string _name;
};

class RefPool : public ::testing::Test {
protected:
    // Drops the pools after each test, so no queued object reaches the next one.
    void TearDown() override { PoolManager::destroyInstance(); }
    AutoreleasePool* pool() { return PoolManager::getInstance()->getCurrentPool(); }
    std::vector<std::string> log;
};

TEST_F(RefPool, FirstPoolHasEngineName) {
    EXPECT_EQ(pool()->getName(), "ge2d autorelease pool");
}

TEST_F(RefPool, NewObjectStaysUntilReleased) {
    // Creation alone does not put an object in the pool, so clearing leaves its count at 1.
    auto* a = new Tracked(&log, "a");
    pool()->clear();
    EXPECT_EQ(a->getReferenceCount(), 1u);
    EXPECT_TRUE(log.empty());
    a->release();
    EXPECT_EQ(log, std::vector<std::string>{"a"});
}

TEST_F(RefPool, ClearReleasesOncePerEntryInArrivalOrder) {
    auto* kept = new Tracked(&log, "kept");
    kept->autorelease();
    kept->retain();
    auto* twice = new Tracked(&log, "twice");
    // Two entries need two references: 1 from creation and 1 from the retain below. Clearing takes
    // both and destroys it, before "first", which was queued later. "kept" has 2 references but
    // one entry, so it is left with 1.
    twice->autorelease();
    twice->autorelease();
    twice->retain();
    auto* first = new Tracked(&log, "first");
    first->autorelease();
    pool()->clear();
    EXPECT_EQ(kept->getReferenceCount(), 1u);
    EXPECT_EQ(log, (std::vector<std::string>{"twice", "first"}));
    kept->release();
}

TEST_F(RefPool, DestructorAutoreleaseWaitsForNextClear) {
    auto* later = new Tracked(&log, "later");
    auto* a = new Tracked(&log, "a");
    // Queues another object while the pool is being cleared. It must land in the next round, not
    // in the one under way.
    a->onDestroy = [later] { later->autorelease(); };
    a->autorelease();
    pool()->clear();
    EXPECT_EQ(log, std::vector<std::string>{"a"});
    EXPECT_EQ(pool()->getObjectCount(), 1u);
    pool()->clear();
    EXPECT_EQ(log, (std::vector<std::string>{"a", "later"}));
    pool()->clear();  // empty: nothing happens
}

TEST_F(RefPool, DestroyInstanceReleasesWaitingObjects) {
    (new Tracked(&log, "w"))->autorelease();
    PoolManager::destroyInstance();
    EXPECT_EQ(log, std::vector<std::string>{"w"});
}

TEST(RefVector, EraseAndClearKeepOrderAndCounts) {
    std::vector<std::string> log;
    std::vector<Tracked*> objs;
    Vector<Tracked*> v;
    for (const char* n : {"a", "b", "c", "d"}) {
        objs.push_back(new Tracked(&log, n));
        v.pushBack(objs.back());
        objs.back()->release();  // the vector holds the only reference
    }
    // From here on objs holds bare addresses; once an object is erased, its entry must not be
    // followed.
    EXPECT_EQ(objs[1]->getReferenceCount(), 1u);
    v.erase(1);
    EXPECT_EQ(log, std::vector<std::string>{"b"});
    EXPECT_EQ(v.at(1), objs[2]);
    v.clear();
    EXPECT_EQ(log, (std::vector<std::string>{"b", "a", "c", "d"}));
    EXPECT_TRUE(v.empty());
}

TEST(RefVector, ReplaceWithItselfAtLastReference) {
    std::vector<std::string> log;
    auto* a = new Tracked(&log, "a");
    Vector<Tracked*> v;
    v.pushBack(a);
    a->release();
    // With a count of 1, releasing the old value before retaining the new one would destroy the
    // object being stored.
    v.replace(0, a);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(a->getReferenceCount(), 1u);
    auto* b = new Tracked(&log, "b");
    v.replace(0, b);
    b->release();
    EXPECT_EQ(log, std::vector<std::string>{"a"});
}

TEST(RefVector, CopyAndAssignmentShareWithRetain) {
    std::vector<std::string> log;
    auto* a = new Tracked(&log, "a");
    {
        Vector<Tracked*> v1;
        v1.pushBack(a);
        Vector<Tracked*> v2(v1);
        // One reference from creation and one from each vector.
        EXPECT_EQ(a->getReferenceCount(), 3u);
        v2 = v1;  // overlapping contents: never drops to zero in between
        EXPECT_EQ(a->getReferenceCount(), 3u);
    }
    EXPECT_EQ(a->getReferenceCount(), 1u);
    a->release();
}

TEST(RefMap, InsertSameValueKeepsCountDifferentReleasesOld) {
    std::vector<std::string> log;
    auto* a = new Tracked(&log, "a");
    auto* b = new Tracked(&log, "b");
    Map<std::string, Tracked*> m;
    m.insert("k", a);
    a->release();
    // The map holds the only reference, so storing the same value again must not let the count
    // reach 0 on the way.
    m.insert("k", a);
    EXPECT_EQ(a->getReferenceCount(), 1u);
    EXPECT_TRUE(log.empty());
    m.insert("k", b);
    b->release();
    EXPECT_EQ(log, std::vector<std::string>{"a"});
    EXPECT_EQ(m.at("k"), b);
    EXPECT_EQ(m.at("missing"), nullptr);
    EXPECT_EQ(m.erase("missing"), 0u);
    m.erase("k");
    EXPECT_EQ(log, (std::vector<std::string>{"a", "b"}));
}

}  // namespace
}  // namespace ge2d
