/*
 * Converts colours between bytes and floats and compares the two forms. Floats become bytes by
 * scaling, truncating and keeping the low byte; bytes become floats by dividing by 255. Each mixed
 * comparison converts its right-hand side, so the left operand decides which rule applies.
 */
#include "core/math/Color.h"

#include <cmath>
#include <limits>

namespace ge2d {

namespace {

// (int)(c * 255.0f), truncated toward zero. Values outside int range saturate and NaN gives
// 0, where a bare cast would be undefined.
int scaledComponent(float c) {
    const float v = c * 255.0f;
    if (std::isnan(v)) return 0;
    // 2147483648 is a power of two and exact as a float, while the largest int is not, hence this
    // bound with >=.
    if (v >= 2147483648.0f) return std::numeric_limits<int>::max();
    if (v < -2147483648.0f) return std::numeric_limits<int>::min();
    return static_cast<int>(v);
}

// Wraps instead of clamping: a component of 1.01 scales to 257 and becomes 1.
uint8_t lowByte(int v) {
    return static_cast<uint8_t>(static_cast<unsigned>(v) & 0xFFu);
}

float unitComponent(uint8_t c) {
    return c / 255.0f;
}

}  // namespace

Color3B::Color3B(const Color4B& color) : r(color.r), g(color.g), b(color.b) {}

Color3B::Color3B(const Color4F& color)
    : r(lowByte(scaledComponent(color.r))),
      g(lowByte(scaledComponent(color.g))),
      b(lowByte(scaledComponent(color.b))) {}

Color4B::Color4B(const Color3B& color, uint8_t alpha) : r(color.r), g(color.g), b(color.b), a(alpha) {}

Color4B::Color4B(const Color4F& color)
    : r(lowByte(scaledComponent(color.r))),
      g(lowByte(scaledComponent(color.g))),
      b(lowByte(scaledComponent(color.b))),
      a(lowByte(scaledComponent(color.a))) {}

bool Color4B::operator==(const Color4F& o) const {
    // Compares the whole int, not its low byte, so 1.01 (257) does not equal a byte of 1.
    return r == scaledComponent(o.r) && g == scaledComponent(o.g) && b == scaledComponent(o.b) &&
           a == scaledComponent(o.a);
}

bool Color4B::operator!=(const Color4F& o) const {
    return !(*this == o);
}

Color4F::Color4F(const Color3B& color, float alpha)
    : r(unitComponent(color.r)), g(unitComponent(color.g)), b(unitComponent(color.b)), a(alpha) {}

Color4F::Color4F(const Color4B& color)
    : r(unitComponent(color.r)),
      g(unitComponent(color.g)),
      b(unitComponent(color.b)),
      a(unitComponent(color.a)) {}

bool Color4F::operator==(const Color4B& o) const {
    // 0.5 differs from 127 / 255 here, although Color4B's comparison truncates 127.5 and finds
    // them equal.
    return r == unitComponent(o.r) && g == unitComponent(o.g) && b == unitComponent(o.b) &&
           a == unitComponent(o.a);
}

bool Color4F::operator!=(const Color4B& o) const {
    return !(*this == o);
}

}  // namespace ge2d
