#pragma once

// Names the calling thread by its role ("kolva-http", "kolva-audio"), so `top -H`, a
// debugger and a crash report tell the program's threads apart; unnamed, every thread is
// "kolva", the program's name. Each thread names itself first thing, since a thread made by
// a named one starts with its maker's name.
//
// The kernel keeps 15 bytes of a name: a longer one asserts in debug builds and is cut.
// Naming cannot fail on Linux otherwise; a failure is ignored (the thread keeps its name).

#include <string>

namespace ge2d {

constexpr size_t kThreadNameLimit = 15;

void nameThisThread(const char* name);

// The calling thread's name as the kernel reports it ("" when it cannot be read).
std::string thisThreadName();

// Names the calling thread for as long as it lives, then gives the old name back: the threads
// a library starts meanwhile (the GL driver's shader compilers, OpenAL's mixer) start with
// the scope's name, so they are told from the thread that made them.
class ScopedThreadName {
public:
    explicit ScopedThreadName(const char* name);
    ~ScopedThreadName();
    ScopedThreadName(const ScopedThreadName&) = delete;
    ScopedThreadName& operator=(const ScopedThreadName&) = delete;

private:
    std::string _previous;
};

// For tests: called on the thread just named, with its name, after the kernel took it; null
// (the default) calls nothing. Safe from any thread.
using ThreadNamedHook = void (*)(const char* name);
void setThreadNamedHook(ThreadNamedHook hook);

}  // namespace ge2d
