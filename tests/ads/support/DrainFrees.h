#pragma once
// Counts the heap blocks freed on a thread while it drains the SDK's executor: the work of
// throwing away what an answer left behind, which a count of tasks does not see (one task
// may free an answer of thousands of values) and which, unlike time, is the same on a busy
// machine. It needs the allocator hooks of a sanitizer, which the test builds have.

#include <cstddef>

namespace wqtest::drainfrees {

// False when the build has no sanitizer allocator to hook (the count then stays 0).
bool available();
// Blocks freed inside drains since the last call.
size_t take();

}  // namespace wqtest::drainfrees
