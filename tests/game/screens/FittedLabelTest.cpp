// A label fitted to a width: whole at its size when the text fits, at a smaller one down to the
// least that fits, and at the least when none does (its caller then cuts it).

#include <gtest/gtest.h>

#include "ScreenFixture.h"
#include "game/display/zuDisplay.h"
#include "game/screens/FittedLabel.h"
#include "text/Label.h"

namespace screen_test {
namespace {

using FittedLabelTest = ScreenTest;

TEST_F(FittedLabelTest, ATextIsSetAtASizeThatFitsDownToTheLeast) {
    constexpr int kSize = 40, kLeast = 28;
    const std::string text = "Maximiliana von Hohenzollern";
    auto width = [&](int size) {
        return zuDisplay::GetInstance()->NewLabel(text, size)->getContentSize().width;
    };
    // Each size a little wider than the one under it, so each row below names one size.
    for (int size = kLeast; size < kSize; ++size) ASSERT_LT(width(size), width(size + 1)) << size;
    const struct {
        const char* what;
        float room;
        int size;  // the size it is set at
    } cases[] = {
        {"fits at its size", width(kSize), kSize},
        {"fits only at the least size", width(kLeast), kLeast},
        {"fits at no size", width(kLeast) - 1, kLeast},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ge2d::Label* label = NewLabelWithin(text, kSize, kLeast, c.room);
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->getString(), text);
        EXPECT_EQ(label->getTTFConfig().fontSize, static_cast<float>(c.size));
        if (width(c.size) <= c.room) {
            EXPECT_LE(label->getContentSize().width, c.room) << "shown whole, too wide";
        }
    }
    // Between the two, a size that fits.
    for (int size = kLeast + 1; size < kSize; ++size) {
        ge2d::Label* label = NewLabelWithin(text, kSize, kLeast, width(size));
        EXPECT_LE(label->getContentSize().width, width(size)) << "room for size " << size;
        EXPECT_LE(label->getTTFConfig().fontSize, static_cast<float>(size)) << "room for size " << size;
    }
}

}  // namespace
}  // namespace screen_test
