#pragma once
// Assertions and small helpers shared by every engine module.

#include "core/base/Assert.h"
#include "core/base/Log.h"

// A broken invariant: hands its reason to the assertion handler in debug builds (the default
// logs and aborts), compiled out in release, where the code after it must fail safely.
#ifndef NDEBUG
#define GE_ASSERT(cond, msg)                                               \
    do {                                                                   \
        if (!(cond)) ::ge2d::assertFailed(#cond, msg, __FILE__, __LINE__); \
    } while (0)
#else
#define GE_ASSERT(cond, msg) ((void)0)
#endif

#define GE_SAFE_RELEASE(p)     \
    do {                       \
        if (p) (p)->release(); \
    } while (0)
#define GE_SAFE_RELEASE_NULL(p) \
    do {                        \
        if (p) {                \
            (p)->release();     \
            (p) = nullptr;      \
        }                       \
    } while (0)
#define GE_SAFE_RETAIN(p)     \
    do {                      \
        if (p) (p)->retain(); \
    } while (0)

#define GE_DEGREES_TO_RADIANS(a) ((a)*0.017453292f)
#define GE_RADIANS_TO_DEGREES(a) ((a)*57.29578f)
