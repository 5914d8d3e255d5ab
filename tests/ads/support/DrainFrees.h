#pragma once
// Counts the heap blocks freed on a thread while it drains the SDK's executor: the work of
// throwing away what an answer left behind, which a count of tasks does not see (one task
// may free an answer of thousands of values) and which, unlike time, is the same on a busy
// machine. It counts in every build: through the sanitizer's allocator hooks where a
// sanitizer owns the allocator, else through a free of the test program's own in front of
// the C library's.
//
// A test holds a drain's frees below a bound, which a counter that counts nothing meets
// too: beside each such check it runs the control drain, which must count at least the
// blocks it frees.

#include <gtest/gtest.h>

#include <cstddef>

namespace wqtest::drainfrees {

// Blocks freed inside drains since the last call.
size_t take();

// The control drain, on an executor of its own: its one task frees 500 blocks made before it.
// Success when the counter took at least those. Like take(), it starts the count afresh.
::testing::AssertionResult countsTheControlDrain();

}  // namespace wqtest::drainfrees
