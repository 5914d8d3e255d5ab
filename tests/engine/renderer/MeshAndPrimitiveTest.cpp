/*
 * Draws coloured 20 by 20 squares with PrimitiveCommand and MeshCommand, then compares the
 * renderer's batch and vertex counts and the pixels on screen with what was queued. Vertices go
 * into buffers, the attribute layout goes into a vertex stream or into the shared program state,
 * and a command ties them together until Renderer::render draws it. Commands are queued by
 * address, so they and their buffers must last until render returns. The suite runs once for each
 * buffer path, and the fixture selects the path before anything is queued.
 */
#include <GLES2/gl2.h>

#include <string>

#include "RendererTestSupport.h"
#include "director/Director.h"
#include "renderer/GLProgramState.h"
#include "renderer/GLStateCache.h"
#include "renderer/MeshCommand.h"
#include "renderer/Primitive.h"
#include "renderer/PrimitiveCommand.h"
#include "renderer/RenderState.h"
#include "renderer/Renderer.h"

namespace ge2d::test {

namespace {

using Pixel = std::array<uint8_t, 4>;

// 16 bytes with no padding: three floats take bytes 0 to 11 and the colour takes 12 to 15. The
// colour offset of 12 used by the streams and attribute pointers below depends on this layout.
struct ColouredVertex {
    float x, y, z;
    uint8_t r, g, b, a;
};

// A square of two triangles at [x0, x0 + 20) x [0, 20) in one colour.
void square(float x0, Color4B c, ColouredVertex out[4]) {
    const float xs[4] = {x0, x0, x0 + 20, x0 + 20}, ys[4] = {20, 0, 20, 0};
    for (int i = 0; i < 4; ++i) out[i] = {xs[i], ys[i], 0, c.r, c.g, c.b, c.a};
}

// The corners are (x0, 20), (x0, 0), (x0 + 20, 20) and (x0 + 20, 0). The two triangles share the
// diagonal from corner 1 to corner 2 and wind the same way.
const uint16_t kSquareIndices[6] = {0, 1, 2, 3, 2, 1};

}  // namespace

class MeshAndPrimitiveTest : public GLTest, public ::testing::WithParamInterface<BufferPath> {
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
        // The director's renderer is shared between tests and its counts add up, while the tests
        // compare absolute numbers.
        renderer->clearDrawStats();
        state = GLProgramState::getOrCreateWithGLProgramName("ShaderPositionColor");
        ASSERT_NE(state, nullptr);
    }
    // The program state comes from a cache and holds the attribute pointers a test has set.
    // Destroying the cache keeps them from reaching the next test.
    void TearDown() override {
        restoreExtensions();
        GLProgramStateCache::destroyInstance();
        RenderState::finalize();
    }

    // A square at the origin in one colour, in a vertex and an index buffer, with the
    // state's attributes pointing into it.
    void meshBuffers(Color4B colour, GLuint buffers[2]) {
        ColouredVertex vertices[4];
        square(0, colour, vertices);
        glGenBuffers(2, buffers);
        glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
        // GL copies the data here, so the local vertex array may go out of scope on return.
        glBufferData(GL_ARRAY_BUFFER, sizeof vertices, vertices, GL_STATIC_DRAW);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof kSquareIndices, kSquareIndices, GL_STATIC_DRAW);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
        // With both buffers unbound, nullptr and 12 are byte offsets; they gain a meaning when the
        // mesh's vertex buffer is bound for drawing.
        state->setVertexAttribPointer("a_position", 3, GL_FLOAT, GL_FALSE, sizeof(ColouredVertex), nullptr);
        state->setVertexAttribPointer("a_color", 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(ColouredVertex),
                                      reinterpret_cast<GLvoid*>(12));
    }

    Renderer* renderer = nullptr;
    GLProgramState* state = nullptr;
};

