// Texture2D on the headless GL context: uploads read back through a frame buffer, format
// conversion, filtering, failures, nine-patch insets.

#include <gtest/gtest.h>

#include "ImageTestSupport.h"
#include "core/util/Configuration.h"
#include "renderer/GLStateCache.h"
#include "renderer/Texture2D.h"
#include "renderer/image/Image.h"
#include "support/GLTestFixture.h"

namespace ge2d::test {
namespace {

using PF = Texture2D::PixelFormat;

// Creates an object with new and gives it back with release() at the end of the scope, also after
// a failed ASSERT. Like any owner of a bare pointer it must not be copied, or the object would be
// released twice.
template <class T>
struct Holder {
    T* object = new T();
    ~Holder() { object->release(); }
    T* operator->() const { return object; }
    T* get() const { return object; }
};

// Runs each test with fresh GPU information and the default alpha format at AUTO. That format is
// static state shared by all textures, so it is set before each test and put back after it;
// otherwise a test that picks RGBA4444 or A8 would change the results of later ones.
class Texture2DTest : public GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        // Comes after GLTest::SetUp because querying the GPU needs a current GL context.
        Configuration::getInstance()->gatherGPUInfo();
        Texture2D::setDefaultAlphaPixelFormat(PF::AUTO);
    }
    void TearDown() override { Texture2D::setDefaultAlphaPixelFormat(PF::AUTO); }

    // The texture's level 0 as RGBA rows, first uploaded row first.
    static Bytes readBack(const Texture2D* texture) {
        int w = texture->getPixelsWide(), h = texture->getPixelsHigh();
        GLuint fbo = 0;
        glGenFramebuffers(1, &fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        // GLES style reading: pixels can only be read from a frame buffer, so level 0 is attached
        // as its colour buffer. This works just for formats the GL can render to, which the status
        // check below verifies.
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture->getName(), 0);
        EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
        Bytes out(static_cast<size_t>(w) * h * 4);
        // Rows are written without padding, to match the size of the vector.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        // The first row read is the first one uploaded, so results compare with the source
        // directly, without a flip.
        glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &fbo);
        return out;
    }

    // Leaves the texture bound. The filtering test depends on this when it calls glTexParameteri
    // and glGetTexParameteriv itself.
    static GLint minFilterOf(const Texture2D* texture) {
        bindGLTexture2D(texture->getName());
        GLint value = 0;
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &value);
        return value;
    }
};

TEST_F(Texture2DTest, UploadsRGBA8888AndReadsItBack) {
    Bytes pixels = patternRGBA(5, 3, true);
    Holder<Texture2D> texture;
    ASSERT_TRUE(texture->initWithData(pixels.data(), static_cast<ssize_t>(pixels.size()), PF::RGBA8888, 5, 3,
                                      Size(5, 3)));
    EXPECT_NE(texture->getName(), 0u);
    EXPECT_EQ(texture->getPixelFormat(), PF::RGBA8888);
    // Both limits are 1 although 5 and 3 are not powers of two: the content fills the texture with
    // no padding.
    EXPECT_FLOAT_EQ(texture->getMaxS(), 1.0f);
    EXPECT_FLOAT_EQ(texture->getMaxT(), 1.0f);
    EXPECT_EQ(texture->getContentSize(), Size(5, 3));
    EXPECT_FALSE(texture->hasMipmaps());
    EXPECT_EQ(texture->getBitsPerPixelForFormat(), 32u);
    EXPECT_NE(texture->getGLProgram(), nullptr) << "drawn with the position-texture program";
    EXPECT_EQ(readBack(texture.get()), pixels);
}

