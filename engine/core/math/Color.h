/*
 * Holds colours as plain values in three forms and lets them be converted and compared.
 * Conversions between the forms are explicit, so a loss of alpha or precision has to be written
 * out at the call. Comparison within one form is member by member, while bytes against floats
 * follow the rule of the left operand. The named constants are declared in each struct and defined
 * after all three, where the types are complete.
 */
#pragma once
// Colour value types: three bytes, four bytes, four floats; with the shared named constants.

#include <cstdint>

namespace ge2d {

// Declared ahead because the constructors below take references to types defined further down.
struct Color4B;
struct Color4F;

struct Color3B {
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;

    constexpr Color3B() = default;
    constexpr Color3B(uint8_t red, uint8_t green, uint8_t blue) : r(red), g(green), b(blue) {}
    // Drops alpha.
    explicit Color3B(const Color4B& color);
    // Each component truncated from c * 255.
    explicit Color3B(const Color4F& color);

    constexpr bool operator==(const Color3B& o) const { return r == o.r && g == o.g && b == o.b; }
    constexpr bool operator!=(const Color3B& o) const { return !(*this == o); }

    // A struct cannot hold a constexpr object of its own type while still incomplete, so these are
    // only declared here and defined as inline constants below.
    static const Color3B WHITE;
    static const Color3B YELLOW;
    static const Color3B GREEN;
    static const Color3B BLUE;
    static const Color3B RED;
    static const Color3B MAGENTA;
    static const Color3B BLACK;
    static const Color3B ORANGE;
    static const Color3B GRAY;
};

// A default Color4B has alpha 0, so it is not equal to BLACK, whose alpha is 255.
struct Color4B {
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
    uint8_t a = 0;

    constexpr Color4B() = default;
    constexpr Color4B(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha)
        : r(red), g(green), b(blue), a(alpha) {}
    // Alpha 255 unless given.
    explicit Color4B(const Color3B& color, uint8_t alpha = 255);
    // Each component = low 8 bits of (int)(c * 255.0f).
    explicit Color4B(const Color4F& color);

    constexpr bool operator==(const Color4B& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
    constexpr bool operator!=(const Color4B& o) const { return !(*this == o); }
    // Each byte equals (int)(float component * 255.0f).
    bool operator==(const Color4F& o) const;
    // The negation of the mixed ==, so the two cannot disagree.
    bool operator!=(const Color4F& o) const;

    static const Color4B WHITE;
    static const Color4B YELLOW;
    static const Color4B GREEN;
    static const Color4B BLUE;
    static const Color4B RED;
    static const Color4B MAGENTA;
    static const Color4B BLACK;
    static const Color4B ORANGE;
    static const Color4B GRAY;
};

// Components are not limited to 0..1: values beyond that are kept as given, and only wrap when
// converted to bytes.
struct Color4F {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 0.0f;

    constexpr Color4F() = default;
    constexpr Color4F(float red, float green, float blue, float alpha)
        : r(red), g(green), b(blue), a(alpha) {}
    // Each component byte / 255.
    explicit Color4F(const Color3B& color, float alpha = 1.0f);
    // Alpha is divided by 255 too, unlike in the Color3B constructor, which takes it as a float
    // already.
    explicit Color4F(const Color4B& color);

    // Plain float comparison: a colour with a NaN component is unequal even to itself.
    constexpr bool operator==(const Color4F& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
    constexpr bool operator!=(const Color4F& o) const { return !(*this == o); }
    // Each float equals byte / 255.0f exactly.
    bool operator==(const Color4B& o) const;
    bool operator!=(const Color4B& o) const;

    static const Color4F WHITE;
    static const Color4F YELLOW;
    static const Color4F GREEN;
    static const Color4F BLUE;
    static const Color4F RED;
    static const Color4F MAGENTA;
    static const Color4F BLACK;
    static const Color4F ORANGE;
    static const Color4F GRAY;
};

// Constant-initialised: valid from the first instruction of the program.
inline const Color3B Color3B::WHITE(255, 255, 255);
inline const Color3B Color3B::YELLOW(255, 255, 0);
inline const Color3B Color3B::GREEN(0, 255, 0);
inline const Color3B Color3B::BLUE(0, 0, 255);
inline const Color3B Color3B::RED(255, 0, 0);
inline const Color3B Color3B::MAGENTA(255, 0, 255);
inline const Color3B Color3B::BLACK(0, 0, 0);
// 127 is what truncation makes of 0.5 * 255 = 127.5, so converting Color4F::ORANGE to bytes gives
// this same colour.
inline const Color3B Color3B::ORANGE(255, 127, 0);
inline const Color3B Color3B::GRAY(166, 166, 166);

// The four-byte constants repeat the three-byte ones with alpha 255, the same result as converting
// those with the default alpha.
inline const Color4B Color4B::WHITE(255, 255, 255, 255);
inline const Color4B Color4B::YELLOW(255, 255, 0, 255);
inline const Color4B Color4B::GREEN(0, 255, 0, 255);
inline const Color4B Color4B::BLUE(0, 0, 255, 255);
inline const Color4B Color4B::RED(255, 0, 0, 255);
inline const Color4B Color4B::MAGENTA(255, 0, 255, 255);
inline const Color4B Color4B::BLACK(0, 0, 0, 255);
inline const Color4B Color4B::ORANGE(255, 127, 0, 255);
inline const Color4B Color4B::GRAY(166, 166, 166, 255);

// Orange and grey are 0.5 and 0.65 as floats, not 127/255 and 166/255.
inline const Color4F Color4F::WHITE(1.0f, 1.0f, 1.0f, 1.0f);
inline const Color4F Color4F::YELLOW(1.0f, 1.0f, 0.0f, 1.0f);
inline const Color4F Color4F::GREEN(0.0f, 1.0f, 0.0f, 1.0f);
inline const Color4F Color4F::BLUE(0.0f, 0.0f, 1.0f, 1.0f);
inline const Color4F Color4F::RED(1.0f, 0.0f, 0.0f, 1.0f);
inline const Color4F Color4F::MAGENTA(1.0f, 0.0f, 1.0f, 1.0f);
inline const Color4F Color4F::BLACK(0.0f, 0.0f, 0.0f, 1.0f);
inline const Color4F Color4F::ORANGE(1.0f, 0.5f, 0.0f, 1.0f);
// 0.65 * 255 is 165.75, which truncates to 165: converting this to bytes does not give
// Color4B::GRAY with its 166.
inline const Color4F Color4F::GRAY(0.65f, 0.65f, 0.65f, 1.0f);

}  // namespace ge2d
