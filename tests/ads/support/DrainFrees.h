#pragma once
// Counts the heap blocks freed on a thread while it drains the SDK's executor: the work of
// throwing away what an answer left behind, which a count of tasks does not see (one task
// may free an answer of thousands of values) and which, unlike time, is the same on a busy
// machine. It counts in every build: through the sanitizer's allocator hooks where a
// sanitizer owns the allocator, else through a free of the test program's own in front of
// the C library's.

#include <cstddef>

namespace wqtest::drainfrees {

// Blocks freed inside drains since the last call.
size_t take();

}  // namespace wqtest::drainfrees