TEST_F(Texture2DTest, ChoosesTheTightestUnpackAlignment) {
    struct Case {
        PF format;
        int width;
        GLint alignment;
    };
    // The expected value is the largest of 8, 4, 2 and 1 that divides the bytes in a row: 30 * 4 =
    // 120 gives 8, 31 * 4 = 124 gives 4, 3 * 3 = 9 gives 1, 2 * 3 = 6 gives 2, and 4 * 1 = 4 gives
    // 4.
    const Case cases[] = {
        {PF::RGBA8888, 30, 8}, {PF::RGBA8888, 31, 4}, {PF::RGB888, 3, 1}, {PF::RGB888, 2, 2}, {PF::A8, 4, 4},
    };
    for (const Case& c : cases) {
        // Sized for 4 bytes a pixel and two rows whatever the format, so the narrower formats get
        // more data than they need and the upload must still succeed.
        Bytes data(static_cast<size_t>(c.width) * 4 * 2, 0x7F);
        Holder<Texture2D> texture;
        ASSERT_TRUE(texture->initWithData(data.data(), static_cast<ssize_t>(data.size()), c.format, c.width,
                                          2, Size()));
        GLint alignment = 0;
        // The alignment is global GL state left behind by the upload, so nothing else may upload
        // between the two calls.
        glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
        EXPECT_EQ(alignment, c.alignment) << "width " << c.width;
    }
}

TEST_F(Texture2DTest, ConvertsBetweenThePlainFormats) {
    const Bytes rgba = {200, 100, 50, 128};
    const Bytes rgb = {200, 100, 50};
    const Bytes grey = {90};
    const Bytes greyAlpha = {90, 40};
    // The weights add up to 1000 and the 500 rounds to nearest: 59800 + 58700 + 5700 + 500 =
    // 124700, which gives 124.
    const unsigned luma = (200 * 299 + 100 * 587 + 50 * 114 + 500) / 1000;
    // Packed 16-bit pixels are expected low byte first. For RGB565 the source gives 25 << 11 | 25
    // << 5 | 6 = 0xCB26, so the bytes are 26 CB.
    auto le16 = [](unsigned v) {
        return Bytes{static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8)};
    };
    struct Case {
        const char* name;
        // A reference, not a copy, so out can be compared with the very buffer that was passed in.
        // The vectors above must outlive the table.
        const Bytes& input;
        PF from, to;
        PF result;
        Bytes expected;
    };
    // Where no conversion applies, the function must return the source format with the bytes
    // unchanged instead of failing, so result can differ from to. In RGB5A1 the alpha shrinks to
    // one bit, and 128 sets it: 25 << 11 | 12 << 6 | 6 << 1 | 1 = 0xCB0D.
    const Case cases[] = {
        {"RGBA8888 to RGB888", rgba, PF::RGBA8888, PF::RGB888, PF::RGB888, {200, 100, 50}},
        {"RGBA8888 to A8", rgba, PF::RGBA8888, PF::A8, PF::A8, {128}},
        {"RGBA8888 to I8", rgba, PF::RGBA8888, PF::I8, PF::I8, {static_cast<unsigned char>(luma)}},
        {"RGBA8888 to AI88", rgba, PF::RGBA8888, PF::AI88, PF::AI88, {static_cast<unsigned char>(luma), 128}},
        {"RGBA8888 to RGB565", rgba, PF::RGBA8888, PF::RGB565, PF::RGB565,
         le16((200 >> 3) << 11 | (100 >> 2) << 5 | 50 >> 3)},
        {"RGBA8888 to RGBA4444", rgba, PF::RGBA8888, PF::RGBA4444, PF::RGBA4444,
         le16((200 >> 4) << 12 | (100 >> 4) << 8 | (50 >> 4) << 4 | 128 >> 4)},
        {"RGBA8888 to RGB5A1", rgba, PF::RGBA8888, PF::RGB5A1, PF::RGB5A1,
         le16((200 >> 3) << 11 | (100 >> 3) << 6 | (50 >> 3) << 1 | 1)},
        {"RGB888 to RGBA8888", rgb, PF::RGB888, PF::RGBA8888, PF::RGBA8888, {200, 100, 50, 255}},
        {"RGB888 to RGBA4444", rgb, PF::RGB888, PF::RGBA4444, PF::RGBA4444,
         le16((200 >> 4) << 12 | (100 >> 4) << 8 | (50 >> 4) << 4 | 15)},
        {"RGB888 to A8 is not converted", rgb, PF::RGB888, PF::A8, PF::RGB888, rgb},
        {"I8 to RGBA8888", grey, PF::I8, PF::RGBA8888, PF::RGBA8888, {90, 90, 90, 255}},
        {"I8 to AI88", grey, PF::I8, PF::AI88, PF::AI88, {90, 255}},
        {"I8 to A8 is not converted", grey, PF::I8, PF::A8, PF::I8, grey},
        {"AI88 to RGBA8888", greyAlpha, PF::AI88, PF::RGBA8888, PF::RGBA8888, {90, 90, 90, 40}},
        {"AI88 to I8", greyAlpha, PF::AI88, PF::I8, PF::I8, {90}},
        {"AI88 to A8", greyAlpha, PF::AI88, PF::A8, PF::A8, {40}},
        {"RGB565 sources are kept", rgb, PF::RGB565, PF::RGBA8888, PF::RGB565, rgb},
        {"to AUTO keeps the source", rgba, PF::RGBA8888, PF::AUTO, PF::RGBA8888, rgba},
        {"to a compressed format keeps the source", rgba, PF::RGBA8888, PF::PVRTC4, PF::RGBA8888, rgba},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        unsigned char* out = nullptr;
        ssize_t outLen = 0;
        PF result = Texture2D::convertDataToFormat(c.input.data(), static_cast<ssize_t>(c.input.size()),
                                                   c.from, c.to, &out, &outLen);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(Bytes(out, out + outLen), c.expected);
        // The output is either the input pointer itself or a new[] array that the caller owns.
        // Comparing the pointers is the way to tell; deleting without the check would free the
        // vector's own memory.
        if (out != c.input.data()) delete[] out;
    }
}

