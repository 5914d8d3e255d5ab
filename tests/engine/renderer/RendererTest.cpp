/*
 * Runs whole frames through the Renderer and judges them by draw counts, pixels, GL state seen
 * from inside callbacks, and the order in which callbacks fire. Commands are queued by address and
 * point at vertices owned elsewhere, so the fixture's stores or the test's locals must keep both
 * alive until render returns. Within a frame the renderer sorts each queue, merges neighbours with
 * the same nonzero material id and the same kind, and draws what it has gathered whenever a run
 * ends or a buffer is full. The fixture's tests repeat on each buffer path; the last two use a
 * bare renderer without a view.
 */
#include <GLES2/gl2.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "RendererTestSupport.h"
#include "director/Director.h"
#include "renderer/CustomCommand.h"
#include "renderer/GLProgram.h"
#include "renderer/GLProgramState.h"
#include "renderer/GLStateCache.h"
#include "renderer/GLStateTracker.h"
#include "renderer/GroupCommand.h"
#include "renderer/QuadCommand.h"
#include "renderer/RenderState.h"
#include "renderer/Renderer.h"
#include "renderer/TrianglesCommand.h"

namespace ge2d::test {

namespace {

const Color4B kRed(255, 0, 0, 255);
const Color4B kGreen(0, 255, 0, 255);
const Color4B kBlue(0, 0, 255, 255);
using Pixel = std::array<uint8_t, 4>;

// Four vertices and six indices of one rectangle, as a triangles command wants them.
struct Rectangle {
    V3F_C4B_T2F vertices[4];
    unsigned short indices[6] = {0, 1, 2, 3, 2, 1};
    Rectangle(float x0, float y0, float x1, float y1, Color4B color) {
        const V3F_C4B_T2F_Quad q = makeQuad(x0, y0, x1, y1, color);
        // The order top left, bottom left, top right, bottom right fits the indices above: 0, 1, 2
        // is the upper left half and 3, 2, 1 the lower right.
        vertices[0] = q.tl, vertices[1] = q.bl, vertices[2] = q.tr, vertices[3] = q.br;
    }
    // The result points into this object, so the Rectangle has to stay in place until the frame is
    // drawn.
    Triangles triangles() {
        Triangles t;
        t.vertices = vertices;
        t.indices = indices;
        t.vertexCount = 4;
        t.indexCount = 6;
        return t;
    }
};

}  // namespace

class RendererTest : public GLTest, public ::testing::WithParamInterface<BufferPath> {
protected:
    void SetUp() override {
        GLTest::SetUp();
        RenderState::initialize();
        invalidateGLStateCache();
        ASSERT_TRUE(selectBufferPath(GetParam()))
            << "the headless GL context cannot take the " << bufferPathName(GetParam())
            << " buffer path (it needs GL_OES_vertex_array_object and GL_OES_mapbuffer)";
        useOrthographicPixels();
        renderer = Director::getInstance()->getRenderer();
        renderer->clearDrawStats();
        // Two textures with the same white pixel but different names: they make two materials that
        // look alike, so batching can be varied without changing the picture.
        white = makeSolidTexture(1, 1, Color4B(255, 255, 255, 255));
        other = makeSolidTexture(1, 1, Color4B(255, 255, 255, 255));
        state = GLProgramState::getOrCreateWithGLProgramName("ShaderPositionTextureColor_noMVP");
        ASSERT_NE(state, nullptr);
    }
    void TearDown() override {
        restoreExtensions();
        // GoogleTest calls TearDown even when an assertion ended SetUp early, in which case these
        // names are still 0.
        if (white) deleteGLTexture(white);
        if (other) deleteGLTexture(other);
        GLProgramStateCache::destroyInstance();
        RenderState::finalize();
    }

