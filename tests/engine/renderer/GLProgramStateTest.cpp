/*
 * Checks how a GLProgramState stores uniform and attribute values by name and hands them to GL
 * when applied. States come from a shared cache, one for each program, so a value set in one test
 * would still be there in the next if the fixture didn't destroy the cache. The tests set values,
 * call apply or applyUniforms, then query GL itself for what arrived. The last one relinks the
 * program between two applies to show that the stored values outlive the link.
 */
#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

#include "RendererTestSupport.h"
#include "director/Director.h"
#include "scene/events/EventDispatcher.h"
#include "renderer/GLExtensions.h"
#include "renderer/GLProgram.h"
#include "renderer/GLProgramCache.h"
#include "renderer/GLProgramState.h"
#include "renderer/GLStateCache.h"

namespace ge2d::test {

namespace {

// GE_MVPMatrix is used without being declared, so the build has to supply the declaration or this
// stage won't compile.
const char* kVertex =
    "attribute vec4 a_position; attribute vec2 a_texCoord; varying vec2 v_uv;"
    "void main() { v_uv = a_texCoord; gl_Position = GE_MVPMatrix * a_position; }";
// Every uniform feeds the output colour, because a linker may drop one that has no effect, and its
// lookup by name would then fail.
const char* kUniformFragment =
    "uniform vec4 u_tint; uniform float u_level; uniform mat4 u_matrix; uniform sampler2D u_extra; varying "
    "vec2 v_uv;"
    "void main() { gl_FragColor = u_tint * u_level * u_matrix[1].y + texture2D(u_extra, v_uv); }";

// Has room for four floats. GL writes as many as the uniform holds, so a matrix read through this
// would overrun the array.
std::array<float, 4> uniform4(GLuint program, GLint location) {
    std::array<float, 4> v{};
    glGetUniformfv(program, location, v.data());
    return v;
}

}  // namespace

class GLProgramStateTest : public GLTest {
protected:
    // The record of GL state is dropped after the base set-up, so the test doesn't start from what
    // an earlier one left in it.
    void SetUp() override {
        GLTest::SetUp();
        invalidateGLStateCache();
    }
    // The cache owns the states, so the next test gets new ones without the uniforms and callbacks
    // set here.
    void TearDown() override { GLProgramStateCache::destroyInstance(); }
};

TEST_F(GLProgramStateTest, OneSharedStatePerProgram) {
    GLProgramState* a = GLProgramState::getOrCreateWithGLProgramName("ShaderPositionTextureColor_noMVP");
    GLProgramState* b = GLProgramState::getOrCreateWithGLProgramName("ShaderPositionTextureColor_noMVP");
    GLProgramState* other = GLProgramState::getOrCreateWithGLProgramName("ShaderPositionColor");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, other);
    EXPECT_EQ(a, GLProgramState::getOrCreateWithGLProgram(a->getGLProgram()));
    EXPECT_EQ(GLProgramState::getOrCreateWithGLProgramName("NoSuchProgram"), nullptr);
    // Three lookups have returned this state and the count is still 1, so a lookup gives the
    // caller no reference. Code that keeps a state beyond the life of the cache has to retain it.
    EXPECT_EQ(a->getReferenceCount(), 1u) << "the cache holds the only reference";
    EXPECT_FALSE(a->hasUserUniforms());
    EXPECT_EQ(a->getVertexAttribCount(), 3);
}

TEST_F(GLProgramStateTest, UserUniformsAreSetOnlyByTheirNames) {
    GLProgram* program = GLProgram::createWithByteArrays(kVertex, kUniformFragment);
    ASSERT_NE(program, nullptr);
    GLProgramState* state = GLProgramState::getOrCreateWithGLProgram(program);
    // The four are u_tint, u_level, u_matrix and u_extra; the built-in matrix of the vertex stage
    // isn't counted.
    EXPECT_EQ(state->getUniformCount(), 4);
    EXPECT_TRUE(state->hasUserUniforms());
    EXPECT_EQ(state->getUniformValue("GE_MVPMatrix"), nullptr);
    EXPECT_EQ(state->getUniformValue("u_unknown"), nullptr);

    state->setUniformVec4("u_tint", Vec4(0.25f, 0.5f, 0.75f, 1));
    state->setUniformFloat("u_level", 3);
    state->setUniformFloat("u_unknown", 9);  // not a uniform of the program: nothing happens
    Mat4 m;
    // Matrices are stored by columns, so element 5 is column 1, row 1 (1 * 4 + 1), the one the
    // shader reads as u_matrix[1].y.
    m.m[5] = 7;
    state->setUniformMat4("u_matrix", m);
    const GLuint texture = makeSolidTexture(1, 1, Color4B(255, 255, 255, 255));
    state->setUniformTexture("u_extra", texture);
    state->apply(Mat4::IDENTITY);

    const GLuint name = program->getProgram();
    EXPECT_EQ(uniform4(name, program->getUniform("u_tint")->location),
              (std::array<float, 4>{0.25f, 0.5f, 0.75f, 1}));
    float level = 0;
    glGetUniformfv(name, program->getUniform("u_level")->location, &level);
    EXPECT_EQ(level, 3);
    float matrix[16];
    glGetUniformfv(name, program->getUniform("u_matrix")->location, matrix);
    EXPECT_EQ(matrix[5], 7);
    GLint unit = -1;
    glGetUniformiv(name, program->getUniform("u_extra")->location, &unit);
    EXPECT_EQ(unit, 1) << "extra samplers leave unit 0 to the command's texture";
    // GL answers the texture binding query for the active unit, so unit 1 has to be selected
    // first.
    glActiveTexture(GL_TEXTURE1);
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(bound, static_cast<GLint>(texture));
    deleteGLTexture(texture);
}

