#include "DrainFrees.h"

#include <atomic>
#include <cstdlib>
#include <memory>
#include <vector>

#include "ads/core/WQExecutor.h"

namespace wqtest::drainfrees {
namespace {

std::atomic<size_t> g_freed{0};

void onFree(const volatile void* block) {
    if (block && WQExecutor::isDraining()) g_freed.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

size_t take() {
    return g_freed.exchange(0, std::memory_order_relaxed);
}

::testing::AssertionResult countsTheControlDrain() {
    constexpr size_t kBlocks = 500;
    std::vector<std::unique_ptr<int>> blocks;
    blocks.reserve(kBlocks);
    for (size_t i = 0; i < kBlocks; ++i) blocks.push_back(std::make_unique<int>(static_cast<int>(i)));
    WQExecutor executor(std::make_shared<WQManualClock>());
    executor.post([&blocks] { blocks.clear(); });
    take();
    executor.drain();
    const size_t counted = take();
    if (counted >= kBlocks) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the drain counter took " << counted << " of the " << kBlocks
                                         << " blocks the control drain freed";
}

}  // namespace wqtest::drainfrees

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// The sanitizer owns the allocator: it calls these on every block, on any thread.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, size_t),
                                                         void (*free_hook)(const volatile void*));
namespace {
void onMalloc(const volatile void*, size_t) {}
// Installed before main, while the program has one thread, as the hooks require.
[[maybe_unused]] const bool g_installed =
    __sanitizer_install_malloc_and_free_hooks(onMalloc, wqtest::drainfrees::onFree) > 0;
}  // namespace
#else
// The C library's allocator: this program's free stands in front of it, so every block any
// library frees (operator delete, the C library's own, a library loaded at run time) passes
// here once, and goes to the allocator's own free.
extern "C" void __libc_free(void* block);
extern "C" void free(void* block) noexcept {
    wqtest::drainfrees::onFree(block);
    __libc_free(block);
}
#endif
