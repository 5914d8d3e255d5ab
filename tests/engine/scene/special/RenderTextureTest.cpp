// Render textures: sizes, queued drawing into the texture, immediate stencil clears, what
// is restored after end, reading back and saving PNG and JPEG files.

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "SpecialNodeTestSupport.h"
#include "core/files/FileUtils.h"
#include "renderer/CustomCommand.h"
#include "renderer/GLStateTracker.h"
#include "renderer/RenderServices.h"
#include "renderer/image/Image.h"
#include "scene/ClippingNode.h"
#include "scene/DrawNode.h"
#include "scene/Layer.h"
#include "scene/RenderTexture.h"
#include "scene/Sprite.h"
#include "support/DecodedImage.h"

namespace ge2d::test {
namespace {

// Draws into render textures and checks what arrives in them, on the screen, in GL state and in
// saved files. Drawing between begin and end is only queued: it reaches the texture when the
// renderer runs, so a test calls render before it reads texels, files or callback results.
// drawInto wraps that sequence and texel reads the result back. clearStencil is the exception, as
// it acts at once. Files go to the fixture's folder dir, which SetUp makes the writable path.
class RenderTextures : public SpecialNodeGLTest {
protected:
    void SetUp() override {
        SpecialNodeGLTest::SetUp();
        // A fatal failure in the base SetUp returns only from that function, so it has to be asked
        // for here before going on with a fixture that is not ready.
        if (HasFatalFailure()) return;
        FileUtils::getInstance()->setWritablePath(dir);
    }

    // Draws `content` into the texture, cleared to transparent black, in one frame.
    void drawInto(RenderTexture* rt, Node* content) {
        rt->beginWithClearColor(0, 0, 0, 0);
        content->visit(renderer, Mat4::IDENTITY, Node::FLAGS_TRANSFORM_DIRTY);
        rt->end();
        renderer->render();
    }