TEST_F(GLProgramStateTest, CallbackUniformRunsAtApply) {
    GLProgram* program = GLProgram::createWithByteArrays(kVertex, kUniformFragment);
    ASSERT_NE(program, nullptr);
    GLProgramState* state = GLProgramState::getOrCreateWithGLProgram(program);
    int calls = 0;
    // The state keeps this callback, which refers to locals of the test, so it must not be applied
    // again once the test has returned.
    state->setUniformCallback("u_level", [&](GLProgram* p, Uniform* u) {
        ++calls;
        EXPECT_EQ(p, program);
        EXPECT_EQ(u->name, "u_level");
    });
    state->applyUniforms();
    state->applyUniforms();
    // One call for each applyUniforms: the callback isn't skipped the second time as an unchanged
    // value might be.
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(state->getUniformValue("u_level")->getType(), UniformValue::Type::CALLBACK_FN);
}

TEST_F(GLProgramStateTest, WithoutEnabledAttributesApplyLeavesArraysAndVAOAlone) {
    GLProgramState* state = GLProgramState::getOrCreateWithGLProgramName("ShaderPositionTextureColor_noMVP");
    ASSERT_NE(state, nullptr);
    // 0x10 is bit 4, an array this program doesn't use. If apply set its own empty mask, array 4
    // would be switched off and the last check would fail.
    enableGLVertexAttribs(0x10);
    // Stays 0 where the extension is absent, which skips the checks on the vertex array object.
    GLuint vao = 0;
    if (glext::hasVertexArrayObject()) {
        glext::functions().genVertexArrays(1, &vao);
        bindGLVAO(vao);
    }
    state->apply(Mat4::IDENTITY);
    EXPECT_EQ(state->getVertexAttribsFlags(), 0u);
    if (vao) {
        GLint bound = 0;
        glGetIntegerv(GL_VERTEX_ARRAY_BINDING_OES, &bound);
        EXPECT_EQ(bound, static_cast<GLint>(vao));
        // Enabled arrays belong to the bound vertex array object. Array 4 was enabled before the
        // new object was bound, so that object must be unbound before the query below.
        bindGLVAO(0);
        glext::functions().deleteVertexArrays(1, &vao);
    }
    GLint enabled = 0;
    glGetVertexAttribiv(4, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
    EXPECT_EQ(enabled, 1);
    enableGLVertexAttribs(0);
}

TEST_F(GLProgramStateTest, EnabledAttributesSetTheirMaskAndPointers) {
    GLProgramState* state = GLProgramState::getOrCreateWithGLProgramName("ShaderPositionTextureColor_noMVP");
    ASSERT_NE(state, nullptr);
    // Static because GL keeps the bare address after apply, and it should stay valid when the test
    // has returned.
    static float positions[12] = {};
    state->setVertexAttribPointer("a_position", 3, GL_FLOAT, GL_FALSE, 0, positions);
    state->setVertexAttribPointer("a_unknown", 3, GL_FLOAT, GL_FALSE, 0, positions);
    int callbacks = 0;
    state->setVertexAttribCallback("a_color", [&](VertexAttrib* attrib) {
        ++callbacks;
        EXPECT_EQ(attrib->index, 1u);
    });
    // With no array buffer bound, GL takes the pointer as an address in client memory; otherwise
    // it would be an offset into the buffer.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    state->apply(Mat4::IDENTITY);
    // Bit 0 for a_position and bit 1 for a_color give 1 | 2 = 3. An attribute set by callback
    // counts like one set by pointer, and a_unknown adds nothing.
    EXPECT_EQ(state->getVertexAttribsFlags(), 0x3u);
    EXPECT_EQ(callbacks, 1);
    void* pointer = nullptr;
    glGetVertexAttribPointerv(0, GL_VERTEX_ATTRIB_ARRAY_POINTER, &pointer);
    EXPECT_EQ(pointer, positions);
    GLint enabled = 0;
    glGetVertexAttribiv(1, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
    EXPECT_EQ(enabled, 1);
    enableGLVertexAttribs(0);
}

// Reloading the lights relinks the lit programs in place; their shared states keep working.
TEST_F(GLProgramStateTest, StateSurvivesARelinkOfItsProgram) {
    GLProgramState* state = GLProgramState::getOrCreateWithGLProgramName("Shader3DPositionNormal");
    ASSERT_NE(state, nullptr);
    state->setUniformVec4("u_color", Vec4(0.5f, 0.25f, 1, 1));
    state->applyUniforms();
    GLProgram* program = state->getGLProgram();
    const uint32_t links = program->getLinkCount();
    EventDispatcher* dispatcher = Director::getInstance()->getEventDispatcher();
    dispatcher->setEnabled(true);
    dispatcher->dispatchCustomEvent("config_file_loaded");
    ASSERT_EQ(program->getLinkCount(), links + 1);
    ASSERT_NE(program->getUniform("u_color"), nullptr);
    // A link resets uniforms to zero, so the colour read below must have been sent again from the
    // state, which was not told its value a second time.
    state->apply(Mat4::IDENTITY);
    EXPECT_EQ(uniform4(program->getProgram(), program->getUniform("u_color")->location),
              (std::array<float, 4>{0.5f, 0.25f, 1, 1}));
    // The stored value has to refer to the program's present uniform record, since a location from
    // before the link may no longer hold.
    EXPECT_EQ(state->getUniformValue("u_color")->getUniform(), program->getUniform("u_color"));
}

}  // namespace ge2d::test
