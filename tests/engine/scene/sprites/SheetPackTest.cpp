// The sheet packer tool: a folder of PNGs becomes a sheet the frame cache reads, trimmed or
// not, turned only when asked; sprites made from it show the right pixels in the right
// place; bad input writes nothing.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "SpriteTestSupport.h"
#include "support/ForeignEntries.h"
#include "support/TestEnv.h"
#include "scene/Sprite.h"
#include "scene/SpriteFrame.h"
#include "scene/SpriteFrameCache.h"

namespace ge2d::test {

namespace {

const Color4B kRed(255, 0, 0, 255);
const Color4B kBlue(0, 0, 255, 255);
const Color4B kGreen(0, 255, 0, 255);
const Color4B kClear(0, 0, 0, 0);
using Pixel = std::array<uint8_t, 4>;
const Pixel kRedPx{255, 0, 0, 255}, kBluePx{0, 0, 255, 255}, kNone{0, 0, 0, 0};

}  // namespace

class SheetPackTest : public SpriteGLTest {
protected:
    void SetUp() override {
        SpriteGLTest::SetUp();
        in = dir + "in/";
        // 20 x 30 with a red 10 x 12 block at (4, 6) from the top left; the rest transparent.
        ASSERT_TRUE(writePng(in + "red.png", 20, 30, [](int x, int y) {
            return x >= 4 && x < 14 && y >= 6 && y < 18 ? kRed : kClear;
        }));
        ASSERT_TRUE(writePng(in + "blue.png", 8, 8, solid(kBlue)));
        // Taller than wide: red top half, blue bottom half.
        ASSERT_TRUE(writePng(in + "sub/arrow.png", 4, 8, [](int, int y) { return y < 4 ? kRed : kBlue; }));
    }

    SpriteFrame* pack(const std::vector<std::string>& options, const std::string& frame) {
        std::vector<std::string> args = options;
        args.push_back(in);
        args.push_back(dir + "sheet");
        EXPECT_EQ(runBuildTool("sheetpack", args), 0);
        SpriteFrameCache::getInstance()->addSpriteFramesWithFile("sheet.plist");
        return SpriteFrameCache::getInstance()->getSpriteFrameByName(frame);
    }

