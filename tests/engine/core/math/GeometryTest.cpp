// Sizes and rectangles, and reading them from brace text.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/math/Geometry.h"

namespace ge2d {
namespace {

// Checks size and rectangle arithmetic, then the readers that turn brace text into points, sizes
// and rectangles. Rectangles are treated as closed, so shared edges and corners count as contained
// or intersecting, and equality allows a tiny tolerance. On the text side, splitBracedPair decides
// whether a pair is well formed, and the point and size readers agree with it by returning zero
// for what it rejects. A final sweep runs the parsers over short brace strings to tie these rules
// together.
TEST(Size, ArithmeticAndFuzzyEquality) {
    const Size a(4.0f, 6.0f);
    EXPECT_EQ(a + Size(1.0f, 2.0f), Size(5.0f, 8.0f));
    EXPECT_EQ(a - Size(1.0f, 2.0f), Size(3.0f, 4.0f));
    EXPECT_EQ(a * 0.5f, Size(2.0f, 3.0f));
    EXPECT_EQ(a / 2.0f, Size(2.0f, 3.0f));
    EXPECT_TRUE(a.equals(Size(4.0f + 1e-7f, 6.0f)));
    // Near zero a float can represent 2e-7, which is larger than FLT_EPSILON (about 1.19e-7), so
    // the heights count as different.
    EXPECT_FALSE(Size(0.0f, 0.0f).equals(Size(0.0f, 2e-7f)));
    // Division by zero is not guarded: it gives infinities.
    const Size inf = a / 0.0f;
    EXPECT_TRUE(std::isinf(inf.width) && std::isinf(inf.height));
}

TEST(Rect, ContainsPointCountsAllFourEdges) {
    const Rect r(0.0f, 0.0f, 10.0f, 10.0f);
    struct Case {
        Vec2 p;
        bool inside;
    };
    // Corners and edge points are inside, because both the minimum and the maximum are inclusive.
    // A step of 0.001 past an edge is already outside, so there is no visible slack.
    const Case cases[] = {
        {{10.0f, 10.0f}, true},   {{0.0f, 0.0f}, true},     {{0.0f, 10.0f}, true},   {{5.0f, 5.0f}, true},
        {{10.001f, 5.0f}, false}, {{5.0f, -0.001f}, false}, {{-1.0f, -1.0f}, false}, {{5.0f, 10.5f}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(r.containsPoint(c.p), c.inside) << c.p.x << "," << c.p.y;
}

TEST(Rect, MergeAndUnionGiveTheSmallestEnclosingRectangle) {
    struct Case {
        Rect a, b, expected;
    };
    // The result spans the lowest minimum to the highest maximum on each axis. In the first row x
    // runs from 0 to 6 and y from -1 to 2, giving origin (0, -1) and size 6 by 3.
    const Case cases[] = {
        {{0, 0, 2, 2}, {5, -1, 1, 1}, {0, -1, 6, 3}},
        {{0, 0, 10, 10}, {2, 2, 3, 3}, {0, 0, 10, 10}},  // b inside a
        {{2, 2, 3, 3}, {0, 0, 10, 10}, {0, 0, 10, 10}},  // a inside b
        {{-5, -5, 1, 1}, {4, 4, 1, 1}, {-5, -5, 10, 10}},
    };
    for (const Case& c : cases) {
        // merge changes the rectangle it is called on, so it works on a copy. unionWithRect
        // returns a new rectangle, and it is called in both orders because the result must not
        // depend on which operand comes first.
        Rect merged = c.a;
        merged.merge(c.b);
        EXPECT_EQ(merged, c.expected);
        EXPECT_EQ(c.a.unionWithRect(c.b), c.expected);
        EXPECT_EQ(c.b.unionWithRect(c.a), c.expected);
    }
}

TEST(Rect, IntersectsRectIncludesTouchingEdges) {
    const Rect r(0, 0, 10, 10);
    struct Case {
        Rect other;
        bool hit;
    };
    // {10, 0, 5, 5} shares just the line x = 10 and still hits. {0, -6, 10, 5} ends at y = -1,
    // below the box, so it misses. Full containment counts as a hit in either direction.
    const Case cases[] = {
        {{5, 5, 10, 10}, true},    {{2, 2, 1, 1}, true},    {{-5, -5, 30, 30}, true}, {{10, 0, 5, 5}, true},
        {{10.5f, 0, 5, 5}, false}, {{0, -6, 10, 5}, false}, {{-3, 3, 2, 2}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(r.intersectsRect(c.other), c.hit) << c.other.origin.x << "," << c.other.origin.y;
        EXPECT_EQ(c.other.intersectsRect(r), c.hit);
    }
}

TEST(Rect, EqualsAndEdges) {
    const Rect r(1.0f, 2.0f, 3.0f, 4.0f);
    EXPECT_EQ(r.getMinX(), 1.0f);
    EXPECT_EQ(r.getMaxX(), 4.0f);
    EXPECT_EQ(r.getMinY(), 2.0f);
    EXPECT_EQ(r.getMaxY(), 6.0f);
    EXPECT_FALSE(r.equals(Rect(1.0f, 2.0f, 3.0f, 4.01f)));
    // The values are small so that an offset of 1e-7 survives in float: at 0.25 neighbouring
    // floats are about 3e-8 apart.
    const Rect small(0.0f, 0.0f, 0.25f, 0.25f);
    EXPECT_TRUE(small.equals(Rect(1e-7f, -1e-7f, 0.25f + 1e-7f, 0.25f)));
    // The next float after 1 is exactly FLT_EPSILON away: not strictly within it.
    EXPECT_FALSE(r.equals(Rect(std::nextafter(1.0f, 2.0f), 2.0f, 3.0f, 4.0f)));
    EXPECT_TRUE(Rect::ZERO.equals(Rect()));
}

TEST(GeometryText, SplitBracedPairAcceptsExactlyTwoNonEmptyPieces) {
    struct Case {
        const char* text;
        bool ok;
        const char* first;
        const char* second;
    };
    // Blanks before the opening brace are skipped, but those inside a piece are kept, hence " 4".
    // An empty piece, a third piece, a missing brace or a second opening brace makes the split
    // fail.
    const Case cases[] = {
        {"{1,2}", true, "1", "2"},  {" {3, 4} ", true, "3", " 4"},
        {"{1,2}}", true, "1", "2"},  // text after the first '}' is ignored
        {"{a,b}", true, "a", "b"},  {"{1,2,3}", false, "", ""},
        {"{1,}", false, "", ""},    {"{,2}", false, "", ""},
        {"{}", false, "", ""},      {"", false, "", ""},
        {"1,2", false, "", ""},     {"{1,2", false, "", ""},
        {"}1,2{", false, "", ""},   {"{{1,2}", false, "", ""},
        {"{1;2}", false, "", ""},
    };
    for (const Case& c : cases) {
        // Starting with a stale entry proves that success replaces the old contents and that
        // failure clears them, so callers never see leftovers.
        std::vector<std::string> parts = {"stale"};
        EXPECT_EQ(splitBracedPair(c.text, parts), c.ok) << c.text;
        if (c.ok) {
            // This must be an ASSERT: with fewer than two parts, the indexing below would read
            // past the end of the vector.
            ASSERT_EQ(parts.size(), 2u) << c.text;
            EXPECT_EQ(parts[0], c.first);
            EXPECT_EQ(parts[1], c.second);
        } else {
            EXPECT_TRUE(parts.empty()) << c.text;
        }
    }
}

TEST(GeometryText, PointAndSizeFromString) {
    struct Case {
        const char* text;
        float x, y;
    };
    // The same numbers serve as x and y of a point and as width and height of a size. Text that
    // cannot be split gives zeros, so a caller cannot tell a failure from a valid "{0,0}" by the
    // result.
    const Case cases[] = {
        {"{1,2}", 1.0f, 2.0f},
        {" {3, 4} ", 3.0f, 4.0f},  // the number reader skips the blank inside
        {"{-1.5,0.25}", -1.5f, 0.25f},
        {"{0.123456789,1}", 0.1234567f, 1.0f},  // at most seven digits after the point
        {"{1,2,3}", 0.0f, 0.0f},
        {"garbage", 0.0f, 0.0f},
        {"", 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pointFromString(c.text), Vec2(c.x, c.y)) << c.text;
        EXPECT_EQ(sizeFromString(c.text), Size(c.x, c.y)) << c.text;
    }
}

TEST(GeometryText, RectFromString) {
    struct Case {
        const char* text;
        Rect expected;
    };
    // Blanks around the inner pairs and text after the closing brace are tolerated. One bad inner
    // pair discards the whole rectangle: "{{1,2},{3}}" gives zeros, not an origin of (1, 2).
    const Case cases[] = {
        {"{{1,2},{3,4}}", {1, 2, 3, 4}},
        {"{{1.5,2},{30,40}}", {1.5f, 2, 30, 40}},
        {"{ {-2, 8} , {16,32} }", {-2, 8, 16, 32}},
        {"{{1,2},{3,4}} trailing", {1, 2, 3, 4}},
        {"{1,2}", {}},
        {"{{1,2},{3}}", {}},
        {"{{1,2,5},{3,4}}", {}},
        {"{{1,2}{3,4}}", {}},  // no ',' between the parts
        {"}}}{", {}},
        {"", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(rectFromString(c.text), c.expected) << c.text;
}

// Every short text over the characters the parsers look at: no crash, and a failure is
// always the zero value.
TEST(GeometryText, MalformedTextNeverCrashes) {
    const char alphabet[] = {'{', '}', ',', '1'};
    std::string text;
    int failures = 0;
    for (int len = 0; len <= 7; ++len) {
        int combos = 1;
        // There are 4^len texts of each length, so lengths 0 to 7 give 21845 in total. Raising the
        // limit by one roughly quadruples the work.
        for (int i = 0; i < len; ++i) combos *= 4;
        for (int n = 0; n < combos; ++n) {
            text.clear();
            // The digits of n in base 4, lowest first, pick the characters, so each n gives a
            // different text. For len 2 and n = 6 the digits are 2 and 1, which gives ",}".
            for (int i = 0, k = n; i < len; ++i, k /= 4) text.push_back(alphabet[k % 4]);
            std::vector<std::string> parts;
            if (!splitBracedPair(text, parts)) {
                ++failures;
                // Text the splitter rejects must also read as the zero point, so the two functions
                // cannot drift apart on what is malformed.
                EXPECT_EQ(pointFromString(text), Vec2::ZERO) << text;
            }
            const Rect r = rectFromString(text);
            EXPECT_TRUE(r == Rect::ZERO || r == Rect(1, 1, 1, 1)) << text;
        }
    }
    // Guards against a sweep that passes without having taken the failure branch.
    EXPECT_GT(failures, 0);
}

}  // namespace
}  // namespace ge2d
