/*
 * Checks the Value variant: its type codes, the conversions between its views, who owns a
 * container after a copy or move, and the text it prints. Scalars and strings are read back
 * through converting views, while containers are handed out by reference. The copy, move and reset
 * tests rely on that reference: the same address means the same object was kept or handed over, a
 * different one means a real copy.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>
#include <string>

#include "core/util/Value.h"

namespace ge2d {
namespace {

using Type = Value::Type;

// Builds a one-entry map as a single expression, so that it can stand inside a table row or a
// constructor call.
ValueMap mapOf(const std::string& key, const Value& v) {
    ValueMap m;
    m[key] = v;
    return m;
}

TEST(Value, ConstructorsGiveTheirTypeCode) {
    struct Case {
        Value value;
        int code;
    };
    // The codes are written as plain numbers, so a reordered enum fails here. The rows also pin
    // the choice of constructor: a text literal would turn into a bool if no constructor took a C
    // string. The null pointer needs its cast to select that same constructor.
    const Case cases[] = {
        {Value(), 0},
        {Value(static_cast<unsigned char>(7)), 1},
        {Value(3), 2},
        {Value(1.5f), 3},
        {Value(1.5), 4},
        {Value(true), 5},
        {Value("text"), 6},
        {Value(std::string("text")), 6},
        {Value(static_cast<const char*>(nullptr)), 6},
        {Value(ValueVector{Value(1)}), 7},
        {Value(mapOf("a", Value(1))), 8},
        {Value(ValueMapIntKey{{4, Value(1)}}), 9},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(static_cast<int>(c.value.getType()), c.code) << c.value.getDescription();
    }
    // A null C string becomes empty text, not an empty Value: its type code above is still that of
    // a string.
    EXPECT_EQ(Value(static_cast<const char*>(nullptr)).asString(), "");
}

// One row per source value; every view is checked against what it should read.
struct ConversionCase {
    // Names the row in a failure, because the value's own text can be empty or unprintable.
    const char* label;
    Value value;
    int asInt;
    float asFloat;
    double asDouble;
    bool asBool;
    // A std::string rather than a C string, since the text of byte 0 is one character long and
    // that character is zero.
    std::string asString;
};

TEST(Value, EveryViewOfEveryType) {
    // A byte reads as a character in text, so 65 gives "A", but as a number elsewhere. Fractions
    // are cut towards zero: -9.99 gives -9. Only the exact texts "0" and "false" read as false
    // here, so "", "no" and "0.0" are true. Text from a float keeps seven significant digits and
    // text from a double sixteen, while a number parsed from a string keeps seven digits after the
    // point.
    const ConversionCase cases[] = {
        {"none", Value(), 0, 0.0f, 0.0, false, ""},
        {"byte", Value(static_cast<unsigned char>(65)), 65, 65.0f, 65.0, true, "A"},
        {"byte 255", Value(static_cast<unsigned char>(255)), 255, 255.0f, 255.0, true, "\xff"},
        {"byte 0", Value(static_cast<unsigned char>(0)), 0, 0.0f, 0.0, false, std::string(1, '\0')},
        {"int", Value(-5), -5, -5.0f, -5.0, true, "-5"},
        {"int 0", Value(0), 0, 0.0f, 0.0, false, "0"},
        {"float", Value(-2.7f), -2, -2.7f, static_cast<double>(-2.7f), true, "-2.7"},
        {"float big", Value(1e10f), INT_MAX, 1e10f, 1e10, true, "1e+10"},
        {"float 0", Value(0.0f), 0, 0.0f, 0.0, false, "0"},
        {"float seven digits", Value(3.14159265f), 3, 3.14159265f, static_cast<double>(3.14159265f), true,
         "3.141593"},
        {"double", Value(0.1), 0, 0.1f, 0.1, true, "0.1"},
        {"double trunc", Value(-9.99), -9, -9.99f, -9.99, true, "-9.99"},
        {"double sixteen digits", Value(1.0 / 3.0), 0, 1.0f / 3.0f, 1.0 / 3.0, true, "0.3333333333333333"},
        {"double 0", Value(0.0), 0, 0.0f, 0.0, false, "0"},
        {"true", Value(true), 1, 1.0f, 1.0, true, "true"},
        {"false", Value(false), 0, 0.0f, 0.0, false, "false"},
        {"string number", Value("12abc"), 12, 12.0f, 12.0, true, "12abc"},
        {"string fraction", Value("0.123456789"), 0, 0.1234567f, 0.1234567, true, "0.123456789"},
        {"string spaces sign", Value("  -42.5"), -42, -42.5f, -42.5, true, "  -42.5"},
        {"string plus", Value("+7"), 7, 7.0f, 7.0, true, "+7"},
        {"string empty", Value(""), 0, 0.0f, 0.0, true, ""},
        {"string zero", Value("0"), 0, 0.0f, 0.0, false, "0"},
        {"string false", Value("false"), 0, 0.0f, 0.0, false, "false"},
        {"string False", Value("False"), 0, 0.0f, 0.0, true, "False"},
        {"string no", Value("no"), 0, 0.0f, 0.0, true, "no"},
        {"string 0.0", Value("0.0"), 0, 0.0f, 0.0, true, "0.0"},
        {"vector", Value(ValueVector{Value(1)}), 0, 0.0f, 0.0, false, ""},
        {"map", Value(mapOf("a", Value(1))), 0, 0.0f, 0.0, false, ""},
        {"int-key map", Value(ValueMapIntKey{{1, Value(2)}}), 0, 0.0f, 0.0, false, ""},
    };
    for (const ConversionCase& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(c.value.asInt(), c.asInt);
        EXPECT_EQ(c.value.asFloat(), c.asFloat);
        // Compared exactly. A float widened to double keeps its own rounding, so the float rows
        // expect static_cast<double>(-2.7f), which is not the same number as -2.7.
        EXPECT_EQ(c.value.asDouble(), c.asDouble);
        EXPECT_EQ(c.value.asBool(), c.asBool);
        EXPECT_EQ(c.value.asString(), c.asString);
    }
}

// Converting an out-of-range or NaN floating-point number to int is undefined in C++, so the view
// has to settle these cases before it casts: NaN gives 0 and the rest stop at the nearer limit.
TEST(Value, IntegerViewSaturatesInsteadOfOverflowing) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        Value value;
        int expected;
    };
    // 2147483647.9 lies above INT_MAX but its whole part still fits, so cutting and limiting agree
    // on it. The text rows go through the same limits, with both end values read exactly.
    const Case cases[] = {
        {Value(nan), 0},
        {Value(static_cast<float>(nan)), 0},
        {Value(3e9f), INT_MAX},
        {Value(-3e9f), INT_MIN},
        {Value(1e300), INT_MAX},
        {Value(-inf), INT_MIN},
        {Value(2147483647.9), INT_MAX},
        {Value(-2147483648.0), INT_MIN},
        {Value("99999999999"), INT_MAX},
        {Value("-99999999999"), INT_MIN},
        {Value("-2147483648"), INT_MIN},
        {Value("2147483647"), INT_MAX},
    };
    for (const Case& c : cases) EXPECT_EQ(c.value.asInt(), c.expected) << c.value.asString();
}

TEST(Value, CopiesAreDeepAndIndependent) {
    Value target("old string");
    // Two levels deep, so that a copy which duplicated only the outer map would be noticed through
    // the shared vector.
    ValueMap inner = mapOf("k", Value(ValueVector{Value(1), Value("x")}));
    Value source(inner);

    target = source;
    ASSERT_EQ(target.getType(), Type::MAP);
    target.asValueMap()["k"].asValueVector().push_back(Value(3));
    target.asValueMap()["extra"] = Value(true);

    // The target gained a map entry and a third vector element; the source must still have one
    // entry and two elements.
    EXPECT_EQ(source.asValueMap().size(), 1u);
    EXPECT_EQ(source.asValueMap().at("k").asValueVector().size(), 2u);
    EXPECT_EQ(target.asValueMap().at("k").asValueVector().size(), 3u);
    EXPECT_NE(&source.asValueMap(), &target.asValueMap());

    Value copy(target);
    EXPECT_EQ(copy.asValueMap().at("k").asValueVector()[1].asString(), "x");
    EXPECT_NE(&copy.asValueMap(), &target.asValueMap());
}

TEST(Value, MoveHandsOverTheOwnedObject) {
    Value source(ValueVector{Value(1), Value(2)});
    // Taken before the move, to prove afterwards that the vector itself changed owner and was not
    // copied.
    const ValueVector* held = &source.asValueVector();

    Value target("to be replaced");
    target = std::move(source);
    EXPECT_EQ(&target.asValueVector(), held);
    // Value promises more than C++ does for a moved-from object: it is empty and can still be
    // asked for its type.
    EXPECT_EQ(source.getType(), Type::NONE);  // NOLINT(bugprone-use-after-move)

    Value constructed(std::move(target));
    EXPECT_EQ(&constructed.asValueVector(), held);
    EXPECT_TRUE(target.isNull());  // NOLINT(bugprone-use-after-move)
}

TEST(Value, AssigningFromInsideItselfIsSafe) {
    // The source lives in a container the target owns; the sanitizer catches a read of
    // freed memory here.
    Value nested(ValueVector{Value(ValueVector{Value("deep"), Value(2)}), Value(9)});
    // The right side refers into the vector that `nested` is about to give up, so its contents
    // have to be secured before the old vector is freed.
    nested = nested.asValueVector()[0];
    ASSERT_EQ(nested.getType(), Type::VECTOR);
    EXPECT_EQ(nested.asValueVector()[0].asString(), "deep");

    Value outer(mapOf("m", Value("inner")));
    outer = std::move(outer.asValueMap()["m"]);
    EXPECT_EQ(outer.asString(), "inner");

    Value self(ValueVector{Value(1)});
    Value& alias = self;
    // Through the alias, source and target are one object; neither the copy nor the move may clear
    // it before reading it.
    self = alias;
    self = std::move(alias);
    EXPECT_EQ(self.asValueVector().size(), 1u);
}

// A reset to the current type does nothing, as the unchanged address and size show. Any change of
// type here discards the old content and starts from an empty container or zero.
TEST(Value, ResetKeepsContentsOnlyForTheSameType) {
    Value v(ValueVector{Value(1), Value(2)});
    const ValueVector* held = &v.asValueVector();
    v.reset(Type::VECTOR);
    EXPECT_EQ(&v.asValueVector(), held);
    EXPECT_EQ(v.asValueVector().size(), 2u);

    v.reset(Type::MAP);
    EXPECT_EQ(v.getType(), Type::MAP);
    EXPECT_TRUE(v.asValueMap().empty());

    v.reset(Type::INTEGER);
    EXPECT_EQ(v.asInt(), 0);
    v.clear();
    EXPECT_TRUE(v.isNull());
}

TEST(Value, ContainerViewOfAnotherTypeIsEmptyAndLogged) {
    Value number(5);
    // Picks the const overloads of the views, which have to behave like the non-const ones.
    const Value& constNumber = number;

    testing::internal::CaptureStdout();
    EXPECT_TRUE(number.asValueMap().empty());
    std::string log = testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("VALUE:"), std::string::npos) << log;
    // One wrong view logs one line, so the newlines are counted.
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1);

    // Captured and thrown away: the views below log too, and only their results matter.
    testing::internal::CaptureStdout();
    // Writing into the stand-in must not show up in a later view or change the value.
    number.asValueVector().push_back(Value(1));
    EXPECT_TRUE(number.asValueVector().empty());
    EXPECT_TRUE(constNumber.asValueVector().empty());
    EXPECT_TRUE(constNumber.asValueMap().empty());
    EXPECT_TRUE(number.asValueMapIntKey().empty());
    EXPECT_TRUE(Value("s").asValueMapIntKey().empty());
    testing::internal::GetCapturedStdout();
    // None of the wrong views turned the number into a container.
    EXPECT_EQ(number.asInt(), 5);
}

TEST(Value, DescriptionNestsContainersWithTabs) {
    EXPECT_EQ(Value(mapOf("a", Value(1))).getDescription(), "\n{\n\ta: 1\n}\n");
    EXPECT_EQ(Value(ValueVector{Value(1.5f), Value("x")}).getDescription(), "\n[\n\t0: 1.5\n\t1: x\n]\n");
    EXPECT_EQ(Value(ValueMapIntKey{{-3, Value(true)}}).getDescription(), "\n{\n\t-3: true\n}\n");
    // The nested list starts on a new line after its key and sits one tab deeper than the key's
    // own map: its brackets have one tab, its item two. List items are labelled with their index.
    EXPECT_EQ(Value(mapOf("list", Value(ValueVector{Value(7)}))).getDescription(),
              "\n{\n\tlist: \n\t[\n\t\t0: 7\n\t]\n}\n");
    // Even a plain value is wrapped in newlines, so an empty one prints as two of them.
    EXPECT_EQ(Value(42).getDescription(), "\n42\n");
    EXPECT_EQ(Value().getDescription(), "\n\n");
}

}  // namespace
}  // namespace ge2d
