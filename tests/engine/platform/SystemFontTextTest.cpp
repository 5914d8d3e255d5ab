// System-font text: Device::getTextureDataForText on FreeType over the game's own fonts, as
// the text layer's shared faces.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/files/FileUtils.h"
#include "core/services/FontDefinition.h"
#include "platform/Device.h"
#include "platform/FreeTypeTextRenderer.h"
#include "support/FaceProbes.h"
#include "support/LogCapture.h"
#include "support/TestEnv.h"
#include "text/FontFreeType.h"

namespace ge2d::test {

namespace {

struct Bitmap {
    ByteBuffer bytes;
    int width = -7, height = -7;
    bool premultiplied = false;
    const unsigned char* at(int x, int y) const {
        return bytes.getBytes() + (static_cast<size_t>(y) * width + x) * 4;
    }
    // First and last rows and columns holding ink; -1 without ink.
    int firstInkRow() const {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (at(x, y)[3] > 0) return y;
        return -1;
    }
    int lastInkColumn() const {
        for (int x = width - 1; x >= 0; --x)
            for (int y = 0; y < height; ++y)
                if (at(x, y)[3] > 0) return x;
        return -1;
    }
};

class SystemFontText : public ::testing::Test {
protected:
    void SetUp() override {
        // The pack's fonts from the stage; the fallback lies loose beside the pack.
        for (const std::string& font :
             {stage + "arlrdbd.ttf", stage + "tecuyuanti.ttf", loose + "system_cjk.ttc"})
            ASSERT_TRUE(std::filesystem::exists(font))
                << "missing " << font << ": build the 'assets' target first";
        saved = FileUtils::getInstance()->getSearchPaths();
        FileUtils::getInstance()->addSearchPath(stage);
        FileUtils::getInstance()->addSearchPath(loose);
    }
    void TearDown() override { FileUtils::getInstance()->setSearchPaths(saved); }