TEST_F(Texture2DTest, ImagesBecomeTexturesInTheRequestedFormat) {
    // The grey file decodes to one byte a pixel, so the requested RGBA8888 makes the upload
    // convert it: grey is copied to three channels and alpha becomes 255.
    Bytes greyTga = makeTGA(3, 2, 2, 8, 0, {10, 20, 30, 40});
    Holder<Image> grey;
    ASSERT_TRUE(grey->initWithImageData(greyTga.data(), static_cast<ssize_t>(greyTga.size())));
    Holder<Texture2D> asRGBA;
    ASSERT_TRUE(asRGBA->initWithImage(grey.get(), PF::RGBA8888));
    EXPECT_EQ(asRGBA->getPixelFormat(), PF::RGBA8888);
    EXPECT_EQ(readBack(asRGBA.get()),
              (Bytes{10, 10, 10, 255, 20, 20, 20, 255, 30, 30, 30, 255, 40, 40, 40, 255}));

    // The request for A8 cannot be met from RGB888, so the upload succeeds in the source format.
    // Callers must read the format back and not assume the one they asked for.
    Bytes rgbTga = makeTGA(2, 2, 1, 24, 0, {1, 2, 3, 4, 5, 6});
    Holder<Image> rgb;
    ASSERT_TRUE(rgb->initWithImageData(rgbTga.data(), static_cast<ssize_t>(rgbTga.size())));
    Holder<Texture2D> asA8;
    ASSERT_TRUE(asA8->initWithImage(rgb.get(), PF::A8));
    EXPECT_EQ(asA8->getPixelFormat(), PF::RGB888) << "RGB888 has no alpha to keep";

    Bytes pixels = patternRGBA(2, 2, true);
    Holder<Image> premultiplied;
    ASSERT_TRUE(premultiplied->initWithRawData(pixels.data(), 0, 2, 2, 8, true));
    // With no format argument initWithImage uses this default, so it has to be set before the
    // call.
    Texture2D::setDefaultAlphaPixelFormat(PF::RGBA4444);
    Holder<Texture2D> byDefault;
    ASSERT_TRUE(byDefault->initWithImage(premultiplied.get()));
    EXPECT_EQ(byDefault->getPixelFormat(), PF::RGBA4444);
    EXPECT_TRUE(byDefault->hasPremultipliedAlpha());
}

