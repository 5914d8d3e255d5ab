// The nine-slice sprite: cells and their stretch, overlapping corners, a zero-width centre,
// nine-patch images (marker border never drawn, read back), trimmed and rotated frames,
// flips, the grey state, and a missing frame.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "UITestSupport.h"
#include "renderer/GLProgramCache.h"
#include "renderer/GLProgramState.h"
#include "renderer/TextureCache.h"
#include "scene/Sprite.h"
#include "scene/SpriteFrame.h"
#include "ui/Scale9Sprite.h"

namespace ge2d::test {
namespace {

using ui::Scale9Sprite;

// An all-zero `capInsets` is the default and asks for the thirds cut. The second argument is zero
// too, leaving the sprite's own area to be used, so a 90 x 60 texture gives a sprite of 90 x 60.
Scale9Sprite* sliced(Texture2D* texture, const Rect& capInsets = Rect::ZERO) {
    Scale9Sprite* sprite = Scale9Sprite::create();
    sprite->initWithSprite(Sprite::createWithTexture(texture), Rect::ZERO, capInsets);
    return sprite;
}

// Places the pieces as a visit does.
void place(Scale9Sprite* sprite) {
    // Sizes and insets can be set at any time, but the tests read piece positions and scales only
    // after this call or a rendered frame. The dirty transform flag makes the visit treat the
    // sprite as changed, and the identity parent lets it run without being in a scene.
    sprite->visit(Director::getInstance()->getRenderer(), Mat4::IDENTITY, Node::FLAGS_TRANSFORM_DIRTY);
}

using Scale9SpriteTest = UITest;

TEST_F(Scale9SpriteTest, ZeroInsetsCutThirdsWhoseEdgesAndCentreStretchWhileCornersKeepTheirSize) {
    Scale9Sprite* sprite = sliced(makeTexture(90, 60, [](int, int) { return Color4B(255, 255, 255, 255); }));
    ASSERT_EQ(sprite->getPieces().size(), 9u);
    // 90 / 3 = 30 and 60 / 3 = 20.
    for (Node* piece : sprite->getPieces())
        EXPECT_EQ(static_cast<Sprite*>(piece)->getTextureRect().size, Size(30, 20));
    EXPECT_EQ(sprite->getContentSize(), Size(90, 60));

    // Corners keep 30 on each side, so the centre must fill 150 - 30 - 30 = 90, three times its
    // 30. The height is unchanged, so the vertical scale stays 20 / 20 = 1.
    sprite->setPreferredSize(Size(150, 60));
    place(sprite);
    // The qualified call skips overrides and reads the scale held by the node itself.
    EXPECT_FLOAT_EQ(sprite->getCenterPiece()->Node::getScaleX(), 3.0f);
    EXPECT_FLOAT_EQ(sprite->getCenterPiece()->Node::getScaleY(), 1.0f);
    EXPECT_FLOAT_EQ(sprite->getTopPiece()->Node::getScaleX(), 3.0f);
    EXPECT_FLOAT_EQ(sprite->getTopLeftPiece()->Node::getScaleX(), 1.0f);
    // The centre is placed by its middle: 30 + 90 / 2 = 75 across, 20 + 20 / 2 = 30 up. The two
    // corners below are placed by the point where they meet the centre cell: (30, 20 + 20) for the
    // top left, (30 + 90, 20) for the bottom right.
    EXPECT_EQ(sprite->getCenterPiece()->getPosition(), Vec2(75, 30));
    EXPECT_EQ(sprite->getTopLeftPiece()->getPosition(), Vec2(30, 40));
    EXPECT_EQ(sprite->getBottomRightPiece()->getPosition(), Vec2(120, 20));

    // Narrower than the two corners: the edges overlap, no clamping.
    sprite->setPreferredSize(Size(40, 60));
    place(sprite);
    // 40 - 30 - 30 leaves -20 for a centre 30 wide, so its scale turns negative.
    EXPECT_NEAR(sprite->getCenterPiece()->Node::getScaleX(), -20.0f / 30.0f, 1e-6f);

    // A flip shows in the node's scale only.
    sprite->setScale(2.0f);
    sprite->setFlippedX(true);
    // The flip is stored as a negative sign on the node's scale, while the sprite's own getter
    // still answers with the value that was set.
    EXPECT_FLOAT_EQ(sprite->Node::getScaleX(), -2.0f);
    EXPECT_FLOAT_EQ(sprite->getScaleX(), 2.0f);
}

TEST_F(Scale9SpriteTest, UnequalInsetsDrawEachCellInItsPlaceAndOpacityReachesEveryPiece) {
    // 90 x 60, every cell its own colour: columns 10 | 50 | 30 wide, rows (from the top)
    // 5 | 40 | 15 high. Red tells the column, green the row.
    auto band = [](int v, int first, int second) { return v < first ? 0 : v < second ? 1 : 2; };
    // Texture rows count from the top, so y below 5 is the top band. The nine colours differ from
    // each other, so a cell drawn in the wrong place cannot match.
    Texture2D* texture = makeTexture(90, 60, [&](int x, int y) {
        return Color4B(static_cast<uint8_t>(20 + 100 * band(x, 10, 60)),
                       static_cast<uint8_t>(20 + 100 * band(y, 5, 45)), 0, 255);
    });
    // Starts out cut into thirds, so the insets set below have existing pieces to replace.
    Scale9Sprite* sprite = sliced(texture);
    sprite->setOpacity(128);
    sprite->setCapInsets(Rect(10, 5, 50, 40));  // a rebuild: the new pieces keep the opacity
    sprite->setPreferredSize(Size(150, 100));
    sprite->setPosition(Vec2(128, 128));  // covers x 53..202, y 78..177
    scene->addChild(sprite);
    ASSERT_EQ(sprite->getPieces().size(), 9u);
    for (Node* piece : sprite->getPieces()) EXPECT_EQ(piece->getDisplayedOpacity(), 128);
    renderFrame();
    // Half of the centre's (120, 120, 0) over black; the blend may round either way.
    const Pixel faded = pixel(118, 133);
    EXPECT_NEAR(faded[0], 60, 1) << describe(faded);
    EXPECT_NEAR(faded[1], 60, 1) << describe(faded);

    // No rebuild happens here: the new opacity has to reach pieces that already exist.
    sprite->setOpacity(255);
    for (Node* piece : sprite->getPieces()) EXPECT_EQ(piece->getDisplayedOpacity(), 255);
    renderFrame();
    screenshot("nine_slice_unequal");
    // Drawn: columns 10 | 110 | 30 wide from x 53, rows 15 | 80 | 5 high from y 78.
    const int columnX[3] = {58, 118, 188}, rowY[3] = {175, 133, 85};  // top row first
    // Screen y grows upward while `row` counts from the top, hence the falling values in `rowY`.
    // The probe at 175 lies in the top strip 173..177, 133 in 93..172 and 85 in 78..92. Column 2
    // of row 1, for example, must read (220, 120, 0).
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            const Pixel expected{static_cast<uint8_t>(20 + 100 * column),
                                 static_cast<uint8_t>(20 + 100 * row), 0, 255};
            const Pixel drawn = pixel(columnX[column], rowY[row]);
            EXPECT_EQ(drawn, expected) << "column " << column << ", row " << row << ": " << describe(drawn);
        }
    }
    // One pixel outside 53..202 on either side must still show the clear colour.
    EXPECT_EQ(pixel(52, 133), (Pixel{0, 0, 0, 255})) << "left of the sprite";
    EXPECT_EQ(pixel(203, 133), (Pixel{0, 0, 0, 255})) << "right of the sprite";
}

