#pragma once
// The engine's object model: an intrusive reference count. A new object has a count of
// 1; release at 0 deletes it; autorelease parks one future release in the current pool.

#include <cstdint>

namespace ge2d {

class Ref {
public:
    virtual ~Ref() {}

    void retain() { ++_referenceCount; }
    void release() {
        if (--_referenceCount == 0) delete this;
    }
    Ref* autorelease();
    uint32_t getReferenceCount() const { return _referenceCount; }

protected:
    Ref() : _referenceCount(1) {}

private:
    uint32_t _referenceCount;
};

}  // namespace ge2d