TEST_F(Texture2DTest, PVRMipmapsGiveAMipmappedTexture) {
    // This static switch must be on during the decode, and it goes off again straight afterwards
    // so that later PVR images are not affected. With it on, the expectation below shows that the
    // texture leaves the flag unset, not that the image never had it.
    Image::setPVRImagesHavePremultipliedAlpha(true);
    // Three levels of 4 bytes a pixel: 4 x 4 is 64 bytes, 2 x 2 is 16 and 1 x 1 is 4. The header's
    // own mipmap count is 0, so the 3 expected below has to come from the length of the data.
    Bytes levels(64 + 16 + 4, 0x80);
    Bytes file = makePVRv2(4, 4, 0x12, levels);
    Holder<Image> image;
    ASSERT_TRUE(image->initWithImageData(file.data(), static_cast<ssize_t>(file.size())));
    Image::setPVRImagesHavePremultipliedAlpha(false);
    ASSERT_EQ(image->getNumberOfMipmaps(), 3);
    Holder<Texture2D> texture;
    ASSERT_TRUE(texture->initWithImage(image.get()));
    EXPECT_TRUE(texture->hasMipmaps());
    EXPECT_FALSE(texture->hasPremultipliedAlpha()) << "mipmapped images never copy the flag";
    EXPECT_EQ(minFilterOf(texture.get()), GL_LINEAR_MIPMAP_NEAREST);
    // Aliasing changes the filter within a level to nearest but must keep a mipmap filter, or the
    // smaller levels would no longer be used.
    texture->setAliasTexParameters();
    EXPECT_EQ(minFilterOf(texture.get()), GL_NEAREST_MIPMAP_NEAREST);
}

TEST_F(Texture2DTest, CompressedFormatsTheGLLacksAreDecodedBeforeUpload) {
    // A PVRTC file on Mesa: the image is already RGBA8888 unless the GL lists PVRTC.
    Bytes level(32, 0);
    // Each 8-byte block keeps zero modulation bits in its first word and gets its two colours in
    // the second. Zero modulation selects the colour in the low half, 0xFC00, an opaque red, so
    // the whole image decodes to plain red. The 32 bytes are 4 such blocks, 4 bits a pixel for 8 x
    // 8.
    for (size_t at = 0; at < level.size(); at += 8) putLE32(level, at + 4, 0x801F0000u | 0xFC00u);
    Bytes file = makePVRv2(8, 8, 0x19, level);
    Holder<Image> image;
    ASSERT_TRUE(image->initWithImageData(file.data(), static_cast<ssize_t>(file.size())));
    bool glHasPVRTC = Configuration::getInstance()->checkForGLExtension("GL_IMG_texture_compression_pvrtc");
    EXPECT_EQ(Configuration::getInstance()->supportsPVRTC(), glHasPVRTC);
    // Fatal, because on a GL with PVRTC the image would keep its compressed format and the checks
    // below would not apply.
    ASSERT_FALSE(glHasPVRTC)
        << "this GL takes PVRTC as it is: the test needs one without it (Mesa's llvmpipe)";
    EXPECT_EQ(image->getRenderFormat(), PF::RGBA8888);
    Holder<Texture2D> texture;
    ASSERT_TRUE(texture->initWithImage(image.get()));
    Bytes red(8 * 8 * 4);
    for (size_t i = 0; i < red.size(); i += 4) {
        red[i] = 255;
        red[i + 3] = 255;
    }
    EXPECT_EQ(readBack(texture.get()), red);
}

