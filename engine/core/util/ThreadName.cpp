/*
 * Gives the calling thread a name cut to the kernel's limit, then tells an optional hook, held in
 * an atomic since threads may name themselves while it is being set. The scoped form reads the old
 * name before setting its own and goes through the same call to put it back.
 */
#include "core/util/ThreadName.h"

#include <pthread.h>

#include <atomic>
#include <cstring>

#include "core/base/Macros.h"

namespace ge2d {

namespace {

std::atomic<ThreadNamedHook> s_hook{nullptr};

}  // namespace

void nameThisThread(const char* name) {
    GE_ASSERT(std::strlen(name) <= kThreadNameLimit, "a thread name longer than the kernel keeps");
    // Zero-filled and one byte longer than the copy, because strncpy adds no terminator to a name
    // that fills the limit.
    char kept[kThreadNameLimit + 1] = {};
    std::strncpy(kept, name, kThreadNameLimit);
    pthread_setname_np(pthread_self(), kept);
    if (ThreadNamedHook hook = s_hook.load()) hook(kept);
}

std::string thisThreadName() {
    char name[kThreadNameLimit + 1] = {};
    if (pthread_getname_np(pthread_self(), name, sizeof name) != 0) return std::string();
    return name;
}

ScopedThreadName::ScopedThreadName(const char* name) : _previous(thisThreadName()) {
    nameThisThread(name);
}

ScopedThreadName::~ScopedThreadName() {
    // An empty previous name means it could not be read, so the scope's name stays.
    if (!_previous.empty()) nameThisThread(_previous.c_str());
}

void setThreadNamedHook(ThreadNamedHook hook) {
    s_hook.store(hook);
}

}  // namespace ge2d
