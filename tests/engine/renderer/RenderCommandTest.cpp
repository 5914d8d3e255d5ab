/*
 * Checks what render commands store after construction and init, without drawing anything. The
 * centre is the material id, worked out from program, texture and blend pair: equal ids let
 * neighbouring commands share a draw call, while 0 means the command is not to be merged. The
 * tests follow when init computes the id, keeps it or sets it to 0, and which flags and values a
 * second init replaces. The rest covers the trimming of index counts, the reuse of group queue
 * ids, and the callback of a custom command.
 */
#include <GLES2/gl2.h>

#include "RendererTestSupport.h"
#include "director/Director.h"
#include "renderer/CustomCommand.h"
#include "renderer/GLProgram.h"
#include "renderer/GLProgramState.h"
#include "renderer/GroupCommand.h"
#include "renderer/QuadCommand.h"
#include "renderer/Renderer.h"
#include "renderer/TrianglesCommand.h"

namespace ge2d::test {

namespace {

const char* kUniformVertex = "attribute vec4 a_position; void main() { gl_Position = a_position; }";
// u_tint is a uniform of the shader's own, which is what makes the state report user uniforms.
const char* kUniformFragment = "uniform vec4 u_tint; void main() { gl_FragColor = u_tint; }";

}  // namespace

class RenderCommandTest : public GLTest {
protected:
    void TearDown() override { GLProgramStateCache::destroyInstance(); }

