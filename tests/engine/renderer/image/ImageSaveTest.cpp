// Image::saveToFile: the file kind by name, the pixels ImageMagick reads back, and a real
// result when the write fails; nothing but a regular file at the name is written or replaced.

#include <gtest/gtest.h>

#include <filesystem>

#include "ImageTestSupport.h"
#include "support/ForeignEntries.h"
#include "support/TestEnv.h"
#include "renderer/image/Image.h"
#include "renderer/image/ImageWriter.h"
#include "core/files/FileWrite.h"

namespace ge2d::test {
namespace {

struct ImageHolder {
    Image* image = new Image();
    ~ImageHolder() { image->release(); }
    Image* operator->() const { return image; }
};

// The temporaries the file layer's writes left in a folder.
int temporariesIn(const std::string& dir) {
    int found = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        found += files::isTemporaryName(entry.path().filename().c_str());
    return found;
}

TEST(ImageSave, ChoosesPngOrJpegByTheName) {
    std::string dir = scratchDir();
    Bytes pixels = patternRGBA(6, 4, false);
    ImageHolder image;
    ASSERT_TRUE(image->initWithRawData(pixels.data(), 0, 6, 4, 8, false));
    struct Case {
        const char* name;
        Image::Format kind;
    };
    const Case cases[] = {
        {"shot.png", Image::Format::PNG},     {"SHOT.PNG", Image::Format::PNG},
        {"shot.png.bak", Image::Format::PNG}, {"shot.jpeg", Image::Format::JPG},
        {"shot", Image::Format::JPG},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = dir + c.name;
        ASSERT_TRUE(image->saveToFile(path, true));
        Bytes written = readFileBytes(path);
        EXPECT_EQ(Image::detectFormat(written.data(), static_cast<ssize_t>(written.size())), c.kind);
        Bytes back = decodeWithImageMagick(path);
        ASSERT_EQ(back.size(), pixels.size());
        for (size_t i = 0; i < back.size(); ++i)
            // JPEG at full quality still rounds through YCbCr and quantised 8x8 DCT blocks.
            ASSERT_NEAR(back[i], pixels[i], c.kind == Image::Format::PNG ? 0 : 6) << "byte " << i;
    }
    EXPECT_EQ(temporariesIn(dir), 0) << "no temporary file is left behind";
}

TEST(ImageSave, PngKeepsStraightAlphaUnlessRGBOnly) {
    std::string dir = scratchDir();
    // Premultiplied pixels: (100, 50, 0) at alpha 128 is (200, 100, 0) straight.
    Bytes pixels = {100, 50, 0, 128, 10, 20, 30, 255};
    ImageHolder image;
    ASSERT_TRUE(image->initWithRawData(pixels.data(), 0, 2, 1, 8, true));

    ASSERT_TRUE(image->saveToFile(dir + "alpha.png", false));
    EXPECT_EQ(decodeWithImageMagick(dir + "alpha.png"), (Bytes{199, 100, 0, 128, 10, 20, 30, 255}));

    ASSERT_TRUE(image->saveToFile(dir + "rgb.png", true));
    EXPECT_EQ(decodeWithImageMagick(dir + "rgb.png"), (Bytes{100, 50, 0, 255, 10, 20, 30, 255}));
}

// Raw frames (bottom row first, as GL reads them) and top-down pixels go out as PNG, top row
// first, whatever the file's name.
TEST(ImageSave, RawPixelsAsPngInEitherRowOrder) {
    std::string dir = scratchDir();
    const Bytes bottomRow = {255, 0, 0, 255}, topRow = {0, 0, 255, 128};
    Bytes bottomUp = bottomRow, topDown = topRow;
    bottomUp.insert(bottomUp.end(), topRow.begin(), topRow.end());
    topDown.insert(topDown.end(), bottomRow.begin(), bottomRow.end());
    ASSERT_TRUE(writeRGBAToPNG(dir + "frame.shot", bottomUp.data(), 1, 2, true));
    ASSERT_TRUE(writeRGBAToPNG(dir + "sheet.png", topDown.data(), 1, 2, false));
    for (const char* name : {"frame.shot", "sheet.png"}) {
        Bytes written = readFileBytes(dir + name);
        EXPECT_EQ(Image::detectFormat(written.data(), static_cast<ssize_t>(written.size())),
                  Image::Format::PNG)
            << name;
        EXPECT_EQ(decodeWithImageMagick(dir + name), topDown) << name;
    }
    LogCapture log;
    EXPECT_FALSE(writeRGBAToPNG(dir + "none.png", nullptr, 1, 1, false));
    EXPECT_FALSE(writeRGBAToPNG(dir + "no-such-folder/x.png", topDown.data(), 1, 2, false));
    EXPECT_EQ(log.countStartingWith("IMAGE: cannot write"), 2);
}

TEST(ImageSave, ReportsFailures) {
    std::string dir = scratchDir();
    Bytes pixels = patternRGBA(2, 2, true);
    ImageHolder image;
    ASSERT_TRUE(image->initWithRawData(pixels.data(), 0, 2, 2, 8, false));
    LogCapture log;
    EXPECT_FALSE(image->saveToFile(dir + "no-such-folder/shot.png", false));
    EXPECT_EQ(log.countStartingWith("IMAGE: cannot write"), 1);

    ImageHolder empty;
    EXPECT_FALSE(empty->saveToFile(dir + "empty.png", false));
    EXPECT_FALSE(std::filesystem::exists(dir + "empty.png"));
}

// A screenshot at /dev/null, run as root, made the machine's /dev/null a regular file: both
// writers refuse a named pipe, a device and a link (whatever it points at) at the name, and
// write nothing through it. A link left at the fixed temporary name of before (".tmp") was
// written through: it is now neither followed nor removed. No temporary is left either way.
TEST(ImageSave, NothingButARegularFileAtTheNameIsWrittenOrReplaced) {
    const std::string dir = scratchDir();
    const Bytes pixels = patternRGBA(2, 2, false);
    ImageHolder image;
    ASSERT_TRUE(image->initWithRawData(pixels.data(), 0, 2, 2, 8, false));
    for (Foreign kind : foreignKinds()) {
        const ForeignEntry entry(kind, dir + "shot.png");
        SCOPED_TRACE(entry.what());
        LogCapture log;
        std::string why;
        EXPECT_FALSE(writeRGBAToPNG(entry.path(), pixels.data(), 2, 2, false, &why));
        EXPECT_EQ(why, entry.refused());
        EXPECT_FALSE(image->saveToFile(entry.path(), false));
        EXPECT_EQ(log.count("IMAGE: cannot write \"" + entry.path() + "\" (" + entry.refused() + ")"), 2u);
        EXPECT_EQ(entry.changed(), "");
        EXPECT_EQ(temporariesIn(dir), 0) << "a temporary is left";
    }

    const ForeignEntry old(Foreign::LinkToPlayersFile, dir + "shot.png.tmp");
    ASSERT_TRUE(writeRGBAToPNG(dir + "shot.png", pixels.data(), 2, 2, false));
    // A regular file at the name is replaced: the one just written.
    ASSERT_TRUE(image->saveToFile(dir + "shot.png", false));
    EXPECT_EQ(old.changed(), "");
    EXPECT_TRUE(S_ISREG(entryAt(dir + "shot.png").st_mode));
    EXPECT_EQ(decodeWithImageMagick(dir + "shot.png"), pixels);
    EXPECT_EQ(temporariesIn(dir), 0) << "a temporary is left";
}

}  // namespace
}  // namespace ge2d::test