TEST_F(Scale9SpriteTest, ACentreWithoutWidthScalesThatAxisByZeroInsteadOfDividingByIt) {
    Scale9Sprite* sprite = sliced(makeTexture(90, 60, [](int, int) { return Color4B(255, 255, 255, 255); }),
                                  Rect(30, 20, 0, 20));
    // The columns are 30 | 0 | 60, so 200 - 30 - 60 = 110 points are left for a centre of width 0.
    // Dividing by that width would give infinity and spread into the positions.
    sprite->setPreferredSize(Size(200, 60));
    place(sprite);
    EXPECT_EQ(sprite->getCenterPiece(), nullptr) << "no centre cell to draw";
    for (Node* piece : sprite->getPieces()) {
        EXPECT_TRUE(std::isfinite(piece->getPositionX()) && std::isfinite(piece->getPositionY()))
            << piece->getPositionX() << ", " << piece->getPositionY();
        EXPECT_TRUE(std::isfinite(piece->getScaleX()));
    }
}

// 92 x 62: a one-pixel border whose black runs mark the stretchable middle (columns
// 31..60, rows 21..40); inside, orange. Written to `path`; false when it cannot be.
bool writeNinePatchPanel(const std::string& path) {
    const int w = 92, h = 62;
    // Starting from zeroes makes the border transparent black; a marker pixel then needs only its
    // alpha raised to turn opaque black.
    std::vector<uint8_t> rgba(static_cast<size_t>(w) * h * 4, 0);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &rgba[(static_cast<size_t>(y) * w + x) * 4];
            const bool border = x == 0 || y == 0 || x == w - 1 || y == h - 1;
            const bool marker = (y == 0 && x >= 31 && x <= 60) || (x == 0 && y >= 21 && y <= 40);
            if (!border) p[0] = 230, p[1] = 120, p[2] = 30, p[3] = 255;
            if (marker) p[3] = 255;
        }
    }
    // The rows are already stored top first, unlike the bottom-up read in `screenshot`, which
    // passes true here.
    return writeRGBAToPNG(path, rgba.data(), w, h, false);
}

