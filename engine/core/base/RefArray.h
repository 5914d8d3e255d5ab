#pragma once
// RefArray: a growable C array of retained Ref pointers. The scheduler and the action
// manager keep their per-target lists in it because it can be walked by index while the
// walk itself appends or removes elements.

#include <cstdint>

namespace ge2d {

class Ref;

struct RefArray {
    int64_t num;  // elements in use
    int64_t max;  // slots allocated
    Ref** arr;    // slots [num, max) hold no element
};

// Capacity used when 0 is asked for.
constexpr int64_t kRefArrayDefaultCapacity = 7;

// A new empty array, or null when memory runs out.
RefArray* refArrayNew(int64_t capacity);
// Releases every element (last to first), frees the array and nulls *array.
void refArrayFree(RefArray** array);
void refArrayRemoveAllObjects(RefArray* array);
// Growth keeps the old block when the allocator fails and then returns false.
bool refArrayDoubleCapacity(RefArray* array);
bool refArrayEnsureExtraCapacity(RefArray* array, int64_t extra);
// Index of the first element equal to object, or -1.
int64_t refArrayGetIndexOfObject(const RefArray* array, const Ref* object);
bool refArrayContainsObject(const RefArray* array, const Ref* object);
// Retains and appends, growing the array when it is full; false (nothing retained) when
// the array cannot grow.
bool refArrayAppendObject(RefArray* array, Ref* object);
// Removes the element at index, releasing it when release is set; later elements move
// down by one.
void refArrayRemoveObjectAtIndex(RefArray* array, int64_t index, bool release);

}  // namespace ge2d
