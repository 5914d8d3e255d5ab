// The director and its renderer start even when every nothrow allocation fails: their
// lifelong objects come from plain new, never from an unchecked nothrow result. This
// program replaces the nothrow forms of operator new so that the test can make them fail.

#include <gtest/gtest.h>

#include <atomic>
#include <new>

#include "core/base/AutoreleasePool.h"
#include "director/Director.h"
#include "renderer/GroupCommand.h"
#include "renderer/Renderer.h"

namespace {
std::atomic<bool> g_failNothrow{false};
}  // namespace

void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    if (g_failNothrow) return nullptr;
    try {
        return ::operator new(size);
    } catch (...) {
        return nullptr;
    }
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    if (g_failNothrow) return nullptr;
    try {
        return ::operator new[](size);
    } catch (...) {
        return nullptr;
    }
}

namespace ge2d {
namespace {

TEST(DirectorStart, NeedsNoNothrowAllocation) {
    if (Director::hasInstance()) {
        Director::getInstance()->end();
        Director::getInstance()->mainLoop();
    }
    PoolManager::getInstance();
    g_failNothrow = true;
    Director* director = Director::getInstance();
    const bool started = director->getScheduler() && director->getActionManager() &&
                         director->getEventDispatcher() && director->getRenderer() &&
                         director->getRenderer()->getGroupCommandManager() && director->getTextureCache() &&
                         director->getConsole();
    g_failNothrow = false;
    EXPECT_TRUE(started);
    director->end();
    director->mainLoop();
    EXPECT_FALSE(Director::hasInstance());
}

}  // namespace
}  // namespace ge2d