    // RGBA of one texel of the texture, (0, 0) at the top left.
    static Pixel texel(RenderTexture* rt, int x, int y) {
        // The image is read with its first row at the top, so y counts downwards, against the
        // upward y of nodes and screen pixels. The caller owns the image, and the four bytes are
        // copied out before release.
        Image* image = rt->newImage(true);
        // ASSERT_NE cannot be used in a function that returns a value, so the failure is recorded
        // here and the null case returns an empty pixel.
        EXPECT_NE(image, nullptr);
        if (!image) return {};
        // Rows follow each other without padding at 4 bytes a texel: in a 64 wide texture, texel
        // (10, 4) starts at (4 x 64 + 10) x 4 = 1064.
        const unsigned char* p = image->getData() + (static_cast<size_t>(y) * image->getWidth() + x) * 4;
        const Pixel result{p[0], p[1], p[2], p[3]};
        image->release();
        return result;
    }
};

TEST_F(RenderTextures, TextureAndViewportHaveThePixelSize) {
    RenderTexture* rt = RenderTexture::create(100, 60);
    ASSERT_NE(rt, nullptr);
    EXPECT_EQ(rt->getTexture()->getContentSizeInPixels(), Size(100, 60));
    EXPECT_EQ(rt->getFullViewport(), Rect(0, 0, 100, 60));
    EXPECT_EQ(rt->getSprite()->getParent(), rt);
    EXPECT_FALSE(rt->isAutoDraw());
    EXPECT_EQ(RenderTexture::create(0, 10), nullptr);
}

TEST_F(RenderTextures, SizesArePointsTimesTheContentScale) {
    renderServices().contentScaleFactor = 2;  // 1 throughout the game
    RenderTexture* rt = RenderTexture::create(720, 1020);
    ASSERT_NE(rt, nullptr);
    EXPECT_EQ(rt->getTexture()->getContentSizeInPixels(), Size(1440, 2040));
    EXPECT_EQ(rt->getFullViewport(), Rect(0, 0, 1440, 2040));
    // While drawing, the viewport is the texture's; a 360 x 510 point layer fills a quarter.
    GLint viewport[4] = {};
    // Queued by address between begin and end, this command runs inside render, while the texture
    // is the target. It and the array it writes to must therefore live until render has returned.
    CustomCommand readViewport;
    readViewport.init(0);
    readViewport.func = [&] { glGetIntegerv(GL_VIEWPORT, viewport); };
    LayerColor* quarter = LayerColor::createWithColorAndSize(Color4B(255, 0, 0, 255), 360, 510);
    rt->beginWithClearColor(0, 0, 0, 0);
    renderer->addCommand(&readViewport);
    quarter->visit(renderer, Mat4::IDENTITY, Node::FLAGS_TRANSFORM_DIRTY);
    rt->end();
    renderer->render();
    // The scale is shared by everything that asks renderServices, so it goes back to 1 once the
    // drawing is done.
    renderServices().contentScaleFactor = 1;
    EXPECT_EQ(std::vector<GLint>(viewport, viewport + 4), (std::vector<GLint>{0, 0, 1440, 2040}));
    // At scale 2 the layer covers 720 x 1020 pixels at the bottom left, which are columns 0..719
    // and rows 1020..2039 counted from the top. The probes lie five pixels to either side of its
    // top right corner.
    EXPECT_EQ(texel(rt, 10, 2030), (Pixel{255, 0, 0, 255})) << "bottom left";
    EXPECT_EQ(texel(rt, 715, 1025), (Pixel{255, 0, 0, 255})) << "the quarter's top right corner";
    EXPECT_EQ(texel(rt, 725, 1025), (Pixel{0, 0, 0, 0})) << "right of the quarter";
    EXPECT_EQ(texel(rt, 715, 1015), (Pixel{0, 0, 0, 0})) << "above the quarter";
}

TEST_F(RenderTextures, DrawsIntoTheTextureUpright) {
    RenderTexture* rt = RenderTexture::create(64, 32);
    // Red over the top half of the window area the texture covers.
    LayerColor* top = LayerColor::createWithColorAndSize(Color4B(255, 0, 0, 255), 64, 16);
    top->setPosition(Vec2(0, 16));
    drawInto(rt, top);
    EXPECT_EQ(texel(rt, 10, 4), (Pixel{255, 0, 0, 255})) << "top rows";
    EXPECT_EQ(texel(rt, 10, 28), (Pixel{0, 0, 0, 0})) << "bottom rows";

    // Shown through its sprite, the texture stands upright on screen too.
    rt->setPosition(Vec2(128, 128));  // 96..160 x 112..144
    renderFrame(rt);
    screenshot("shown");
    // The red half covers y 128..144 on screen. Below it the texture is transparent and the black
    // window shows through.
    EXPECT_EQ(pixel(128, 140), (Pixel{255, 0, 0, 255}));
    EXPECT_EQ(pixel(128, 116), (Pixel{0, 0, 0, 255}));
}

TEST_F(RenderTextures, ProjectionModelViewViewportFrameBufferAndClearColourComeBackAfterEnd) {
    const Mat4 projection = director->getMatrix(MATRIX_STACK_TYPE::MATRIX_STACK_PROJECTION);
    // A translation, not the identity, so that a matrix put back can be told from one merely
    // reset.
    Mat4 modelView;
    Mat4::createTranslation(3, 4, 0, &modelView);
    director->loadMatrix(MATRIX_STACK_TYPE::MATRIX_STACK_MODELVIEW, modelView);
    const size_t projectionDepth = director->getMatrixStackDepth(MATRIX_STACK_TYPE::MATRIX_STACK_PROJECTION);
    GLuint other = 0;
    glGenFramebuffers(1, &other);
    // A frame buffer of our own stands for whatever the caller had bound.
    GLuint colour = 0;
    glGenRenderbuffers(1, &colour);
    glBindRenderbuffer(GL_RENDERBUFFER, colour);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA4, kWidth, kHeight);
    // Bound before the texture is created, so creating it must leave this binding alone as well as
    // drawing into it.
    glBindFramebuffer(GL_FRAMEBUFFER, other);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);

    // The window's clear colour, which the texture's own clear must not replace.
    glStateTracker().setClearColor(Color4F(0.25f, 0.5f, 0.75f, 1.0f));

    RenderTexture* rt = RenderTexture::create(40, 30);
    rt->beginWithClearColor(0, 0, 1, 1);
    rt->end();
    EXPECT_EQ(director->getMatrix(MATRIX_STACK_TYPE::MATRIX_STACK_PROJECTION), projection) << "at call time";
    EXPECT_EQ(director->getMatrix(MATRIX_STACK_TYPE::MATRIX_STACK_MODELVIEW), modelView) << "at call time";
    renderer->render();
    EXPECT_EQ(director->getMatrix(MATRIX_STACK_TYPE::MATRIX_STACK_PROJECTION), projection)
        << "after the frame";
    EXPECT_EQ(director->getMatrix(MATRIX_STACK_TYPE::MATRIX_STACK_MODELVIEW), modelView) << "after the frame";
    // Equal matrices alone would not show a push without its pop, because the copy left on top
    // looks the same; the depth does.
    EXPECT_EQ(director->getMatrixStackDepth(MATRIX_STACK_TYPE::MATRIX_STACK_PROJECTION), projectionDepth);
    GLint bound = 0, viewport[4] = {};
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(static_cast<GLuint>(bound), other);
    EXPECT_EQ(viewport[2], kWidth);
    EXPECT_EQ(viewport[3], kHeight);
    GLfloat clearColour[4] = {};
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clearColour);
    EXPECT_EQ(std::vector<GLfloat>(clearColour, clearColour + 4),
              (std::vector<GLfloat>{0.25f, 0.5f, 0.75f, 1.0f}));
    // Although nothing was drawn between begin and end, the clear itself must have reached the
    // texture, in its own blue and not in the window's colour.
    EXPECT_EQ(texel(rt, 5, 5), (Pixel{0, 0, 255, 255}));

    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &other);
    glDeleteRenderbuffers(1, &colour);
}