TEST_F(Texture2DTest, FailedUploadsReportFailure) {
    int maxSize = Configuration::getInstance()->getMaxTextureSize();
    ASSERT_GT(maxSize, 0);
    // One pixel more than the GL accepts, in a single row to keep the buffer small. Loading it as
    // an Image succeeds, so the refusal has to come from the texture.
    Bytes wide(static_cast<size_t>(maxSize + 1) * 4, 0xFF);
    Holder<Image> tooWide;
    ASSERT_TRUE(tooWide->initWithRawData(wide.data(), 0, maxSize + 1, 1, 8, false));
    Bytes small(8, 0);
    Holder<Image> rgb;
    ASSERT_TRUE(rgb->initWithRawData(small.data(), 0, 1, 2, 8, false));

    LogCapture log;
    // All the failures run on one texture, so the last two checks also show that no attempt left a
    // size or format behind.
    Holder<Texture2D> texture;
    EXPECT_FALSE(texture->initWithImage(nullptr));
    EXPECT_FALSE(texture->initWithImage(tooWide.get()));
    // The null image and the image that is too wide log one such line between them. The count is
    // taken before the initWithData calls, whose messages it leaves out.
    EXPECT_EQ(log.countStartingWith("TEXTURE:"), 1);
    // A 1 x 2 image in RGBA8888 needs 8 bytes and is offered 4.
    EXPECT_FALSE(texture->initWithData(small.data(), 4, PF::RGBA8888, 1, 2, Size())) << "half the bytes";
    EXPECT_FALSE(texture->initWithData(small.data(), 8, PF::ETC, 1, 2, Size())) << "no texture format row";
    EXPECT_FALSE(texture->initWithData(small.data(), 8, PF::PVRTC4, 4, 4, Size())) << "no compressed support";
    EXPECT_EQ(texture->getPixelsWide(), 0);
    EXPECT_EQ(texture->getBitsPerPixelForFormat(), 0u) << "never uploaded";
}

TEST_F(Texture2DTest, UpdatesARectangleOfLevelZero) {
    Holder<Texture2D> texture;
    EXPECT_FALSE(texture->updateWithData(nullptr, 0, 0, 1, 1)) << "no GL name yet";
    Bytes blue(4 * 4 * 4, 0);
    // Blue and alpha are set while red stays 0, so the red byte alone tells the old pixels from
    // the white ones written later.
    for (size_t i = 0; i < blue.size(); i += 4) blue[i + 2] = blue[i + 3] = 255;
    ASSERT_TRUE(
        texture->initWithData(blue.data(), static_cast<ssize_t>(blue.size()), PF::RGBA8888, 4, 4, Size()));
    Bytes white(2 * 2 * 4, 255);
    // The arguments are x, y, width, height: columns 1 and 2 of rows 2 and 3 are replaced.
    ASSERT_TRUE(texture->updateWithData(white.data(), 1, 2, 2, 2));
    Bytes pixels = readBack(texture.get());
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            // No upper limit for y is needed, since the rectangle ends at 2 + 2 = 4, the height of
            // the texture.
            bool inside = x >= 1 && x < 3 && y >= 2;
            EXPECT_EQ(pixels[(y * 4 + x) * 4], inside ? 255 : 0) << x << "," << y;
        }
}

TEST_F(Texture2DTest, FilteringChangesOnlyWhenTheFlagChanges) {
    Bytes pixels(4 * 4, 0);
    Holder<Texture2D> texture;
    ASSERT_TRUE(texture->initWithData(pixels.data(), 16, PF::RGBA8888, 2, 2, Size()));
    EXPECT_EQ(minFilterOf(texture.get()), GL_LINEAR);
    texture->setAliasTexParameters();
    EXPECT_EQ(minFilterOf(texture.get()), GL_NEAREST);
    // A second call with the flag already off touches no GL state.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    // GL was set to LINEAR directly above, behind the texture's back. Had this call touched GL,
    // the filter would be NEAREST again, so finding LINEAR proves that it returned early.
    texture->setAliasTexParameters();
    EXPECT_EQ(minFilterOf(texture.get()), GL_LINEAR);
    texture->setAntiAliasTexParameters();
    EXPECT_EQ(minFilterOf(texture.get()), GL_LINEAR);
    // The min filter was already LINEAR before the last call, so the mag filter is read too. The
    // query works on the texture that minFilterOf left bound.
    GLint mag = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &mag);
    EXPECT_EQ(mag, GL_LINEAR);
}