    // A quad command over one quad; the test keeps the quads alive until render.
    QuadCommand* addQuad(V3F_C4B_T2F_Quad quad, GLuint texture, GLProgramState* s, float order = 0,
                         const Mat4& mv = Mat4::IDENTITY) {
        // Each quad gets its own allocation because the command holds its address; a vector of
        // plain quads would move them as it grows.
        quadStore.push_back(std::make_unique<V3F_C4B_T2F_Quad>(quad));
        quadCommands.push_back(std::make_unique<QuadCommand>());
        QuadCommand* command = quadCommands.back().get();
        command->init(order, texture, s, BlendFunc::ALPHA_PREMULTIPLIED, quadStore.back().get(), 1, mv, 0);
        renderer->addCommand(command);
        return command;
    }
    // The command points straight into the caller's vector, which must not grow or go away before
    // render.
    QuadCommand* addQuads(std::vector<V3F_C4B_T2F_Quad>& quads, GLuint texture) {
        quadCommands.push_back(std::make_unique<QuadCommand>());
        QuadCommand* command = quadCommands.back().get();
        command->init(0, texture, state, BlendFunc::ALPHA_PREMULTIPLIED, quads.data(),
                      static_cast<ssize_t>(quads.size()), Mat4::IDENTITY, 0);
        renderer->addCommand(command);
        return command;
    }
    TrianglesCommand* addTriangles(Rectangle& rect, GLProgramState* s) {
        triangleCommands.push_back(std::make_unique<TrianglesCommand>());
        TrianglesCommand* command = triangleCommands.back().get();
        command->init(0, white, s, BlendFunc::ALPHA_PREMULTIPLIED, rect.triangles(), Mat4::IDENTITY, 0);
        renderer->addCommand(command);
        return command;
    }
    // Only builds the command, so a test can still set 3D, transparency and depth before queueing
    // it.
    CustomCommand* makeCustom(float order, std::function<void()> fn) {
        customCommands.push_back(std::make_unique<CustomCommand>());
        CustomCommand* command = customCommands.back().get();
        command->init(order, Mat4::IDENTITY, 0);
        command->func = std::move(fn);
        return command;
    }
    CustomCommand* addCustom(float order, std::function<void()> fn) {
        CustomCommand* command = makeCustom(order, std::move(fn));
        renderer->addCommand(command);
        return command;
    }
    // A state whose shader ignores vertex colours and paints everything in the tint, so red quads
    // drawn with kGreen come out green. Its uniform also keeps it out of batches.
    GLProgramState* tintState(Color4B tint) {
        const char* vertex =
            "attribute vec4 a_position; void main() { gl_Position = GE_MVPMatrix * a_position; }";
        const char* fragment = "uniform vec4 u_tint; void main() { gl_FragColor = u_tint; }";
        GLProgram* program = GLProgram::createWithByteArrays(vertex, fragment);
        if (!program) return nullptr;
        GLProgramState* s = GLProgramState::getOrCreateWithGLProgram(program);
        // Bytes become the 0 to 1 range of the shader: kGreen is passed as (0, 1, 0, 1).
        s->setUniformVec4("u_tint", Vec4(tint.r / 255.0f, tint.g / 255.0f, tint.b / 255.0f, tint.a / 255.0f));
        return s;
    }

