#pragma once
// Extents and axis-aligned rectangles, and the brace text forms "{x,y}" and "{{x,y},{w,h}}"
// that property-list data uses for points, sizes and rectangles.

#include <string>
#include <vector>

#include "core/math/Vec2.h"

namespace ge2d {

class Size {
public:
    float width = 0.0f;
    float height = 0.0f;

    constexpr Size() = default;
    constexpr Size(float w, float h) : width(w), height(h) {}
    constexpr explicit Size(const Vec2& point) : width(point.x), height(point.y) {}

    void setSize(float w, float h) {
        width = w;
        height = h;
    }
    // Fuzzy equality: each component within FLT_EPSILON.
    bool equals(const Size& other) const;

    constexpr Size operator+(const Size& s) const { return Size(width + s.width, height + s.height); }
    constexpr Size operator-(const Size& s) const { return Size(width - s.width, height - s.height); }
    constexpr Size operator*(float a) const { return Size(width * a, height * a); }
    // No guard against 0: the result is infinite, as float division gives.
    constexpr Size operator/(float a) const { return Size(width / a, height / a); }
    constexpr bool operator==(const Size& s) const { return width == s.width && height == s.height; }
    constexpr bool operator!=(const Size& s) const { return !(*this == s); }
    explicit operator Vec2() const { return Vec2(width, height); }

    static const Size ZERO;
};

inline const Size Size::ZERO(0.0f, 0.0f);

class Rect {
public:
    Vec2 origin;
    Size size;

    constexpr Rect() = default;
    constexpr Rect(float x, float y, float width, float height) : origin(x, y), size(width, height) {}
    constexpr Rect(const Vec2& pos, const Size& dimension) : origin(pos), size(dimension) {}

    void setRect(float x, float y, float width, float height) {
        origin.set(x, y);
        size.setSize(width, height);
    }

    float getMinX() const { return origin.x; }
    float getMidX() const { return origin.x + size.width / 2.0f; }
    float getMaxX() const { return origin.x + size.width; }
    float getMinY() const { return origin.y; }
    float getMidY() const { return origin.y + size.height / 2.0f; }
    float getMaxY() const { return origin.y + size.height; }

    // Fuzzy equality of origin and size.
    bool equals(const Rect& other) const;
    // All four edges count as inside.
    bool containsPoint(const Vec2& point) const;
    // True when the two overlap or touch (shared edges count).
    bool intersectsRect(const Rect& other) const;
    // Grows in place to the smallest rectangle holding both.
    void merge(const Rect& other);
    // The smallest rectangle holding both.
    Rect unionWithRect(const Rect& other) const;

    constexpr bool operator==(const Rect& r) const { return origin == r.origin && size == r.size; }
    constexpr bool operator!=(const Rect& r) const { return !(*this == r); }

    static const Rect ZERO;
};

inline const Rect Rect::ZERO(0.0f, 0.0f, 0.0f, 0.0f);

// Splits "{a,b}" into its two pieces; false (parts left empty) for any other shape.
bool splitBracedPair(const std::string& text, std::vector<std::string>& parts);
// "{x,y}" -> point; (0, 0) when malformed.
Vec2 pointFromString(const std::string& text);
// "{w,h}" -> size; zero when malformed.
Size sizeFromString(const std::string& text);
// "{{x,y},{w,h}}" -> rectangle; zero when malformed.
Rect rectFromString(const std::string& text);

}  // namespace ge2d
