// Colour types: the named constants, conversions between them and cross-type comparisons.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/math/Color.h"

namespace ge2d {
namespace {

// Checks the three colour types against literal values, then the conversions and comparisons that
// link them. Bytes become floats by dividing by 255, while floats become bytes by multiplying by
// 255 and truncating, so the two directions do not mirror each other. For that reason a mixed
// comparison can depend on which type stands on the left, and the tables record both sides. Each
// test builds its own values and relies on no earlier one.
TEST(Color, NamedConstants) {
    struct Case {
        const char* name;
        // References make the table compare the named constants themselves rather than copies,
        // while the expected colours below are held by value.
        const Color3B& c3;
        const Color4B& c4;
        const Color4F& cf;
        Color3B e3;
        Color4B e4;
        Color4F ef;
    };
    const Case cases[] = {
        {"WHITE",
         Color3B::WHITE,
         Color4B::WHITE,
         Color4F::WHITE,
         {255, 255, 255},
         {255, 255, 255, 255},
         {1, 1, 1, 1}},
        {"YELLOW",
         Color3B::YELLOW,
         Color4B::YELLOW,
         Color4F::YELLOW,
         {255, 255, 0},
         {255, 255, 0, 255},
         {1, 1, 0, 1}},
        {"GREEN",
         Color3B::GREEN,
         Color4B::GREEN,
         Color4F::GREEN,
         {0, 255, 0},
         {0, 255, 0, 255},
         {0, 1, 0, 1}},
        {"BLUE", Color3B::BLUE, Color4B::BLUE, Color4F::BLUE, {0, 0, 255}, {0, 0, 255, 255}, {0, 0, 1, 1}},
        {"RED", Color3B::RED, Color4B::RED, Color4F::RED, {255, 0, 0}, {255, 0, 0, 255}, {1, 0, 0, 1}},
        {"MAGENTA",
         Color3B::MAGENTA,
         Color4B::MAGENTA,
         Color4F::MAGENTA,
         {255, 0, 255},
         {255, 0, 255, 255},
         {1, 0, 1, 1}},
        {"BLACK", Color3B::BLACK, Color4B::BLACK, Color4F::BLACK, {0, 0, 0}, {0, 0, 0, 255}, {0, 0, 0, 1}},
        {"ORANGE",
         Color3B::ORANGE,
         Color4B::ORANGE,
         Color4F::ORANGE,
         {255, 127, 0},
         {255, 127, 0, 255},
         {1, 0.5f, 0, 1}},
        {"GRAY",
         Color3B::GRAY,
         Color4B::GRAY,
         Color4F::GRAY,
         {166, 166, 166},
         {166, 166, 166, 255},
         {0.65f, 0.65f, 0.65f, 1}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.c3, c.e3) << c.name;
        EXPECT_EQ(c.c4, c.e4) << c.name;
        EXPECT_EQ(c.cf, c.ef) << c.name;
    }
    // The float orange and grey are 0.5 and 0.65, not 127/255 and 166/255.
    EXPECT_NE(Color4F::ORANGE, Color4B::ORANGE);
    // As bytes over 255, grey is 166 / 255, about 0.651, and orange's green is 127 / 255, about
    // 0.498. Neither equals its float constant. White does match, because 255 / 255 is exactly 1.
    EXPECT_NE(Color4F::GRAY, Color4B::GRAY);
    EXPECT_EQ(Color4F::WHITE, Color4B::WHITE);
}

// A default four-channel colour has alpha 0, unlike one converted from Color3B, which gets alpha
// 255.
TEST(Color, DefaultsAreBlackAndTransparent) {
    EXPECT_EQ(Color3B(), Color3B(0, 0, 0));
    EXPECT_EQ(Color4B(), Color4B(0, 0, 0, 0));
    EXPECT_EQ(Color4F(), Color4F(0, 0, 0, 0));
}

TEST(Color, ByteColourFromFloatColourTruncatesAndKeepsTheLowByte) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        Color4F in;
        Color4B out;
    };
    // Each channel is multiplied by 255 and cut towards zero: 0.5 gives 127.5 and then 127, and
    // 0.999 gives 254.7 and then 254. Results outside 0..255 wrap instead of clamping: 382 - 256 =
    // 126 and -127 + 256 = 129. The huge values end as 255 and 0, the low bytes of the largest and
    // smallest 32-bit int.
    const Case cases[] = {
        {{0.5f, 0.999f, 1.0f, 0.0f}, {127, 254, 255, 0}},
        {{1.5f, -0.5f, 0.1f, 1.0f}, {126, 129, 25, 255}},  // 382 -> 126, -127 -> 129
        {{nan, 1e20f, -1e20f, 0.25f}, {0, 255, 0, 63}},    // no undefined cast for wild values
    };
    for (const Case& c : cases) EXPECT_EQ(Color4B(c.in), c.out);
}

TEST(Color, ConversionsBetweenByteForms) {
    EXPECT_EQ(Color4B(Color3B(1, 2, 3)), Color4B(1, 2, 3, 255));
    // An explicit second argument replaces the default alpha of 255. Going back to Color3B simply
    // drops alpha, so that trip loses information.
    EXPECT_EQ(Color4B(Color3B(1, 2, 3), 7), Color4B(1, 2, 3, 7));
    EXPECT_EQ(Color3B(Color4B(9, 8, 7, 6)), Color3B(9, 8, 7));
    EXPECT_EQ(Color4F(Color4B(255, 0, 51, 255)), Color4F(1, 0, 51 / 255.0f, 1));
    EXPECT_EQ(Color4F(Color3B(0, 255, 0)), Color4F::GREEN);
}

TEST(Color, CrossTypeComparisonsUseTheirOwnRounding) {
    struct Case {
        Color4B b;
        Color4F f;
        bool byteSideEqual;   // Color4B == Color4F: bytes against truncated floats
        bool floatSideEqual;  // Color4F == Color4B: floats against byte / 255
    };
    // In the first row 0.5 * 255 truncates to 127, so the byte side matches, yet 127 / 255 is not
    // 0.5 and the float side does not. In the fourth row 1.2 * 255 is 306, whose low byte is 50
    // rather than 255.
    const Case cases[] = {
        {{127, 0, 0, 255}, {0.5f, 0, 0, 1}, true, false},
        {{255, 255, 255, 255}, {1, 1, 1, 1}, true, true},
        {{51, 0, 0, 0}, {51 / 255.0f, 0, 0, 0}, true, true},
        {{255, 0, 0, 255}, {1.2f, 0, 0, 1}, false, false},  // a float above 1 never matches
        {{1, 0, 0, 0}, {0, 0, 0, 0}, false, false},
    };
    for (const Case& c : cases) {
        // The casts to int make a byte channel print as a number instead of a character.
        EXPECT_EQ(c.b == c.f, c.byteSideEqual) << int(c.b.r) << " vs " << c.f.r;
        // != is checked separately for both operand orders because it is an operator of its own
        // and must stay the exact negation of ==.
        EXPECT_EQ(c.b != c.f, !c.byteSideEqual);
        EXPECT_EQ(c.f == c.b, c.floatSideEqual) << c.f.r << " vs " << int(c.b.r);
        EXPECT_EQ(c.f != c.b, !c.floatSideEqual);
    }
    // Alpha takes part in equality: these two colours differ in nothing else.
    EXPECT_NE(Color4B(1, 2, 3, 4), Color4B(1, 2, 3, 5));
}

}  // namespace
}  // namespace ge2d