    Renderer* renderer = nullptr;
    GLuint white = 0;
    GLuint other = 0;
    GLProgramState* state = nullptr;
    std::vector<std::unique_ptr<V3F_C4B_T2F_Quad>> quadStore;
    std::vector<std::unique_ptr<QuadCommand>> quadCommands;
    std::vector<std::unique_ptr<TrianglesCommand>> triangleCommands;
    std::vector<std::unique_ptr<CustomCommand>> customCommands;
};

TEST_P(RendererTest, QuadsSharingAMaterialDrawInOneCall) {
    const int n = 50;
    // Fifty quads with six indices each: one call and 300 vertices.
    for (int i = 0; i < n; ++i) addQuad(makeQuad(i, 0, i + 1.0f, 1, kRed), white, state);
    renderer->render();
    EXPECT_EQ(renderer->getDrawnBatches(), 1);
    EXPECT_EQ(renderer->getDrawnVertices(), 6 * n);
}

TEST_P(RendererTest, AlternatingMaterialsDrawOneCallEach) {
    const int n = 9;
    // Neighbours never share a texture, and commands are not reordered to bring equal ones
    // together. That gives nine calls, where grouping by texture would give two.
    for (int i = 0; i < n; ++i) addQuad(makeQuad(i, 0, i + 1.0f, 1, kRed), i % 2 ? other : white, state);
    renderer->render();
    EXPECT_EQ(renderer->getDrawnBatches(), n);
    EXPECT_EQ(renderer->getDrawnVertices(), 6 * n);
}

TEST_P(RendererTest, UserUniformStateDrawsEachQuadAlone) {
    GLProgramState* tinted = tintState(kGreen);
    ASSERT_NE(tinted, nullptr);
    const int n = 4;
    // The quads have the same state and texture, which would otherwise make one batch; the user
    // uniform alone splits them into four calls.
    for (int i = 0; i < n; ++i) addQuad(makeQuad(i, 0, i + 1.0f, 1, kRed), white, tinted);
    renderer->render();
    EXPECT_EQ(renderer->getDrawnBatches(), n);
    EXPECT_EQ(renderer->getDrawnVertices(), 6 * n);
}

// The skip-batching quad comes after the batched ones: it is drawn after them, on top.
TEST_P(RendererTest, SkipBatchingQuadFlushesEarlierQuadsFirst) {
    GLProgramState* tinted = tintState(kGreen);
    ASSERT_NE(tinted, nullptr);
    addQuad(makeQuad(0, 0, 40, 40, kRed), white, state);
    addQuad(makeQuad(40, 0, 80, 40, kRed), white, state);
    addQuad(makeQuad(20, 0, 60, 40, kRed), white, tinted);
    addQuad(makeQuad(80, 0, 120, 40, kBlue), white, state);
    renderer->render();
    // The two red quads share a call, the green one goes alone, and the blue one starts a new
    // batch although its material is that of the reds.
    EXPECT_EQ(renderer->getDrawnBatches(), 3);
    EXPECT_EQ(readPixel(10, 20), (Pixel{255, 0, 0, 255}));
    // x = 30 and x = 50 lie where green, from 20 to 60, overlaps the first and the second red
    // quad. Red showing at either would mean the batch was drawn too late.
    EXPECT_EQ(readPixel(30, 20), (Pixel{0, 255, 0, 255}));
    EXPECT_EQ(readPixel(50, 20), (Pixel{0, 255, 0, 255}));
    EXPECT_EQ(readPixel(100, 20), (Pixel{0, 0, 255, 255}));
}

TEST_P(RendererTest, QuadDrawnThroughTheRendererShowsItsPixels) {
    addQuad(makeQuad(64, 64, 192, 128, kRed), white, state);
    Mat4 moved;
    Mat4::createTranslation(100, 0, 0, &moved);  // moved on the CPU into world space
    addQuad(makeQuad(0, 200, 20, 220, kBlue), white, state, 0, moved);
    renderer->render();
    EXPECT_EQ(renderer->getDrawnBatches(), 1) << "different transforms still share a call";
    struct Case {
        int x, y;
        Pixel expected;
    };
    // The red quad covers x from 64 up to 192 and y from 64 up to 128, so 64 and 191 are inside
    // while 63 and 192 are outside. The blue quad moves from x = 0 to x = 100: (110, 210) is blue
    // and its old place at (10, 210) stays empty.
    const Case cases[] = {
        {64, 64, {255, 0, 0, 255}},   {191, 127, {255, 0, 0, 255}}, {128, 100, {255, 0, 0, 255}},
        {63, 64, {0, 0, 0, 0}},       {192, 100, {0, 0, 0, 0}},     {100, 128, {0, 0, 0, 0}},
        {110, 210, {0, 0, 255, 255}}, {10, 210, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) EXPECT_EQ(readPixel(c.x, c.y), c.expected) << c.x << "," << c.y;
}

TEST_P(RendererTest, TrianglesShowTheirPixelsAndBatch) {
    Rectangle a(0, 0, 10, 10, kRed), b(20, 0, 30, 10, kGreen), c(40, 0, 50, 10, kBlue);
    addTriangles(a, state);
    addTriangles(b, state);
    addTriangles(c, state);
    renderer->render();
    // Each rectangle numbers its vertices from 0 to 3, so sharing a call requires the later ones'
    // indices to be shifted past the vertices already gathered. Without that, the green and blue
    // pixels would be missing.
    EXPECT_EQ(renderer->getDrawnBatches(), 1);
    EXPECT_EQ(renderer->getDrawnVertices(), 18);
    EXPECT_EQ(readPixel(5, 5), (Pixel{255, 0, 0, 255}));
    EXPECT_EQ(readPixel(25, 5), (Pixel{0, 255, 0, 255}));
    EXPECT_EQ(readPixel(45, 5), (Pixel{0, 0, 255, 255}));
}

TEST_P(RendererTest, BatchKindChangesAndZeroIdsBreakRuns) {
    struct Case {
        const char* sequence;  // t: triangles, q: quad, u: triangles with user uniforms
        ssize_t draws;
    };
    // A run ends when the kind changes, so ttqt is tt, q, t and makes three draws. A u has the id
    // 0, which does not match even another u: uu makes two draws, and tut three.
    const Case cases[] = {
        {"ttt", 1}, {"ttqt", 3}, {"qqtt", 2}, {"uu", 2}, {"tut", 3}, {"qtqt", 4},
    };
    GLProgramState* tinted = tintState(kGreen);
    ASSERT_NE(tinted, nullptr);
    for (const Case& c : cases) {
        // The rectangles are allocated one by one because the commands point into them while this
        // vector grows.
        std::vector<std::unique_ptr<Rectangle>> rects;
        for (const char* p = c.sequence; *p; ++p) {
            if (*p == 'q') {
                addQuad(makeQuad(0, 0, 1, 1, kRed), white, state);
                continue;
            }
            rects.push_back(std::make_unique<Rectangle>(0, 0, 1, 1, kRed));
            addTriangles(*rects.back(), *p == 'u' ? tinted : state);
        }
        // Counts add up over renders, so each sequence starts from zero.
        renderer->clearDrawStats();
        renderer->render();
        EXPECT_EQ(renderer->getDrawnBatches(), c.draws) << c.sequence;
    }
}

TEST_P(RendererTest, FullQuadBufferIsDrawnBeforeItOverflows) {
    // The first command fits the buffer alone, but 16380 + 5 = 16385 quads do not. The first must
    // be drawn when the second arrives, which makes two calls with no quad lost.
    std::vector<V3F_C4B_T2F_Quad> many(16380, makeQuad(0, 0, 1, 1, kRed));
    std::vector<V3F_C4B_T2F_Quad> five(5, makeQuad(0, 0, 1, 1, kRed));
    addQuads(many, white);
    addQuads(five, white);
    renderer->render();
    EXPECT_EQ(renderer->getDrawnBatches(), 2);
    EXPECT_EQ(renderer->getDrawnVertices(), 6 * (16380 + 5));
}

// One command larger than the whole buffer is drawn in buffer-sized pieces.
TEST_P(RendererTest, OversizedQuadCommandIsDrawnInPieces) {
    std::vector<V3F_C4B_T2F_Quad> quads(Renderer::MAX_QUADS + 1000, makeQuad(0, 0, 1, 1, kRed));
    // The last quad falls into the second piece and is the only blue one, so its pixel shows that
    // the piece draws its own vertices and not the start of the first piece again.
    quads.back() = makeQuad(200, 200, 210, 210, kBlue);
    addQuads(quads, white);
    renderer->render();
    EXPECT_EQ(renderer->getDrawnBatches(), 2);
    EXPECT_EQ(renderer->getDrawnVertices(), 6 * static_cast<ssize_t>(quads.size()));
    EXPECT_EQ(readPixel(205, 205), (Pixel{0, 0, 255, 255}));
}

TEST_P(RendererTest, OversizedTrianglesCommandIsRefusedWithOneLogLine) {
    // One vertex more than the buffer takes. The count of six indices is ordinary, so the refusal
    // can only come from the vertices.
    std::vector<V3F_C4B_T2F> vertices(Renderer::VBO_SIZE + 1);
    std::vector<unsigned short> indices(6, 0);
    Triangles t;
    t.vertices = vertices.data();
    t.indices = indices.data();
    t.vertexCount = static_cast<int64_t>(vertices.size());
    t.indexCount = 6;
    TrianglesCommand command;
    command.init(0, white, state, BlendFunc::ALPHA_PREMULTIPLIED, t, Mat4::IDENTITY, 0);
    // A new renderer starts with no draws counted, and the capture opens after initGLView so that
    // setup messages are not in it.
    Renderer own;
    own.initGLView();
    LogCapture log;
    for (int frame = 0; frame < 3; ++frame) {
        own.addCommand(&command);
        own.render();
    }
    EXPECT_EQ(own.getDrawnBatches(), 0);
    EXPECT_EQ(log.count("RENDERER: "), 1u) << "once, not every frame";
}

TEST_P(RendererTest, CommandsAreDrawnInTheOrderOfTheirLists) {
    struct Case {
        const char* name;
        float order;
        bool is3D;
        bool transparent;
        float depth;
    };
    // Queued in this order; drawn negatives (by order), opaque 3D, transparent 3D (far
    // first), plain 2D, positives (by order).
    const Case cases[] = {
        {"zero-a", 0, false, true, 0},  {"pos-5", 5, false, true, 0},  {"neg-1", -1, false, true, 0},
        {"t3d-near", 0, true, true, 1}, {"o3d-a", 0, true, false, 0},  {"neg-3", -3, false, true, 0},
        {"zero-b", 0, false, true, 0},  {"t3d-far", 0, true, true, 9}, {"pos-2", 2, false, true, 0},
        {"o3d-b", 0, true, false, 0},   {"pos-2b", 2, false, true, 0},
    };
    std::vector<std::string> drawn;
    for (const Case& c : cases) {
        // The callback refers to the table entry and to drawn, both of which outlive the render
        // below.
        CustomCommand* command = makeCustom(c.order, [&drawn, &c] { drawn.push_back(c.name); });
        command->set3D(c.is3D);
        command->setTransparent(c.transparent);
        command->setDepth(c.depth);
        renderer->addCommand(command);
    }
    renderer->render();
    // Commands with equal keys keep the order in which they were queued: pos-2 comes before pos-2b
    // and o3d-a before o3d-b, so the sorting has to be stable.
    const std::vector<std::string> expected = {"neg-3",  "neg-1",  "o3d-a", "o3d-b",  "t3d-far", "t3d-near",
                                               "zero-a", "zero-b", "pos-2", "pos-2b", "pos-5"};
    EXPECT_EQ(drawn, expected);
}

TEST_P(RendererTest, GroupDrawsItsQueueInPlace) {
    std::vector<std::string> drawn;
    // Makes a callback that notes its name when it runs. The name is captured by value since the
    // parameter is gone by then, while drawn is shared.
    auto record = [&drawn](const char* name) { return [&drawn, name] { drawn.push_back(name); }; };
    GroupCommand group;
    group.init(0);
    addCustom(0, record("before"));
    renderer->addCommand(&group);
    // From here until popGroup, added commands go to the group's queue and no longer to the main
    // one.
    renderer->pushGroup(group.getRenderQueueID());
    addCustom(0, record("inner-zero"));
    addCustom(-2, record("inner-negative"));
    renderer->popGroup();
    addCustom(0, record("after"));
    addCustom(-1, record("outer-negative"));
    renderer->render();
    // Orders are compared within one queue only. The inner -2 comes before the inner 0 but still
    // after the outer -1 and "before", because the whole group runs at the place where it was
    // queued.
    const std::vector<std::string> expected = {"outer-negative", "before", "inner-negative", "inner-zero",
                                               "after"};
    EXPECT_EQ(drawn, expected);
}

TEST_P(RendererTest, TwoDListsKeepDepthWritesOffAndTheQueueRestoresState) {
    // With depth testing for 2D off, the 2D lists must switch off what is turned on below, then
    // put it back.
    renderer->setDepthTest(false);
    // State the queue finds and must put back (set through the engine, which knows it).
    glStateTracker().setDepthTest(true);
    glStateTracker().setCullFace(true);
    glStateTracker().setDepthWrite(true);
    // Each value starts as the opposite of what is expected, so the test also fails if the
    // callback is not run.
    GLboolean writesInside = GL_TRUE;
    bool depthInside = true, cullInside = true, blendInside = false;
    // The state is read inside a command because it holds only while the list is being drawn.
    addCustom(0, [&] {
        glGetBooleanv(GL_DEPTH_WRITEMASK, &writesInside);
        depthInside = glIsEnabled(GL_DEPTH_TEST);
        cullInside = glIsEnabled(GL_CULL_FACE);
        blendInside = glIsEnabled(GL_BLEND);
    });
    renderer->render();
    EXPECT_EQ(writesInside, GL_FALSE);
    EXPECT_FALSE(depthInside);
    EXPECT_FALSE(cullInside);
    EXPECT_TRUE(blendInside);
    GLboolean writesAfter = GL_FALSE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &writesAfter);
    EXPECT_EQ(writesAfter, GL_TRUE);
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    // The mirror has to be put back along with GL. If the two differed, a later change through the
    // tracker could be skipped as already made.
    RenderState::StateBlock* mirror = RenderState::StateBlock::getDefaultState();
    EXPECT_TRUE(mirror->isDepthWrite());
    EXPECT_TRUE(mirror->isCullFace());
    glStateTracker().setDepthTest(false);
    glStateTracker().setCullFace(false);
}

TEST_P(RendererTest, DepthTestFor2DTurnsDepthWritesOn) {
    // The counterpart of the test above: 2D commands now write depth, and GL_LEQUAL lets a later
    // command at the same depth draw over an earlier one, which GL_LESS would reject.
    renderer->setDepthTest(true);
    GLboolean writesInside = GL_FALSE;
    GLint func = 0;
    addCustom(0, [&] {
        glGetBooleanv(GL_DEPTH_WRITEMASK, &writesInside);
        glGetIntegerv(GL_DEPTH_FUNC, &func);
    });
    renderer->render();
    // This is the director's renderer, which the other tests use as well, so the switch goes back
    // before the checks.
    renderer->setDepthTest(false);
    EXPECT_EQ(writesInside, GL_TRUE);
    EXPECT_EQ(func, GL_LEQUAL);
}

TEST_P(RendererTest, EachPassDrawsOnlyItsOwnCommands) {
    int runs = 0;
    addCustom(0, [&] { ++runs; });
    addQuad(makeQuad(0, 0, 1, 1, kRed), white, state);
    renderer->render();
    // Nothing was queued for this pass, so the callback and the quad must not be drawn a second
    // time.
    renderer->render();
    EXPECT_EQ(runs, 1);
    // The custom command does not count as a batch; the 1 is the quad of the first pass.
    EXPECT_EQ(renderer->getDrawnBatches(), 1);
}

TEST_P(RendererTest, ClearUsesTheClearColourAndLeavesDepthWritesOff) {
    renderer->setClearColor(Color4F(0, 0, 1, 1));
    renderer->clear();
    EXPECT_EQ(readPixel(3, 3), (Pixel{0, 0, 255, 255}));
    GLboolean writes = GL_TRUE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &writes);
    EXPECT_EQ(writes, GL_FALSE);
    // The renderer is shared, so blue must not stay as its clear colour.
    renderer->setClearColor(Color4F(0, 0, 0, 1));
}