TEST_F(RenderTextures, NothingIsDrawnIntoTheTextureWhileAutoDrawIsOff) {
    RenderTexture* rt = RenderTexture::create(32, 32);
    // The children draw with the node's transform into the window area the texture maps.
    rt->addChild(LayerColor::createWithColorAndSize(Color4B(0, 255, 0, 255), 32, 32));
    renderFrame(rt);
    EXPECT_EQ(texel(rt, 16, 16), (Pixel{0, 0, 0, 0}));

    rt->setAutoDraw(true);
    // The layer covers the whole texture, so the texel read below does not depend on the colour
    // used for clearing.
    rt->setClearFlags(GL_COLOR_BUFFER_BIT);
    renderFrame(rt);
    EXPECT_EQ(texel(rt, 16, 16), (Pixel{0, 255, 0, 255}));
}

TEST_F(RenderTextures, ClearStencilActsBeforeTheCommandsAlreadyQueued) {
    glClearStencil(0);
    glClear(GL_STENCIL_BUFFER_BIT);
    // Queued now, run at render time: a red layer drawn only where the stencil holds 7.
    CustomCommand enable, disable;
    enable.init(0);
    enable.func = [] {
        glEnable(GL_STENCIL_TEST);
        glStencilFunc(GL_EQUAL, 7, 0xFF);
        glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    };
    disable.init(0);
    disable.func = [] {
        // Puts the stencil function back to GL's initial values, so that later drawing does not
        // inherit the comparison with 7.
        glStencilFunc(GL_ALWAYS, 0, 0xFF);
        glDisable(GL_STENCIL_TEST);
    };
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    renderer->addCommand(&enable);
    LayerColor::createWithColor(Color4B(255, 0, 0, 255))
        ->visit(renderer, Mat4::IDENTITY, Node::FLAGS_TRANSFORM_DIRTY);
    renderer->addCommand(&disable);

    // Called last but effective first. Were the clear queued like the rest, the layer would be
    // tested against the 0 written at the top, fail GL_EQUAL with 7 and leave the window black.
    RenderTexture::create(8, 8)->clearStencil(7);
    renderer->render();
    // The pixel lies far outside 8 x 8: the clear acts on the frame buffer bound at the moment,
    // here the window's, and is not limited to the texture's size.
    EXPECT_EQ(pixel(100, 100), (Pixel{255, 0, 0, 255})) << "the stencil held 7 when the layer drew";
    GLint clearValue = -1;
    glGetIntegerv(GL_STENCIL_CLEAR_VALUE, &clearValue);
    EXPECT_EQ(clearValue, 0) << "the clear value is put back";
}

TEST_F(RenderTextures, SavesPngWithAlphaAndJpegWithoutUnderTheNamesGiven) {
    RenderTexture* rt = RenderTexture::create(64, 32);
    LayerColor* top = LayerColor::createWithColorAndSize(Color4B(255, 0, 0, 255), 64, 16);
    top->setPosition(Vec2(0, 16));
    rt->beginWithClearColor(0, 0, 0, 0);
    top->visit(renderer, Mat4::IDENTITY, Node::FLAGS_TRANSFORM_DIRTY);
    rt->end();
    std::vector<std::string> saved;
    // Runs during render, not inside saveToFile, so saved stays empty until then and afterwards
    // shows the order of the two saves.
    auto record = [&](RenderTexture* from, const std::string& path) {
        EXPECT_EQ(from, rt);
        saved.push_back(path);
    };
    // Both in one frame, after the drawing they must see.
    EXPECT_TRUE(rt->saveToFile("shot.PNG", true, record));
    EXPECT_TRUE(rt->saveToFile("shot.jpg", true, record));
    renderer->render();
    ASSERT_EQ(saved, (std::vector<std::string>{dir + "shot.PNG", dir + "shot.jpg"}));

    const DecodedImage png = decodePng(dir + "shot.PNG");
    ASSERT_TRUE(png.ok()) << png.error;
    EXPECT_EQ(png.width, 64);
    EXPECT_EQ(png.height, 32);
    EXPECT_TRUE(png.hasAlpha);
    EXPECT_EQ(png.at(20, 3), (Pixel{255, 0, 0, 255})) << "the top row first";
    EXPECT_EQ(png.at(20, 28)[3], 0) << "transparent below";

    const DecodedImage jpeg = decodeJpeg(dir + "shot.jpg");
    ASSERT_TRUE(jpeg.ok()) << jpeg.error;
    EXPECT_EQ(jpeg.width, 64);
    // The layer's transparent half has nowhere to keep its alpha in a JPEG and comes out as black.
    EXPECT_FALSE(jpeg.hasAlpha);
    // JPEG is lossy at the red-to-black border; away from it the colours hold within 4.
    const Pixel red = jpeg.at(20, 3), black = jpeg.at(20, 28);
    EXPECT_GE(red[0], 251) << describe(red);
    EXPECT_LE(red[1] + red[2], 8) << describe(red);
    EXPECT_LE(black[0] + black[1] + black[2], 12) << describe(black);

    // Nothing else was left in the folder (no temporary files).
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    // Directory order is unspecified, so the names are sorted first; capital P sorts before small
    // j.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"shot.PNG", "shot.jpg"}));
}

