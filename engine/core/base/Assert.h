#pragma once
// What a broken invariant does. GE_ASSERT (Macros.h) calls the installed handler in debug
// builds; the default logs the reason and aborts. Tests install their own handler to see
// an assertion fire and go on, so the code after it must still leave things safe.

namespace ge2d {

using AssertHandler = void (*)(const char* expression, const char* message, const char* file, int line);

// Installs `handler` (null restores the default) and returns the one it replaces.
// Safe from any thread.
AssertHandler setAssertHandler(AssertHandler handler);

// Hands a failed assertion to the installed handler.
void assertFailed(const char* expression, const char* message, const char* file, int line);

}  // namespace ge2d