// Buffers are reused from frame to frame: each frame must still draw its own indices, and a
// batch drawn after another in the same frame its own vertices.
TEST_P(RendererTest, EachFrameAndBatchDrawsItsOwnIndicesAndVertices) {
    const Pixel none{0, 0, 0, 0}, red{255, 0, 0, 255}, green{0, 255, 0, 255}, blue{0, 0, 255, 255};
    struct Frame {
        const char* name;
        bool collapsed;  // the first rectangle's indices all name one vertex: it draws nothing
        bool second;     // a second rectangle, so more indices than the frame before
        bool lead;       // a lone triangle first: the rectangles start off the quad pattern
        Pixel first, other, leading;
    };
    // The order of the frames matters, because each must draw correctly over whatever the one
    // before left in the buffers. The index counts run 6, 15, 12, 12, 6, 6, 12, 6. In the second
    // frame the triangle takes vertices 0 to 2, so the first rectangle uses 3, 4, 5, 6, 5, 4; the
    // third frame needs 0, 1, 2, 3, 2, 1 again.
    const Frame frames[] = {
        {"plain", false, false, false, red, none, none},
        {"a triangle before the rectangles", false, true, true, red, green, blue},
        {"rectangles alone again", false, true, false, red, green, none},
        {"and once more", false, true, false, red, green, none},
        {"same count, other indices", true, false, false, none, none, none},
        {"the indices come back", false, false, false, red, none, none},
        {"more indices", false, true, false, red, green, none},
        {"fewer and changed", true, false, false, none, none, none},
    };
    for (const Frame& f : frames) {
        SCOPED_TRACE(f.name);
        // Cleared directly to transparent black, so that an untouched pixel equals none.
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        Rectangle a(0, 0, 10, 10, kRed), b(20, 0, 30, 10, kGreen), c(40, 0, 50, 10, kBlue);
        c.indices[3] = c.indices[4] = c.indices[5] = 0;  // one triangle: the upper left half
        Triangles lone = c.triangles();
        // With three vertices instead of four, what follows starts at vertex 3, which is not a
        // multiple of four.
        lone.vertexCount = 3;
        lone.indexCount = 3;
        if (f.lead) {
            triangleCommands.push_back(std::make_unique<TrianglesCommand>());
            triangleCommands.back()->init(0, white, state, BlendFunc::ALPHA_PREMULTIPLIED, lone,
                                          Mat4::IDENTITY, 0);
            renderer->addCommand(triangleCommands.back().get());
        }
        // Six indices are still submitted, so the buffer is as long as for a normal rectangle and
        // only the contents differ. Stale indices would show up as red pixels.
        if (f.collapsed) std::fill(std::begin(a.indices), std::end(a.indices), 0);
        addTriangles(a, state);
        if (f.second) addTriangles(b, state);
        renderer->render();
        // Both halves of each rectangle: a wrong index pattern loses one of them.
        for (int x : {2, 7}) {
            // (2, 7) and (7, 2) lie on either side of the diagonal that the two triangles share.
            EXPECT_EQ(readPixel(x, 9 - x), f.first) << x;
            EXPECT_EQ(readPixel(20 + x, 9 - x), f.other) << x;
        }
        EXPECT_EQ(readPixel(42, 7), f.leading);
    }

    // Triangles, a quad, triangles: the second triangle batch refills the buffer the first
    // one was drawn from, within one render.
    glClear(GL_COLOR_BUFFER_BIT);
    Rectangle first(0, 20, 10, 30, kRed), last(40, 20, 50, 30, kGreen);
    addTriangles(first, state);
    // Splits the triangles into two batches; without it both rectangles would go out in a single
    // call and the buffer would be filled once.
    addQuad(makeQuad(20, 20, 30, 30, kBlue), white, state);
    addTriangles(last, state);
    // Removes the draws counted over the frames above, leaving exactly the three of this sequence.
    renderer->clearDrawStats();
    renderer->render();
    EXPECT_EQ(renderer->getDrawnBatches(), 3);
    // All three colours must survive: had the refill disturbed the first batch, the red rectangle
    // would be lost or drawn in the wrong place.
    EXPECT_EQ(readPixel(5, 25), red);
    EXPECT_EQ(readPixel(25, 25), blue);
    EXPECT_EQ(readPixel(45, 25), green);
}

INSTANTIATE_TEST_SUITE_P(BufferPaths, RendererTest, ::testing::ValuesIn(allBufferPaths()),
                         bufferPathTestName);

TEST(RendererWithoutView, RenderBeforeTheViewDropsTheCommands) {
    // initGLView is deliberately not called, so render has nowhere to draw and must not run the
    // callback.
    Renderer renderer;
    int runs = 0;
    CustomCommand command;
    command.func = [&] { ++runs; };
    renderer.addCommand(&command);
    renderer.render();
    EXPECT_EQ(runs, 0);
    renderer.render();
    EXPECT_EQ(runs, 0) << "dropped, not kept for later";
    EXPECT_FALSE(renderer.isGLViewAssigned());
}

TEST(RendererWithoutView, UnbalancedPopKeepsTheMainQueue) {
    Renderer renderer;
    const int group = renderer.createRenderQueue();
    renderer.pushGroup(group);
    renderer.popGroup();
    CustomCommand command;
    renderer.addCommand(&command);
    // The main queue and the one created above make two. After the push and pop, the command goes
    // to the main queue and adds no further one.
    EXPECT_EQ(renderer.getRenderQueueCount(), 2u);
}

}  // namespace ge2d::test
