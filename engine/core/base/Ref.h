#pragma once
// The engine's object model: an intrusive reference count. A new object has a count of
// 1; release at 0 deletes it; autorelease parks one future release in the current pool.

#include <cstdint>

#include "core/base/Macros.h"

namespace ge2d {

class Ref {
public:
    virtual ~Ref() {}

    void retain() {
        GE_ASSERT(_referenceCount > 0, "retain of a destroyed object");
        ++_referenceCount;
    }
    void release() {
        GE_ASSERT(_referenceCount > 0, "release of a destroyed object");
        if (--_referenceCount == 0) delete this;
    }
    Ref* autorelease();
    uint32_t getReferenceCount() const { return _referenceCount; }

protected:
    Ref() : _referenceCount(1) {}

private:
    uint32_t _referenceCount;
};

// Member-function pointers that timers and call-function actions invoke on a Ref.
using SEL_SCHEDULE = void (Ref::*)(float);
using SEL_CallFunc = void (Ref::*)();

}  // namespace ge2d

#define GE_SCHEDULE_SELECTOR(_SELECTOR) static_cast<::ge2d::SEL_SCHEDULE>(&_SELECTOR)
#define GE_CALLFUNC_SELECTOR(_SELECTOR) static_cast<::ge2d::SEL_CallFunc>(&_SELECTOR)