TEST_F(Scale9SpriteTest, ANinePatchImageIsCutByItsMarkersWhichAreNeverDrawn) {
    const std::string path = dir + "panel.9.png";
    ASSERT_TRUE(writeNinePatchPanel(path)) << "cannot write the fixture " << path;

    Scale9Sprite* sprite = Scale9Sprite::create();
    ASSERT_TRUE(sprite->initWithFileOnly(path));
    EXPECT_TRUE(sprite->isPatch9());
    EXPECT_EQ(sprite->getContentSize(), Size(90, 60));
    // The image inside the border starts at pixel 1, so a run from x 31 leaves 30 columns before
    // it, and 90 - 30 - 30 = 30 after it. Likewise the rows split 20 | 20 | 20.
    EXPECT_EQ(sprite->getTopLeftSize(), Size(30, 20));
    EXPECT_EQ(sprite->getBottomRightSize(), Size(30, 20));

    sprite->setPosition(Vec2(128, 128));  // covers x 83..172, y 98..157
    scene->addChild(sprite);
    // Blue differs from both the orange panel and the black markers, so a stray marker shows up as
    // black and a missing pixel as blue.
    renderFrame(Color4F(0, 0, 1, 1));
    screenshot("nine_patch");
    const Pixel orange{230, 120, 30, 255}, blue{0, 0, 255, 255};
    struct Probe {
        int x, y;
        Pixel expected;
        const char* what;
    };
    // If the border were drawn, the sprite would be 92 x 62 and cover x 82..173, y 97..158. The
    // two blue probes would then land on black marker pixels.
    const Probe probes[] = {
        {83, 98, orange, "bottom-left corner pixel"},
        {172, 157, orange, "top-right corner pixel"},
        {128, 157, orange, "top row, under the marker"},
        {83, 128, orange, "left column, beside the marker"},
        {128, 128, orange, "centre"},
        {82, 128, blue, "left of the sprite"},
        {128, 158, blue, "above the sprite"},
    };
    for (const Probe& p : probes)
        EXPECT_EQ(pixel(p.x, p.y), p.expected) << p.what << ": " << describe(pixel(p.x, p.y));
}

