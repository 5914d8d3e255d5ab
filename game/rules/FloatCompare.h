#pragma once
// Whether two floats are the same value but for rounding: positions on the grid and scales
// are compared so.

#include <cfloat>
#include <cmath>

inline bool isFloatEqual(float a, float b) {
    return std::fabs(a - b) < FLT_EPSILON;
}