TEST_F(Texture2DTest, KeepsNinePatchInsetsPerFrame) {
    Holder<Texture2D> texture;
    EXPECT_FALSE(texture->hasNinePatchInfo());
    // The test needs two distinct pointers to look up, not real frames, so the addresses of two
    // ints are enough. Code that read through them would break here.
    int frameA = 0, frameB = 0;
    auto* a = reinterpret_cast<SpriteFrame*>(&frameA);
    auto* b = reinterpret_cast<SpriteFrame*>(&frameB);
    // A null frame stores the inset of the texture itself, which later serves as the fallback for
    // frames that were not added.
    texture->addSpriteFrameCapInset(nullptr, Rect(1, 2, 3, 4));
    texture->addSpriteFrameCapInset(a, Rect(5, 6, 7, 8));
    // Adding the same frame again must replace its inset, not keep the first.
    texture->addSpriteFrameCapInset(a, Rect(9, 9, 9, 9));
    EXPECT_TRUE(texture->hasNinePatchInfo());
    EXPECT_EQ(texture->getSpriteFrameCapInset(a), Rect(9, 9, 9, 9));
    EXPECT_EQ(texture->getSpriteFrameCapInset(b), Rect(1, 2, 3, 4)) << "unknown frames get the texture's own";
    EXPECT_EQ(texture->getSpriteFrameCapInset(nullptr), Rect(1, 2, 3, 4));
}

TEST_F(Texture2DTest, RenderedTextUploadsInTheDefaultAlphaFormat) {
    Bytes bitmap = {255, 255, 255, 255, 64, 64, 64, 64};  // 2 x 1, premultiplied white
    Holder<Texture2D> asIs;
    // With the default at AUTO the bitmap is uploaded unchanged as RGBA8888, so the premultiplied
    // bytes read back as they were given.
    ASSERT_TRUE(asIs->initWithRenderedText(bitmap.data(), 2, 1, true));
    EXPECT_EQ(asIs->getPixelFormat(), PF::RGBA8888);
    EXPECT_TRUE(asIs->hasPremultipliedAlpha());
    EXPECT_EQ(readBack(asIs.get()), bitmap);

    Texture2D::setDefaultAlphaPixelFormat(PF::A8);
    Holder<Texture2D> alphaOnly;
    ASSERT_TRUE(alphaOnly->initWithRenderedText(bitmap.data(), 2, 1, true));
    EXPECT_EQ(alphaOnly->getPixelFormat(), PF::A8);
    // A null bitmap must be refused even on a texture that already holds an upload.
    EXPECT_FALSE(alphaOnly->initWithRenderedText(nullptr, 2, 1, true));
}

TEST_F(Texture2DTest, DescribesItselfAndItsTextAlignment) {
    Bytes pixels(3 * 2 * 4, 0);
    Holder<Texture2D> texture;
    ASSERT_TRUE(texture->initWithData(pixels.data(), 24, PF::RGBA8888, 3, 2, Size()));
    char expected[128];
    std::snprintf(expected, sizeof(expected),
                  "<Texture2D | Name = %u | Dimensions = 3 x 2 | Coordinates = (1.00, 1.00)>",
                  texture->getName());
    EXPECT_EQ(texture->getDescription(), expected);

    struct Case {
        int h, v, byte;
    };
    // The low four bits come from the horizontal value and the high four from the vertical one,
    // both mapped 0 to 1, 1 to 3 and 2 to 2. So h = 2, v = 1 gives 0x32. A value outside 0..2,
    // like v = 3, gives -1.
    const Case cases[] = {{0, 0, 0x11}, {1, 1, 0x33}, {2, 1, 0x32}, {0, 2, 0x21}, {1, 3, -1}};
    for (const Case& c : cases)
        EXPECT_EQ(Texture2D::textAlignmentByte(c.h, c.v), c.byte) << c.h << "," << c.v;
}

}  // namespace
}  // namespace ge2d::test