TEST_F(Scale9SpriteTest, ANewFrameIsWhatPlainModeShowsAndDecidesThePatchNineFlagAfresh) {
    const std::string path = dir + "panel.9.png";
    ASSERT_TRUE(writeNinePatchPanel(path)) << "cannot write the fixture " << path;
    Scale9Sprite* sprite = Scale9Sprite::create();
    ASSERT_TRUE(sprite->initWithFileOnly(path));
    ASSERT_TRUE(sprite->isPatch9());
    // Plain mode shows the single inner sprite, which the new frame must therefore replace as well
    // as the pieces.
    sprite->setScale9Enabled(false);

    // A plain 90 x 60 green frame on a 128 x 64 sheet whose rest is red.
    Texture2D* sheet = makeTexture(128, 64, [](int x, int y) {
        return x < 90 && y < 60 ? Color4B(0, 255, 0, 255) : Color4B(255, 0, 0, 255);
    });
    // The new frame has the same size as the old image, so the size check alone cannot tell them
    // apart; the texture rectangle and the pixels do.
    sprite->setSpriteFrame(
        SpriteFrame::createWithTexture(sheet, Rect(0, 0, 90, 60), false, Vec2::ZERO, Size(90, 60)));
    EXPECT_FALSE(sprite->isPatch9());
    EXPECT_EQ(sprite->getContentSize(), Size(90, 60));
    EXPECT_EQ(sprite->getSprite()->getTextureRect(), Rect(0, 0, 90, 60));

    sprite->setPosition(Vec2(128, 128));  // covers x 83..172, y 98..157
    scene->addChild(sprite);
    renderFrame(Color4F(0, 0, 1, 1));
    EXPECT_EQ(pixel(128, 128), (Pixel{0, 255, 0, 255})) << describe(pixel(128, 128));
    // Drawing the whole 128-wide sheet would cover x 64..191 and put red here.
    EXPECT_EQ(pixel(175, 128), (Pixel{0, 0, 255, 255})) << "past the frame: " << describe(pixel(175, 128));
}

TEST_F(Scale9SpriteTest, ATrimmedFrameLosesTheCellsOfItsTrimmedMarginAndShiftsItsCentre) {
    // A 90 x 60 image whose left 40 columns were transparent and trimmed away: 50 x 60 kept,
    // its centre 20 to the right of the untrimmed centre.
    Texture2D* texture = makeTexture(50, 60, [](int, int) { return Color4B(255, 255, 255, 255); });
    SpriteFrame* frame =
        SpriteFrame::createWithTexture(texture, Rect(0, 0, 50, 60), false, Vec2(20, 0), Size(90, 60));
    Scale9Sprite* sprite = Scale9Sprite::create();
    ASSERT_TRUE(sprite->initWithSpriteFrameOnly(frame));
    EXPECT_EQ(sprite->getContentSize(), Size(90, 60));
    // The cut is made on the untrimmed 90 columns: 0..29, 30..59, 60..89. The first lies wholly
    // inside the 40 trimmed ones, which removes three of the nine cells.
    EXPECT_EQ(sprite->getPieces().size(), 6u) << "the left column lies in the trimmed margin";
    EXPECT_EQ(sprite->getTopLeftPiece(), nullptr);
    ASSERT_NE(sprite->getCenterPiece(), nullptr);
    // Of the centre's columns 30..59 only 40..59 survive, and 40 is column 0 of the texture.
    EXPECT_EQ(sprite->getCenterPiece()->getTextureRect(), Rect(0, 20, 20, 20));
    // The surviving part is centred on 50, the full cell on 45.
    EXPECT_EQ(sprite->getCenterOffset(), Vec2(5, 0));

    sprite->setPreferredSize(Size(150, 60));
    place(sprite);
    // The offset stretches with the cell: scale 90 / 30 = 3 turns 5 into 15, giving 90. The piece
    // is then 60 wide, covers 60..120 and meets the right column without a gap.
    EXPECT_FLOAT_EQ(sprite->getCenterPiece()->getPositionX(), 30 + 45 + 5 * 3);
    EXPECT_FLOAT_EQ(sprite->getTopPiece()->getPositionX(), 30 + 45 + 5 * 3);
}