TEST_P(MeshAndPrimitiveTest, PrimitiveDrawsIndexedStreams) {
    ColouredVertex vertices[4];
    square(10, Color4B(255, 0, 0, 255), vertices);
    VertexBuffer* vbo = VertexBuffer::create(sizeof(ColouredVertex), 4);
    IndexBuffer* ibo = IndexBuffer::create(IndexBuffer::IndexType::INDEX_TYPE_SHORT_16, 6);
    ASSERT_TRUE(vbo && ibo);
    ASSERT_TRUE(vbo->updateVertices(vertices, 4, 0));
    ASSERT_TRUE(ibo->updateIndices(kSquareIndices, 6, 0));
    // Four vertices from position 1 would need five places in a buffer of four, so the update must
    // be refused.
    EXPECT_FALSE(vbo->updateVertices(vertices, 4, 1)) << "past the end of the buffer";
    VertexData* data = VertexData::create();
    VertexStreamAttribute position;
    position.semantic = 0, position.size = 3, position.type = GL_FLOAT, position.offset = 0;
    VertexStreamAttribute colour;
    colour.semantic = 1, colour.size = 4, colour.type = GL_UNSIGNED_BYTE, colour.normalize = true,
    colour.offset = 12;
    ASSERT_TRUE(data->setStream(vbo, position));
    ASSERT_TRUE(data->setStream(vbo, colour));
    // Both streams read the same vertex buffer, at offsets 0 and 12; streams are counted by
    // attribute, not by buffer.
    EXPECT_EQ(data->getVertexStreamCount(), 2u);
    Primitive* primitive = Primitive::create(data, ibo, GL_TRIANGLES);
    ASSERT_NE(primitive, nullptr);
    primitive->setCount(6);

    PrimitiveCommand command;
    command.init(0, 0, state, BlendFunc::DISABLE, primitive, Mat4::IDENTITY, 0);
    renderer->addCommand(&command);
    renderer->render();
    EXPECT_EQ(renderer->getDrawnBatches(), 1);
    // Vertices are counted by index: the square has four corners but is drawn with six indices.
    EXPECT_EQ(renderer->getDrawnVertices(), 6);
    // The square covers x from 10 up to 30, so 15 lies inside it and 35 outside.
    EXPECT_EQ(readPixel(15, 10), (Pixel{255, 0, 0, 255}));
    EXPECT_EQ(readPixel(35, 10), (Pixel{0, 0, 0, 0}));
    enableGLVertexAttribs(0);
}

TEST_P(MeshAndPrimitiveTest, MeshesOfOneMaterialShareTheirSetup) {
    GLuint buffers[2];
    meshBuffers(Color4B(0, 255, 0, 255), buffers);

    MeshCommand meshes[3];
    const float xs[3] = {0, 40, 80};
    for (int i = 0; i < 3; ++i) {
        Mat4 mv;
        // Each mesh reuses the square at the origin and is placed by its matrix. The second covers
        // x from 40 to 60 and y from 30 to 50, so the reads at x + 10 and 40 hit the centres and x
        // = 30 falls into a gap.
        Mat4::createTranslation(xs[i], 30, 0, &mv);
        meshes[i].init(0, 0, state, nullptr, buffers[0], buffers[1], GL_TRIANGLES, GL_UNSIGNED_SHORT, 6, mv,
                       0);
        // The ids are 7, 7, 8: the first two meshes form one run and the third starts another.
        // Sharing saves only the setup; each mesh still makes its own draw call, hence 3 batches
        // and 18 vertices.
        meshes[i].setMaterialID(i < 2 ? 7 : 8);
        renderer->addCommand(&meshes[i]);
    }
    renderer->render();
    EXPECT_EQ(renderer->getDrawnBatches(), 3);
    EXPECT_EQ(renderer->getDrawnVertices(), 18);
    for (float x : xs) EXPECT_EQ(readPixel(static_cast<int>(x) + 10, 40), (Pixel{0, 255, 0, 255})) << x;
    EXPECT_EQ(readPixel(30, 40), (Pixel{0, 0, 0, 0}));
    // The mesh that opens a run builds the vertex array object, on the paths that use them; the
    // plain path leaves the name at 0.
    EXPECT_EQ(meshes[0].getVAO() != 0, GetParam() != BufferPath::Plain);
    EXPECT_EQ(meshes[1].getVAO(), 0u) << "drawn with the first mesh's setup";

    // The same frame again reuses the VAO already built.
    const GLuint vao = meshes[0].getVAO();
    for (MeshCommand& mesh : meshes) renderer->addCommand(&mesh);
    renderer->render();
    EXPECT_EQ(meshes[0].getVAO(), vao);
    // Turning the arrays off also unbinds any vertex array object, so none is bound when the
    // buffers are deleted.
    enableGLVertexAttribs(0);
    glDeleteBuffers(2, buffers);
}

