#include "DrainFrees.h"

#include <atomic>

#include "ads/core/WQExecutor.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define WQTEST_ALLOCATOR_HOOKS 1
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, size_t),
                                                         void (*free_hook)(const volatile void*));
#endif

namespace wqtest::drainfrees {
namespace {

std::atomic<size_t> g_freed{0};

#ifdef WQTEST_ALLOCATOR_HOOKS
void onMalloc(const volatile void*, size_t) {}
void onFree(const volatile void* block) {
    if (block && WQExecutor::isDraining()) g_freed.fetch_add(1, std::memory_order_relaxed);
}
// Installed before main, while the program has one thread, as the hooks require.
const bool g_installed = __sanitizer_install_malloc_and_free_hooks(onMalloc, onFree) > 0;
#else
const bool g_installed = false;
#endif

}  // namespace

bool available() {
    return g_installed;
}

size_t take() {
    return g_freed.exchange(0, std::memory_order_relaxed);
}

}  // namespace wqtest::drainfrees
