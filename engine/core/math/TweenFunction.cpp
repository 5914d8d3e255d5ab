#include "core/math/TweenFunction.h"

#include <cmath>

namespace ge2d {
namespace tweenfunc {

namespace {
// The float nearest to pi/2.
constexpr float kHalfPi = 1.5707963705062866f;
}  // namespace

float sineEaseIn(float t) {
    return 1.0f - cosf(t * kHalfPi);
}

float sineEaseOut(float t) {
    return sinf(t * kHalfPi);
}

float quintEaseOut(float t) {
    const float u = t - 1.0f;
    return u * u * u * u * u + 1.0f;
}

float easeOutByRate(float t, float rate) {
    return powf(t, 1.0f / rate);
}

}  // namespace tweenfunc
}  // namespace ge2d