// Draws are counted by the renderer that runs the commands, not by the director's.
TEST_P(MeshAndPrimitiveTest, CountsLandInTheRendererThatRunsTheCommands) {
    ColouredVertex vertices[4];
    square(0, Color4B(0, 0, 255, 255), vertices);
    GLuint buffers[2];
    meshBuffers(Color4B(0, 0, 255, 255), buffers);
    VertexBuffer* vbo = VertexBuffer::create(sizeof(ColouredVertex), 4);
    IndexBuffer* ibo = IndexBuffer::create(IndexBuffer::IndexType::INDEX_TYPE_SHORT_16, 6);
    VertexData* data = VertexData::create();
    ASSERT_TRUE(vbo && ibo && data);
    ASSERT_TRUE(vbo->updateVertices(vertices, 4, 0));
    ASSERT_TRUE(ibo->updateIndices(kSquareIndices, 6, 0));
    VertexStreamAttribute position;
    position.semantic = 0, position.size = 3, position.type = GL_FLOAT, position.offset = 0;
    ASSERT_TRUE(data->setStream(vbo, position));
    Primitive* primitive = Primitive::create(data, ibo, GL_TRIANGLES);
    ASSERT_NE(primitive, nullptr);
    primitive->setCount(6);

    Renderer second;
    // Needed before render, since a renderer without its view drops the commands it was given.
    second.initGLView();
    PrimitiveCommand drawPrimitive;
    drawPrimitive.init(0, 0, state, BlendFunc::DISABLE, primitive, Mat4::IDENTITY, 0);
    MeshCommand drawMesh;
    drawMesh.init(0, 0, state, nullptr, buffers[0], buffers[1], GL_TRIANGLES, GL_UNSIGNED_SHORT, 6,
                  Mat4::IDENTITY, 0);
    drawMesh.setMaterialID(3);
    MeshCommand drawAlone;  // not batched: run with execute
    drawAlone.init(0, 0, state, nullptr, buffers[0], buffers[1], GL_TRIANGLES, GL_UNSIGNED_SHORT, 6,
                   Mat4::IDENTITY, 0);
    drawAlone.setSkipBatching(true);
    // One command of each way to draw: a primitive, a mesh run with a material id, and a mesh
    // executed alone. Each draws 6 indices, which gives 3 batches and 18 vertices. All three
    // squares cover the same place in the same blue, so the counts are what tells them apart.
    for (RenderCommand* command :
         std::initializer_list<RenderCommand*>{&drawPrimitive, &drawMesh, &drawAlone})
        second.addCommand(command);
    second.render();
    EXPECT_EQ(second.getDrawnBatches(), 3);
    EXPECT_EQ(second.getDrawnVertices(), 18);
    EXPECT_EQ(renderer->getDrawnBatches(), 0) << "the director's renderer ran nothing";
    EXPECT_EQ(renderer->getDrawnVertices(), 0);
    EXPECT_EQ(readPixel(10, 10), (Pixel{0, 0, 255, 255}));
    enableGLVertexAttribs(0);
    glDeleteBuffers(2, buffers);
}

INSTANTIATE_TEST_SUITE_P(BufferPaths, MeshAndPrimitiveTest, ::testing::ValuesIn(allBufferPaths()),
                         bufferPathTestName);

}  // namespace ge2d::test