    GLProgramState* plainState() {
        return GLProgramState::getOrCreateWithGLProgramName("ShaderPositionTextureColor_noMVP");
    }
    // Builds a new program on each call, and gives null if that fails so the test can assert on
    // it.
    GLProgramState* uniformState() {
        GLProgram* program = GLProgram::createWithByteArrays(kUniformVertex, kUniformFragment);
        return program ? GLProgramState::getOrCreateWithGLProgram(program) : nullptr;
    }
};

TEST_F(RenderCommandTest, DefaultsOfEveryKind) {
    QuadCommand quad;
    TrianglesCommand triangles;
    CustomCommand custom;
    struct Case {
        const RenderCommand* command;
        RenderCommand::Type type;
    };
    const Case cases[] = {{&quad, RenderCommand::Type::QUAD_COMMAND},
                          {&triangles, RenderCommand::Type::TRIANGLES_COMMAND},
                          {&custom, RenderCommand::Type::CUSTOM_COMMAND}};
    // No init has run here, so these are the constructors' values. Init compares its arguments
    // with some of them, as ReinitWithSameMaterialKeepsTheId shows.
    for (const Case& c : cases) {
        EXPECT_EQ(c.command->getType(), c.type);
        EXPECT_TRUE(c.command->isTransparent());
        EXPECT_FALSE(c.command->isSkipBatching());
        EXPECT_FALSE(c.command->is3D());
        EXPECT_EQ(c.command->getDepth(), 0.0f);
        EXPECT_EQ(c.command->getGlobalOrder(), 0.0f);
    }
    EXPECT_EQ(quad.getBlendType(), BlendFunc::DISABLE);
    EXPECT_EQ(quad.getModelView(), Mat4::IDENTITY);
}

TEST_F(RenderCommandTest, MaterialIdFollowsProgramTextureAndBlend) {
    GLProgramState* state = plainState();
    GLProgramState* other = GLProgramState::getOrCreateWithGLProgramName("ShaderPositionTextureColor");
    ASSERT_TRUE(state && other);
    V3F_C4B_T2F_Quad quad;
    // Uses a new command each time, so no id can be carried over from the previous call. Nothing
    // is drawn, so texture names 5 and 6 need not exist in GL.
    auto idOf = [&](GLuint texture, GLProgramState* s, BlendFunc blend) {
        QuadCommand command;
        command.init(0, texture, s, blend, &quad, 1, Mat4::IDENTITY, 0);
        return command.getMaterialID();
    };
    const uint32_t base = idOf(5, state, BlendFunc::ALPHA_PREMULTIPLIED);
    EXPECT_NE(base, 0u);
    EXPECT_EQ(idOf(5, state, BlendFunc::ALPHA_PREMULTIPLIED), base);
    // Each of these calls changes one input and keeps the other two, so an id that ignored that
    // input would fail here.
    EXPECT_NE(idOf(6, state, BlendFunc::ALPHA_PREMULTIPLIED), base);
    EXPECT_NE(idOf(5, other, BlendFunc::ALPHA_PREMULTIPLIED), base);
    EXPECT_NE(idOf(5, state, BlendFunc::ALPHA_NON_PREMULTIPLIED), base);
    // Source and destination are not interchangeable.
    EXPECT_NE(idOf(5, state, BlendFunc{GL_ONE_MINUS_SRC_ALPHA, GL_ONE}), base);
    // Quads and triangles of one material share the id.
    TrianglesCommand triangles;
    triangles.init(0, 5, state, BlendFunc::ALPHA_PREMULTIPLIED, Triangles(), Mat4::IDENTITY, 0);
    EXPECT_EQ(triangles.getMaterialID(), base);
    // The id takes the GL program's name, not the address of the state object, so two states over
    // one program would get the same id.
    EXPECT_EQ(base,
              computeMaterialID(state->getGLProgram()->getProgram(), 5, BlendFunc::ALPHA_PREMULTIPLIED));
}

TEST_F(RenderCommandTest, ReinitWithSameMaterialKeepsTheId) {
    V3F_C4B_T2F_Quad quad;
    QuadCommand fresh;
    // Texture 0, a null state and BlendFunc::DISABLE are what a new command already holds. Init
    // sees no change of material, and the null state does no harm.
    fresh.init(0, 0, nullptr, BlendFunc::DISABLE, &quad, 1, Mat4::IDENTITY, 0);
    EXPECT_EQ(fresh.getMaterialID(), 0u) << "same as the constructor's values: no id computed";

    GLProgramState* state = plainState();
    QuadCommand command;
    command.init(0, 3, state, BlendFunc::ALPHA_PREMULTIPLIED, &quad, 1, Mat4::IDENTITY, 0);
    const uint32_t id = command.getMaterialID();
    Mat4 moved;
    moved.translate(5, 0, 0);
    // Order and matrix change but the material does not: the id is kept, while the other two must
    // still be stored.
    command.init(2, 3, state, BlendFunc::ALPHA_PREMULTIPLIED, &quad, 1, moved, 0);
    EXPECT_EQ(command.getMaterialID(), id);
    EXPECT_EQ(command.getGlobalOrder(), 2.0f);
    EXPECT_EQ(command.getModelView(), moved);
}

TEST_F(RenderCommandTest, UserUniformsSkipBatchingOfQuadsButOnlyZeroTheTrianglesId) {
    GLProgramState* state = uniformState();
    ASSERT_NE(state, nullptr);
    ASSERT_TRUE(state->hasUserUniforms());
    V3F_C4B_T2F_Quad quad;
    QuadCommand quads;
    quads.init(0, 1, state, BlendFunc::ALPHA_PREMULTIPLIED, &quad, 1, Mat4::IDENTITY, 0);
    // Uniform values belong to the state and not to the vertices, so such quads are marked to be
    // drawn alone. Triangles get only the id 0, which is enough for the renderer to end a run at
    // them.
    EXPECT_TRUE(quads.isSkipBatching());
    EXPECT_EQ(quads.getMaterialID(), 0u);

    TrianglesCommand triangles;
    triangles.init(0, 1, state, BlendFunc::ALPHA_PREMULTIPLIED, Triangles(), Mat4::IDENTITY, 0);
    EXPECT_FALSE(triangles.isSkipBatching());
    EXPECT_EQ(triangles.getMaterialID(), 0u);

    // Back to a state without uniforms: batching again.
    quads.init(0, 1, plainState(), BlendFunc::ALPHA_PREMULTIPLIED, &quad, 1, Mat4::IDENTITY, 0);
    EXPECT_FALSE(quads.isSkipBatching());
    EXPECT_NE(quads.getMaterialID(), 0u);
}

TEST_F(RenderCommandTest, TriangleIndexCountIsCutToWholeTriangles) {
    struct Case {
        int64_t given, kept;
    };
    // The kept count is the given one less its remainder by 3: 98 leaves 2, so 96 indices or 32
    // triangles remain, and 2 indices make no triangle at all.
    const Case cases[] = {{7, 6}, {6, 6}, {2, 0}, {0, 0}, {98, 96}};
    for (const Case& c : cases) {
        Triangles t;
        t.indexCount = c.given;
        TrianglesCommand command;
        command.init(0, 0, nullptr, BlendFunc::DISABLE, t, Mat4::IDENTITY, 0);
        EXPECT_EQ(command.getIndexCount(), c.kept) << c.given;
    }
}

TEST_F(RenderCommandTest, RenderAs3DFlagSetsAndClears3D) {
    CustomCommand command;
    command.init(0, Mat4::IDENTITY, RenderCommand::FLAGS_RENDER_AS_3D);
    EXPECT_TRUE(command.is3D());
    command.initWithGlobalOrder(4);
    EXPECT_TRUE(command.is3D()) << "the order-only init leaves 3D in place";
    EXPECT_EQ(command.getGlobalOrder(), 4.0f);
    command.setDepth(3);
    // The bits 1 and 2 do not include the 3D flag, so a full init clears it. It also replaces the
    // depth of 3 set by hand just above.
    command.init(1, Mat4::IDENTITY, 1 | 2);
    EXPECT_FALSE(command.is3D());
    EXPECT_EQ(command.getDepth(), 0.0f);
}

TEST_F(RenderCommandTest, GroupIdsAreUniqueWhileAliveAndReusedAfter) {
    Renderer* renderer = Director::getInstance()->getRenderer();  // the queues' owner
    auto* first = new GroupCommand();
    auto* second = new GroupCommand();
    // Read before the delete, because the id is needed afterwards to recognise its reuse.
    const int secondId = second->getRenderQueueID();
    EXPECT_NE(first->getRenderQueueID(), secondId);
    EXPECT_GT(first->getRenderQueueID(), 0) << "queue 0 is the main queue";
    delete second;
    // Counted after the delete, so an unchanged count shows that third took over an existing queue
    // and did not add one.
    const size_t queues = renderer->getRenderQueueCount();
    auto* third = new GroupCommand();
    EXPECT_EQ(third->getRenderQueueID(), secondId);
    EXPECT_EQ(renderer->getRenderQueueCount(), queues) << "no new queue";
    const int firstId = first->getRenderQueueID();
    // Init sets the order but must keep the queue, since commands may already have been sent to
    // that id.
    first->init(5);
    EXPECT_EQ(first->getRenderQueueID(), firstId);
    EXPECT_EQ(first->getGlobalOrder(), 5.0f);
    delete first;
    delete third;
}

TEST_F(RenderCommandTest, CustomCommandRunsItsCallbackIfAny) {
    Renderer renderer;
    CustomCommand command;
    // Calling an empty std::function throws, so execute has to test for a callback first.
    command.execute(renderer);  // nothing set: nothing happens
    int runs = 0;
    command.func = [&] { ++runs; };
    command.execute(renderer);
    EXPECT_EQ(runs, 1);
}

}  // namespace ge2d::test
