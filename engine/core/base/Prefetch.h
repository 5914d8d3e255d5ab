#pragma once
// Asking the cache for memory ahead of its use, for loops over objects spread through the
// heap (nodes, their render commands).

namespace ge2d {

// Prefetches `lines` cache lines (64 bytes each) from `address` on. A prefetch never faults,
// so reading past the end of a smaller object is harmless.
inline void prefetchLines(const void* address, int lines) {
    const auto* bytes = static_cast<const char*>(address);
    for (int line = 0; line < lines; ++line) __builtin_prefetch(bytes + line * 64);
}

}  // namespace ge2d