    std::string in;
};

TEST_F(SheetPackTest, TrimmedFramesKeepTheirPlace) {
    SpriteFrame* red = pack({}, "red.png");
    ASSERT_NE(red, nullptr);
    EXPECT_EQ(red->getRectInPixels().size, Size(10, 12));
    EXPECT_EQ(red->getOriginalSizeInPixels(), Size(20, 30));
    EXPECT_EQ(red->getOffsetInPixels(), Vec2(-1, 3));
    for (const char* name : {"red.png", "blue.png", "sub/arrow.png"}) {
        SpriteFrame* f = SpriteFrameCache::getInstance()->getSpriteFrameByName(name);
        ASSERT_NE(f, nullptr) << name;
        EXPECT_FALSE(f->isRotated()) << name << ": never turned unless asked";
    }

    // Drawn at (50, 50), the untrimmed image spans 40..60 x 35..65 and its red block
    // 44..54 x 47..59 (y up).
    Sprite* sprite = Sprite::createWithSpriteFrame(red);
    sprite->setPosition(Vec2(50, 50));
    renderFrame(sprite);
    EXPECT_EQ(readPixel(44, 47), kRedPx);
    EXPECT_EQ(readPixel(53, 58), kRedPx);
    EXPECT_EQ(readPixel(43, 50), kNone);
    EXPECT_EQ(readPixel(50, 60), kNone);
}

TEST_F(SheetPackTest, UntrimmedFramesAreWhole) {
    SpriteFrame* red = pack({"--no-trim"}, "red.png");
    ASSERT_NE(red, nullptr);
    EXPECT_EQ(red->getRectInPixels().size, Size(20, 30));
    EXPECT_EQ(red->getOffsetInPixels(), Vec2(0, 0));
}

TEST_F(SheetPackTest, TurnedFramesDrawUpright) {
    SpriteFrame* arrow = pack({"--rotate"}, "sub/arrow.png");
    ASSERT_NE(arrow, nullptr);
    EXPECT_TRUE(arrow->isRotated());
    EXPECT_FALSE(SpriteFrameCache::getInstance()->getSpriteFrameByName("blue.png")->isRotated());
    EXPECT_EQ(arrow->getRectInPixels().size, Size(4, 8));

    // Scaled by 4: 16 x 32 around (100, 100); red on top.
    Sprite* sprite = Sprite::createWithSpriteFrame(arrow);
    sprite->setScale(4);
    sprite->setPosition(Vec2(100, 100));
    renderFrame(sprite);
    EXPECT_EQ(readPixel(94, 112), kRedPx);
    EXPECT_EQ(readPixel(105, 90), kBluePx);
    EXPECT_EQ(readPixel(91, 100), kNone);
}

TEST_F(SheetPackTest, BadInputWritesNothing) {
    namespace fs = std::filesystem;
    struct Case {
        const char* what;
        std::function<void(const std::string&)> prepare;
        std::vector<std::string> args;
        int status;
    } cases[] = {
        {"missing folder", [](const std::string&) {}, {}, 1},
        {"no images", [](const std::string& d) { fs::create_directories(d); }, {}, 1},
        {"corrupt image", [](const std::string& d) { writeText(d + "x.png", "not a png at all"); }, {}, 1},
        {"too small a sheet",
         [](const std::string& d) { writePng(d + "big.png", 40, 40, solid(kRed)); },
         {"--max-size", "32"},
         1},
        {"unknown option",
         [](const std::string& d) { writePng(d + "ok.png", 4, 4, solid(kRed)); },
         {"--spin"},
         2},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string folder = dir + "case" + std::to_string(n++) + "/";
        c.prepare(folder);
        std::vector<std::string> args = c.args;
        args.push_back(folder);
        args.push_back(dir + "out");
        EXPECT_EQ(runBuildTool("sheetpack", args), c.status) << c.what;
        EXPECT_FALSE(fs::exists(dir + "out.png")) << c.what;
        EXPECT_FALSE(fs::exists(dir + "out.plist")) << c.what;
    }
}

// The packer's two files go through the file layer: anything but a regular file at either
// name (a pipe, a device, a link to /dev/null or to a file of the user's) is refused before
// either is written, and left as it was, as is an older sheet's texture beside a plist that is
// refused; a link at the fixed temporary name of before (".temp"), written through then, is
// neither followed nor removed.
TEST_F(SheetPackTest, WritesNothingButRegularFilesOfItsOwn) {
    for (Foreign kind : foreignKinds()) {
        const ForeignEntry entry(kind, dir + "out.png");
        SCOPED_TRACE(std::string(entry.what()) + " at out.png");
        EXPECT_EQ(runBuildTool("sheetpack", {in, dir + "out"}), 1);
        EXPECT_EQ(entry.changed(), "");
        EXPECT_EQ(entryAt(dir + "out.plist").st_nlink, 0u) << "the plist was written";
    }
    writeText(dir + "out.png", "an older sheet's texture");
    for (Foreign kind : foreignKinds()) {
        const ForeignEntry entry(kind, dir + "out.plist");
        SCOPED_TRACE(std::string(entry.what()) + " at out.plist");
        EXPECT_EQ(runBuildTool("sheetpack", {in, dir + "out"}), 1);
        EXPECT_EQ(entry.changed(), "");
        EXPECT_EQ(readText(dir + "out.png"), "an older sheet's texture");
    }
    const ForeignEntry old(Foreign::LinkToPlayersFile, dir + "out.plist.temp");
    EXPECT_EQ(runBuildTool("sheetpack", {in, dir + "out"}), 0);
    EXPECT_EQ(old.changed(), "");
    EXPECT_TRUE(S_ISREG(entryAt(dir + "out.plist").st_mode));
    EXPECT_NE(readText(dir + "out.plist").find("red.png"), std::string::npos);
}

}  // namespace ge2d::test
