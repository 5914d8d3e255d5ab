/*
 * Manages a C-style list of counted pointers, with the header and the slot block as two separate
 * heap allocations. Growth doubles the slot block, and removal closes the gap so that the elements
 * stay contiguous and in order. An append takes one reference and a removal normally gives it
 * back, or leaves it to the caller when release is false.
 */
#include "core/base/RefArray.h"

#include <cstdlib>
#include <cstring>

#include "core/base/Log.h"
#include "core/base/Macros.h"
#include "core/base/Ref.h"

namespace ge2d {

RefArray* refArrayNew(int64_t capacity) {
    // Zero and negative requests both become the default of 7 slots.
    if (capacity <= 0) capacity = kRefArrayDefaultCapacity;
    auto* array = static_cast<RefArray*>(std::malloc(sizeof(RefArray)));
    if (!array) return nullptr;
    array->num = 0;
    array->max = capacity;
    array->arr = static_cast<Ref**>(std::calloc(static_cast<size_t>(capacity), sizeof(Ref*)));
    if (!array->arr) {
        std::free(array);
        logMessage("REFARRAY: cannot allocate %lld slots", static_cast<long long>(capacity));
        return nullptr;
    }
    return array;
}

// Accepts a null argument or an already nulled array and does nothing.
void refArrayFree(RefArray** array) {
    if (!array || !*array) return;
    refArrayRemoveAllObjects(*array);
    std::free((*array)->arr);
    std::free(*array);
    *array = nullptr;
}

void refArrayRemoveAllObjects(RefArray* array) {
    // The count drops before each release, so a destructor that looks at the array
    // never sees an element that is being destroyed.
    while (array->num > 0) {
        Ref* last = array->arr[--array->num];
        array->arr[array->num] = nullptr;
        last->release();
    }
}

bool refArrayDoubleCapacity(RefArray* array) {
    // Grows 7, 14, 28 and so on; the second branch covers an array without slots, where doubling
    // would stay at 0.
    int64_t newMax = array->max > 0 ? array->max * 2 : kRefArrayDefaultCapacity;
    void* grown = std::realloc(array->arr, static_cast<size_t>(newMax) * sizeof(Ref*));
    if (!grown) {
        logMessage("REFARRAY: cannot grow to %lld slots", static_cast<long long>(newMax));
        return false;
    }
    // realloc may have moved the block, so pointers into the old slots are invalid from here on.
    array->arr = static_cast<Ref**>(grown);
    std::memset(array->arr + array->max, 0, static_cast<size_t>(newMax - array->max) * sizeof(Ref*));
    array->max = newMax;
    return true;
}

bool refArrayEnsureExtraCapacity(RefArray* array, int64_t extra) {
    // With 7 of 7 slots used and 10 extra wanted, 14 is still below 17, so it doubles again to 28.
    while (array->max < array->num + extra) {
        if (!refArrayDoubleCapacity(array)) return false;
    }
    return true;
}

int64_t refArrayGetIndexOfObject(const RefArray* array, const Ref* object) {
    for (int64_t i = 0; i < array->num; ++i) {
        if (array->arr[i] == object) return i;
    }
    return -1;
}

bool refArrayContainsObject(const RefArray* array, const Ref* object) {
    return refArrayGetIndexOfObject(array, object) != -1;
}

bool refArrayAppendObject(RefArray* array, Ref* object) {
    // Growth comes before the retain, so a failure leaves the object's count as it was.
    if (!refArrayEnsureExtraCapacity(array, 1)) return false;
    object->retain();
    array->arr[array->num++] = object;
    return true;
}

void refArrayRemoveObjectAtIndex(RefArray* array, int64_t index, bool release) {
    if (index < 0 || index >= array->num) {
        GE_ASSERT(false, "RefArray index out of range");
        return;
    }
    Ref* removed = array->arr[index];
    --array->num;
    // num is already lowered: removing index 1 of 5 leaves num 4 and 3 elements to move.
    int64_t following = array->num - index;
    if (following > 0) {
        // Source and destination overlap, which memmove allows and memcpy does not.
        std::memmove(&array->arr[index], &array->arr[index + 1],
                     static_cast<size_t>(following) * sizeof(Ref*));
    }
    array->arr[array->num] = nullptr;
    // Released last, once the array is consistent again.
    if (release) removed->release();
}

}  // namespace ge2d