TEST_F(Scale9SpriteTest, ARotatedFrameKeepsUnrotatedCellSizes) {
    // The 90 x 60 image stored turned a quarter on a 60 x 90 texture.
    Texture2D* texture = makeTexture(60, 90, [](int, int) { return Color4B(255, 255, 255, 255); });
    SpriteFrame* frame =
        SpriteFrame::createWithTexture(texture, Rect(0, 0, 90, 60), true, Vec2::ZERO, Size(90, 60));
    Scale9Sprite* sprite = Scale9Sprite::create();
    ASSERT_TRUE(sprite->initWithSpriteFrameOnly(frame));
    ASSERT_EQ(sprite->getPieces().size(), 9u);
    for (Node* piece : sprite->getPieces()) {
        auto* s = static_cast<Sprite*>(piece);
        EXPECT_EQ(s->getTextureRect().size, Size(30, 20));
        EXPECT_TRUE(s->isTextureRectRotated());
    }
    // In the turned image, x runs along the texture's y, and y from the top runs backward along
    // the texture's x. The top-left cell starts at (60 - 0 - 20, 0) = (40, 0), the centre at (60 -
    // 20 - 20, 30) = (20, 30).
    EXPECT_EQ(sprite->getTopLeftPiece()->getTextureRect().origin, Vec2(40, 0));
    EXPECT_EQ(sprite->getCenterPiece()->getTextureRect().origin, Vec2(20, 30));
}

TEST_F(Scale9SpriteTest, TheGreyStateDrawsEveryPieceWithTheGreyProgramAndSurvivesARebuild) {
    Scale9Sprite* sprite = sliced(makeTexture(90, 60, [](int, int) { return Color4B(255, 0, 0, 255); }));
    GLProgram* grey = GLProgramCache::getInstance()->getGLProgram(programkeys::UI_GRAY_SCALE);
    GLProgram* normal =
        GLProgramCache::getInstance()->getGLProgram(programkeys::POSITION_TEXTURE_COLOR_NO_MVP);
    // With a null program the comparisons below could pass on null alone.
    ASSERT_NE(grey, nullptr);
    // The state is set before the insets, so the pieces checked next are ones created while grey
    // was already active.
    sprite->setState(Scale9Sprite::State::GRAY);
    sprite->setCapInsets(Rect(10, 10, 70, 40));
    for (Node* piece : sprite->getPieces()) EXPECT_EQ(piece->getGLProgram(), grey);
    EXPECT_EQ(sprite->getSprite()->getGLProgram(), grey);

    // Drawn: red becomes its grey (0.2126 of full).
    sprite->setPosition(Vec2(128, 128));
    scene->addChild(sprite);
    renderFrame();
    const Pixel drawn = pixel(128, 128);
    // 0.2126 x 255 = 54.2, allowing one step of rounding.
    EXPECT_NEAR(drawn[0], 54, 1) << describe(drawn);
    EXPECT_EQ(drawn[0], drawn[1]);
    EXPECT_EQ(drawn[1], drawn[2]);

    // Leaving grey must switch the existing pieces back without another rebuild.
    sprite->setState(Scale9Sprite::State::NORMAL);
    for (Node* piece : sprite->getPieces()) EXPECT_EQ(piece->getGLProgram(), normal);
}

TEST_F(Scale9SpriteTest, AMissingFrameNameGivesNullAndALogLine) {
    // Created before the call so that the line it logs is caught.
    LogCapture log;
    EXPECT_EQ(Scale9Sprite::createWithSpriteFrameName("no_such_frame.png"), nullptr);
    EXPECT_TRUE(LogCapture::has("Could not allocate Scale9Sprite()"));
}

}  // namespace
}  // namespace ge2d::test