TEST_F(RenderTextures, OnlyBareFileNamesAreSavedAndAFailedWriteCallsBackWithAnEmptyPath) {
    LogCapture logs;
    RenderTexture* rt = RenderTexture::create(8, 8);
    int calls = 0;
    auto count = [&](RenderTexture*, const std::string&) { ++calls; };
    // Empty names, folders, absolute paths and parent steps are refused. So is "x..png": two dots
    // in a row are enough, even inside a plain name. Each refusal logs one line, which makes the
    // six counted below.
    for (const char* name : {"", "a/b.png", "/tmp/x.png", "../x.png", "..", "x..png"}) {
        EXPECT_FALSE(rt->saveToFile(name, true, count)) << name;
    }
    // Rendering shows that a refused save has queued nothing that could still call back.
    renderer->render();
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(LogCapture::lines().size(), 6u);

    FileUtils::getInstance()->setWritablePath(dir + "missing/");
    // A start value other than the empty string tells a callback that reported failure from one
    // that did not run.
    std::string reported = "unset";
    // The call returns true because the name is acceptable and the save is queued. The missing
    // folder is noticed only when the file is written during render, so that failure can arrive
    // only through the callback.
    EXPECT_TRUE(
        rt->saveToFile("lost.png", true, [&](RenderTexture*, const std::string& path) { reported = path; }));
    renderer->render();
    EXPECT_EQ(reported, "");
    EXPECT_FALSE(std::filesystem::exists(dir + "missing/lost.png"));
}

// Clipping inside a render texture: with a depth-stencil buffer it clips; without one there
// is no stencil bit to take, so the children draw unclipped and the stencil shape stays hidden.
TEST_F(RenderTextures, ClippingInsideFollowsTheTexturesStencilBuffer) {
    const Pixel red{255, 0, 0, 255}, none{0, 0, 0, 0};
    // The shape covers 16..48 both ways and the child x 0..32. At row 32, x = 24 lies in both, x =
    // 40 only in the shape and x = 4 only in the child, so the three probes separate clipped,
    // unclipped and wrongly shown results.
    struct Case {
        GLuint depthStencil;
        Pixel childInShape, shapeOnly, childOutsideShape;
    } cases[] = {
        {GL_DEPTH24_STENCIL8_OES, red, none, none},
        {0, red, none, red},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.depthStencil ? "with stencil" : "without stencil");
        RenderTexture* rt = RenderTexture::create(64, 64, Texture2D::PixelFormat::RGBA8888, c.depthStencil);
        // A green square stencil in the middle; a red child over the left half.
        DrawNode* shape = DrawNode::create();
        const Vec2 corners[] = {{16, 16}, {48, 16}, {48, 48}, {16, 48}};
        shape->drawPolygon(corners, 4, Color4F(0, 1, 0, 1), 0, Color4F(0, 0, 0, 0));
        ClippingNode* clip = ClippingNode::create(shape);
        clip->addChild(LayerColor::createWithColorAndSize(Color4B(255, 0, 0, 255), 32, 64));
        // Starts the texture transparent and its stencil at 0, so neither old colour nor old
        // stencil bits can decide a probe.
        rt->beginWithClearStencil(0, 0, 0, 0, 1, 0);
        clip->visit(renderer, Mat4::IDENTITY, Node::FLAGS_TRANSFORM_DIRTY);
        rt->end();
        renderer->render();
        EXPECT_EQ(texel(rt, 24, 32), c.childInShape);
        EXPECT_EQ(texel(rt, 40, 32), c.shapeOnly) << "the stencil shape never shows";
        EXPECT_EQ(texel(rt, 4, 32), c.childOutsideShape);
        // The layer counter is shared by clipping nodes, so both ways through must bring it back
        // to -1; a level left behind would carry over into the next clip.
        EXPECT_EQ(ClippingNode::getStencilLayer(), -1);
    }
}

}  // namespace
}  // namespace ge2d::test