    // Two bitmaps of the same size with the same bytes.
    static bool same(const Bitmap& a, const Bitmap& b) {
        return a.bytes.getSize() == b.bytes.getSize() &&
               std::memcmp(a.bytes.getBytes(), b.bytes.getBytes(), static_cast<size_t>(a.bytes.getSize())) ==
                   0;
    }
    // The faces as a new process has them, the fallback collection found only as `collection`
    // (a file of the test's own folder), the pack's fonts from the stage.
    void freshFacesWith(const std::string& collection) {
        FontFreeType::shutdownFreeType();
        const std::string folder = collection.substr(0, collection.rfind('/') + 1);
        FileUtils::getInstance()->setSearchPaths({folder, stage});
    }
    static Bitmap render(const char* text, const FontDefinition& def, unsigned char align = 0x11) {
        Bitmap b;
        b.bytes = Device::getTextureDataForText(text, def, align, b.width, b.height, b.premultiplied);
        return b;
    }
    static FontDefinition font(int size, const char* name = "arlrdbd") {
        FontDefinition def;
        def._fontName = name;
        def._fontSize = size;
        def._fontFillColor = Color3B(255, 200, 0);
        def._fontAlpha = 200;
        return def;
    }
    const std::string stage = std::string(GE_BINARY_DIR) + "/res-stage/";
    const std::string loose = std::string(GE_BINARY_DIR) + "/bin/res/";
    std::vector<std::string> saved;
};

}  // namespace

TEST_F(SystemFontText, SizeIsTheTextsRaisedToTheDimensionsPlusTheStroke) {
    const Bitmap plain = render("Kolva 42", font(24));
    ASSERT_FALSE(plain.bytes.isNull());
    EXPECT_TRUE(plain.premultiplied);
    EXPECT_GT(plain.width, 60);
    EXPECT_GT(plain.height, 24);
    EXPECT_EQ(plain.bytes.getSize(), static_cast<int64_t>(plain.width) * plain.height * 4);
    int ink = 0;
    for (int y = 0; y < plain.height; ++y)
        for (int x = 0; x < plain.width; ++x) {
            const unsigned char* p = plain.at(x, y);
            ASSERT_LE(p[0], p[3]) << "premultiplied: no channel above alpha";
            ASSERT_LE(p[1], p[3]);
            ASSERT_LE(p[2], p[3]);
            ink += p[3] > 0;
        }
    EXPECT_GT(ink, 50);

    FontDefinition stroked = font(24);
    stroked._stroke._strokeEnabled = true;
    stroked._stroke._strokeSize = 1.5f;
    const Bitmap s = render("Kolva 42", stroked);
    EXPECT_EQ(s.width, plain.width + 4);
    EXPECT_EQ(s.height, plain.height + 4);

    FontDefinition narrow = font(24);
    narrow._dimensions = Size(10, 0);  // smaller than one word: the word's width
    const Bitmap n = render("Kolva", narrow);
    EXPECT_EQ(n.width, render("Kolva", font(24)).width);

    FontDefinition wide = font(24);
    wide._dimensions = Size(300, 0);
    EXPECT_EQ(render("Kolva", wide).width, 300);
}

TEST_F(SystemFontText, VerticalAlignmentPlacesTheTextInTheWantedHeight) {
    // A size whose text is 40 pixels high, as in the usual example.
    int size = 0;
    Bitmap top;
    for (int s = 30; s <= 40 && size == 0; ++s) {
        top = render("Hg", font(s));
        if (top.height == 40) size = s;
    }
    ASSERT_NE(size, 0) << "no size gives a 40-pixel text";
    struct Case {
        unsigned char align;
        int start;
    } cases[] = {{0x11, 0}, {0x31, 30}, {0x21, 60}};
    const int inkTop = top.firstInkRow();
    for (const Case& c : cases) {
        FontDefinition def = font(size);
        def._dimensions = Size(0, 100);
        const Bitmap b = render("Hg", def, c.align);
        EXPECT_EQ(b.height, 100);
        EXPECT_EQ(b.firstInkRow(), inkTop + c.start) << std::hex << static_cast<int>(c.align);
    }
}

TEST_F(SystemFontText, WrapsAlignsAndFallsBackForMissingGlyphs) {
    const Bitmap oneLine = render("alpha beta", font(20));
    FontDefinition narrow = font(20);
    narrow._dimensions = Size(static_cast<float>(oneLine.width - 10), 0);
    const Bitmap wrapped = render("alpha beta", narrow, 0x12);
    EXPECT_EQ(wrapped.height, 2 * oneLine.height) << "wrapped at the space";
    EXPECT_EQ(wrapped.width, oneLine.width - 10);
    EXPECT_GE(wrapped.lastInkColumn(), wrapped.width - 3) << "right-aligned lines end at the right edge";

    const Bitmap cjk = render("中文中文", [] {
        FontDefinition d = font(20);
        d._dimensions = Size(45, 0);
        return d;
    }());
    ASSERT_FALSE(cjk.bytes.isNull());
    EXPECT_GT(cjk.height, render("中", font(20)).height) << "wraps between CJK characters";
    EXPECT_GE(cjk.firstInkRow(), 0) << "Chinese comes from the fallback face";
    // The game's Chinese face holds only the characters the game draws; what a player types
    // beyond them comes from the whole collection: two such characters are two glyphs, not
    // the same empty box twice.
    const Bitmap dragon = render("\u9f98", font(20, "tecuyuanti"));
    const Bitmap thunder = render("\u9750", font(20, "tecuyuanti"));
    ASSERT_FALSE(dragon.bytes.isNull());
    ASSERT_EQ(dragon.bytes.getSize(), thunder.bytes.getSize());
    EXPECT_NE(std::memcmp(dragon.bytes.getBytes(), thunder.bytes.getBytes(),
                          static_cast<size_t>(dragon.bytes.getSize())),
              0)
        << "characters outside the tables draw from the fallback";

    // An unknown name lands on the default face: the same pixels as asking for it.
    const Bitmap helvetica = render("Same", font(20, "fonts/Helvetica.ttf"));
    const Bitmap own = render("Same", font(20, "arlrdbd"));
    ASSERT_EQ(helvetica.bytes.getSize(), own.bytes.getSize());
    EXPECT_EQ(std::memcmp(helvetica.bytes.getBytes(), own.bytes.getBytes(),
                          static_cast<size_t>(own.bytes.getSize())),
              0);
}

TEST_F(SystemFontText, FailuresLeaveTheOutputsUntouched) {
    FontDefinition huge = font(20);
    huge._dimensions = Size(70000, 70000);  // far past any texture, and past an int of bytes
    FontDefinition sizeless = font(0);
    struct Case {
        const char* what;
        const char* text;
        FontDefinition def;
    } cases[] = {
        {"null text", nullptr, font(20)}, {"huge dimensions", "x", huge}, {"no size", "x", sizeless}};
    for (const Case& c : cases) {
        const Bitmap b = render(c.text, c.def);
        EXPECT_TRUE(b.bytes.isNull()) << c.what;
        EXPECT_EQ(b.width, -7) << c.what;
        EXPECT_EQ(b.height, -7) << c.what;
        EXPECT_FALSE(b.premultiplied) << c.what;
    }
    int w = -7, h = -7;
    bool p = false;
    EXPECT_TRUE(renderTextBitmap("x", font(20), 0x11, TextFaces{}, 4096, w, h, p).isNull());
    EXPECT_EQ(w, -7);
}

// The fallback collection is opened at the first character the text's face lacks, never for
// a text its face draws whole; a collection that cannot be opened is told once, whatever the
// sizes asked later, and its characters draw the face's missing-glyph box.
TEST_F(SystemFontText, TheFallbackIsOpenedAtTheFirstMissingCharacterAndABrokenOneToldOnce) {
    const std::string collection = test::scratchDir() + Device::kFallbackFontFile;
    std::ofstream(collection) << "not a font at all";
    freshFacesWith(collection);
    LogCapture log;
    EXPECT_FALSE(render("Kolva 42\ttabbed\nlines", font(20)).bytes.isNull());
    EXPECT_EQ(log.count("FONT:"), 0u) << "nothing opened for text the face has";
    const Bitmap dragon = render("\u9f98", font(20));
    EXPECT_FALSE(dragon.bytes.isNull()) << "drawn as the missing glyph";
    EXPECT_TRUE(same(dragon, render("\u9750", font(20)))) << "two characters, the same box";
    for (int size : {14, 28}) render("\u9f98", font(size));
    EXPECT_EQ(log.count("FONT:"), 1u);
    EXPECT_EQ(log.count("is not a face FreeType can open"), 1u);
    FontFreeType::shutdownFreeType();
}

// The system font draws from the text layer's shared faces: its first Chinese message reads
// the collection once, whole, and once the faces are open no message, Latin or Chinese, new
// or drawn again, makes a read call on either face file, whichever thread would; the face it
// opened stays for the process, the one fonts draw from, with one size of the system font's
// on it whatever sizes its texts have.
TEST_F(SystemFontText, TheFirstChineseMessageReadsTheSharedCollectionOnceAndThenNothing) {
    // Both faces from files of the test's own, whose reads no other process makes.
    const std::string folder = test::scratchDir();
    const std::string collection = folder + Device::kFallbackFontFile;
    const std::string latin = folder + "arlrdbd.ttf";
    std::filesystem::copy_file(loose + Device::kFallbackFontFile, collection);
    std::filesystem::copy_file(stage + "arlrdbd.ttf", latin);
    std::ofstream(folder + "other.txt") << "not a face";
    const auto fileSize = static_cast<long long>(std::filesystem::file_size(collection));
    ASSERT_TRUE(readsOfAFileAreCounted(collection, fileSize));
    freshFacesWith(collection);
    LogCapture log;
    const auto latinSize = static_cast<size_t>(std::filesystem::file_size(latin));
    ASSERT_FALSE(render("Kolva", font(20)).bytes.isNull());
    ASSERT_EQ(FontFreeType::faceFileBytesHeld(), latinSize) << "the Latin face is the test's copy";
    const long long read = bytesReadByTheProcess();
    const Bitmap first = render("\u9f98", font(20));
    ASSERT_FALSE(first.bytes.isNull());
    EXPECT_GE(bytesReadByTheProcess() - read, fileSize) << "the collection read whole";
    EXPECT_EQ(FontFreeType::faceFileBytesHeld(), latinSize + static_cast<size_t>(fileSize));

    FileReads reads({collection, latin});
    ASSERT_TRUE(readCallsAreSeen(reads, collection, folder + "other.txt"));
    const char* const messages[] = {
        "Wave 12 cleared: 340 coins, 3 stars",  // Latin
        "\u7b2c\u5341\u4e8c\u6ce2\u5df2\u6e05\u9664\uff0c\u83b7\u5f97\u4e09\u767e\u56db\u5341\u679a\u91d1"
        "\u5e01",                                                        // 17 Chinese
        "\u6625\u7720\u4e0d\u89c9\u6653\u5904\u5904\u95fb\u557c\u9e1f",  // 10 Chinese
        "Kolva \u9f98\u9750",                                            // both
    };
    for (const char* message : messages) {
        SCOPED_TRACE(message);
        const Bitmap drawn = render(message, font(20));
        EXPECT_GE(drawn.firstInkRow(), 0);
        EXPECT_EQ(reads.sinceLastLook(), 0) << "read calls on the face files drawing a new message";
        EXPECT_TRUE(same(drawn, render(message, font(20))));
        EXPECT_EQ(reads.sinceLastLook(), 0) << "read calls on the face files drawing a message again";
    }

    std::filesystem::remove(collection);
    SharedFaceSize fonts(Device::kFallbackFontFile);
    FT_Face shared = fonts.use(24 * 64);
    ASSERT_NE(shared, nullptr) << "the face the system font opened, its file since gone";
    EXPECT_STREQ(shared->family_name, "WenQuanYi Micro Hei");
    const size_t sizes = sizesOn(shared);
    int width = 0;
    for (int size : {12, 20, 33, 48}) {
        SCOPED_TRACE(size);
        const Bitmap dragon = render("\u9f98", font(size));
        ASSERT_FALSE(dragon.bytes.isNull());
        EXPECT_GT(dragon.lastInkColumn(), width) << "drawn at the text's size";
        width = dragon.lastInkColumn();
        EXPECT_FALSE(same(dragon, render("\u9750", font(size)))) << "two characters, two glyphs";
    }
    EXPECT_TRUE(same(first, render("\u9f98", font(20)))) << "the size set again as it was";
    EXPECT_EQ(sizesOn(shared), sizes) << "one size of the system font's, set to each text's";
    EXPECT_EQ(log.count("FONT:"), 0u);
    FontFreeType::shutdownFreeType();
}

}  // namespace ge2d::test
