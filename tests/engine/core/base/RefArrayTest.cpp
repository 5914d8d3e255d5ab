/*
 * Exercises the refArray functions, which keep a growable C array of retained Ref pointers:
 * creation, growth, search, removal and freeing. Items log their names when destroyed, so tests
 * can check both reference counts and the order of release. The fixture keeps one reference to
 * each item made through item(), which lets a test look at an item after the array has let go of
 * it. Tests that need an item to die inside the array create it directly and give up their own
 * reference.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/base/RefArray.h"
#include "core/base/Ref.h"

namespace ge2d {
namespace {

class Item : public Ref {
public:
    Item(std::vector<std::string>* log, std::string name) : _log(log), _name(std::move(name)) {}
    // Writes through the raw pointer, so the log must outlive the item. The fixture's log does,
    // since the items are released in TearDown, before the fixture's members go.
    ~Item() override { _log->push_back(_name); }

private:
    std::vector<std::string>* _log;
    std::string _name;
};

class RefArrayTest : public ::testing::Test {
protected:
    // Freeing the array drops its references first, then the loop drops the test's own, which
    // should be the last. A test that never sets array leaves it null, which refArrayFree accepts.
    void TearDown() override {
        refArrayFree(&array);
        for (Item* it : items) it->release();
    }
    // Items owned by the test; the array adds its own reference.
    Item* item(const std::string& name) {
        items.push_back(new Item(&log, name));
        return items.back();
    }
    // Copies only the first num slots; those from num up to max are spare capacity.
    std::vector<Ref*> contents() const { return std::vector<Ref*>(array->arr, array->arr + array->num); }

    RefArray* array = nullptr;
    std::vector<Item*> items;
    std::vector<std::string> log;
};

TEST_F(RefArrayTest, NewTakesCapacityOrSeven) {
    // Pairs of requested and resulting capacity: 0 selects the default of 7, other values are
    // taken as they are.
    const std::pair<int64_t, int64_t> cases[] = {{0, 7}, {1, 1}, {4, 4}, {10, 10}};
    for (auto [asked, expected] : cases) {
        RefArray* a = refArrayNew(asked);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->max, expected);
        EXPECT_EQ(a->num, 0);
        for (int64_t i = 0; i < a->max; ++i) EXPECT_EQ(a->arr[i], nullptr);
        refArrayFree(&a);
        EXPECT_EQ(a, nullptr);
    }
    RefArray* none = nullptr;
    refArrayFree(&none);  // nothing to do
}

TEST_F(RefArrayTest, AppendPastCapacityGrowsAndRetains) {
    array = refArrayNew(2);
    std::vector<Ref*> added;
    for (int i = 0; i < 9; ++i) {
        added.push_back(item("i" + std::to_string(i)));
        ASSERT_TRUE(refArrayAppendObject(array, added.back()));
    }
    EXPECT_EQ(array->num, 9);
    EXPECT_EQ(array->max, 16);  // doubled 2 -> 4 -> 8 -> 16
    EXPECT_EQ(contents(), added);
    // One reference from the test and one from the array, which shows that growing did not retain
    // the item again.
    EXPECT_EQ(items[0]->getReferenceCount(), 2u);
}

TEST_F(RefArrayTest, EnsureExtraCapacityDoublesUntilItFits) {
    array = refArrayNew(3);
    refArrayAppendObject(array, item("a"));
    // One element plus three more needs 4 slots, so a single doubling from 3 to 6 is enough.
    ASSERT_TRUE(refArrayEnsureExtraCapacity(array, 3));
    EXPECT_EQ(array->max, 6);
    // Now 1 + 20 = 21 slots are needed: 6 -> 12 -> 24. The new capacity is a doubling, not the
    // exact 21.
    ASSERT_TRUE(refArrayEnsureExtraCapacity(array, 20));
    EXPECT_EQ(array->max, 24);
    // Doubles without regard to need: one element is stored and 24 slots are free to hold it.
    ASSERT_TRUE(refArrayDoubleCapacity(array));
    EXPECT_EQ(array->max, 48);
    EXPECT_EQ(contents(), std::vector<Ref*>{items[0]});
}

TEST_F(RefArrayTest, IndexOfFindsFirstOccurrence) {
    array = refArrayNew(0);
    Item* a = item("a");
    Item* b = item("b");
    EXPECT_EQ(refArrayGetIndexOfObject(array, a), -1);  // empty
    for (Ref* r : std::vector<Ref*>{a, b, a}) refArrayAppendObject(array, r);
    EXPECT_EQ(refArrayGetIndexOfObject(array, a), 0);
    EXPECT_EQ(refArrayGetIndexOfObject(array, b), 1);
    EXPECT_TRUE(refArrayContainsObject(array, b));
    EXPECT_FALSE(refArrayContainsObject(array, item("c")));
    // The array retains per occurrence, not per object: two entries for a plus the test's
    // reference make 3.
    EXPECT_EQ(a->getReferenceCount(), 3u);
}

TEST_F(RefArrayTest, RemoveAtIndexShiftsLaterElements) {
    struct Case {
        int64_t index;
        std::vector<int> remaining;  // indexes into the original three
    };
    // First, middle and last position: removing index 1 of a, b, c must leave a and c, which are
    // originals 0 and 2.
    const Case cases[] = {{0, {1, 2}}, {1, {0, 2}}, {2, {0, 1}}};
    Item* abc[] = {item("a"), item("b"), item("c")};
    for (const Case& c : cases) {
        RefArray* a = refArrayNew(3);
        for (Item* it : abc) refArrayAppendObject(a, it);
        refArrayRemoveObjectAtIndex(a, c.index, true);
        ASSERT_EQ(a->num, 2);
        EXPECT_EQ(a->arr[0], abc[c.remaining[0]]);
        EXPECT_EQ(a->arr[1], abc[c.remaining[1]]);
        // Only the test's reference is left. This holds in each round because the array of the
        // round before was freed and gave back its references to the other two.
        EXPECT_EQ(abc[c.index]->getReferenceCount(), 1u);
        refArrayFree(&a);
    }
    // Without the release flag the caller takes over the array's reference.
    array = refArrayNew(1);
    refArrayAppendObject(array, abc[0]);
    refArrayRemoveObjectAtIndex(array, 0, false);
    EXPECT_EQ(array->num, 0);
    EXPECT_EQ(abc[0]->getReferenceCount(), 2u);
    // Gives back the reference taken over from the array; otherwise TearDown's single release
    // would leave the item alive.
    abc[0]->release();
}

// Items are created directly rather than through item(), so that the array's release destroys them
// and the log shows the order.
TEST_F(RefArrayTest, RemoveAllAndFreeReleaseLastToFirst) {
    array = refArrayNew(4);
    for (const char* n : {"a", "b", "c"}) {
        Item* it = new Item(&log, n);
        refArrayAppendObject(array, it);
        it->release();  // the array holds the only reference
    }
    refArrayRemoveAllObjects(array);
    EXPECT_EQ(array->num, 0);
    EXPECT_EQ(log, (std::vector<std::string>{"c", "b", "a"}));

    // The emptied array is still valid and takes new elements, so it can be freed with contents
    // here.
    for (const char* n : {"x", "y"}) {
        Item* it = new Item(&log, n);
        refArrayAppendObject(array, it);
        it->release();
    }
    refArrayFree(&array);
    // The log was not cleared, so the new entries follow the old ones. TearDown then finds array
    // null, as refArrayFree reset it.
    EXPECT_EQ(log, (std::vector<std::string>{"c", "b", "a", "y", "x"}));
}

}  // namespace
}  // namespace ge2d
