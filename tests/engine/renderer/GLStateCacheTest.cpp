/*
 * Reads GL state back to show that the engine's cached setters for programs, blending, textures,
 * attribute arrays and vertex array objects issue a call when the remembered value changes and
 * skip it when it does not. The usual method is to change GL directly, repeat the cached call and
 * see whether the direct change survives. Cache and GL must therefore agree at the start of a
 * test, which the fixture arranges by invalidating the cache. Further tests check that
 * GLTest::SetUp resets both GL and the tracker, and that extension support follows the extension
 * string and not the context alone.
 */
#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

#include "RendererTestSupport.h"
#include "director/Director.h"
#include "renderer/GLExtensions.h"
#include "renderer/GLProgram.h"
#include "renderer/GLStateCache.h"
#include "renderer/GLStateTracker.h"
#include "renderer/RenderState.h"

namespace ge2d::test {

namespace {

const char* kVertex = "attribute vec4 a_position; void main() { gl_Position = a_position; }";
const char* kFragment = "void main() { gl_FragColor = vec4(1.0); }";

// Starts from 0 because GL writes nothing to the variable when it rejects a query.
GLint glInteger(GLenum name) {
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

bool attribEnabled(GLuint index) {
    GLint enabled = 0;
    glGetVertexAttribiv(index, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
    return enabled != 0;
}

}  // namespace

class GLStateCache : public GLTest {
protected:
    // The base SetUp goes first since it resets GL and the tracker, as GLTestStart checks further
    // down. Invalidating afterwards means the first cached call of a test cannot be mistaken for a
    // repeat of one made by an earlier test.
    void SetUp() override {
        GLTest::SetUp();
        RenderState::initialize();
        invalidateGLStateCache();
        // Texture binding queries answer for the active unit, so each test starts on a known one.
        glActiveTexture(GL_TEXTURE0);
    }
    // Uses the cached setters, not raw GL, so the cache and GL end up agreeing. setGLBlendFunc
    // also writes to RenderState's default block, so it has to come before finalize.
    void TearDown() override {
        enableGLVertexAttribs(0);
        setGLBlendFunc(GL_ONE, GL_ZERO);
        RenderState::finalize();
    }
};

// A call the cache skips leaves in place what was set behind its back.
TEST_F(GLStateCache, RepeatedProgramIsSkipped) {
    // The sources are identical but GL gives each program its own name, and the name is what the
    // cache compares.
    GLProgram* first = GLProgram::createWithByteArrays(kVertex, kFragment);
    GLProgram* second = GLProgram::createWithByteArrays(kVertex, kFragment);
    ASSERT_TRUE(first && second);
    useGLProgram(first->getProgram());
    EXPECT_EQ(glInteger(GL_CURRENT_PROGRAM), static_cast<GLint>(first->getProgram()));
    // GL now holds second while the cache still remembers first, so the next call looks like a
    // repeat.
    glUseProgram(second->getProgram());
    useGLProgram(first->getProgram());
    EXPECT_EQ(glInteger(GL_CURRENT_PROGRAM), static_cast<GLint>(second->getProgram()))
        << "second call skipped";
    // GL already has second, but this call moves the remembered name from first to second. Asking
    // for first is then a change again and reaches GL.
    useGLProgram(second->getProgram());
    useGLProgram(first->getProgram());
    EXPECT_EQ(glInteger(GL_CURRENT_PROGRAM), static_cast<GLint>(first->getProgram()));
}

TEST_F(GLStateCache, BlendPairTurnsBlendingOnOrOff) {
    struct Case {
        GLenum src, dst;
        bool enabled;
    };
    // GL_ONE with GL_ZERO copies the source unchanged, so it is the pair that means no blending.
    // It sits between two blending pairs so that switching off and switching on again are both
    // exercised, and the last step changes the pair while blending stays on.
    const Case cases[] = {
        {GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, true},
        {GL_ONE, GL_ZERO, false},
        {GL_ONE, GL_ONE_MINUS_SRC_ALPHA, true},
        {GL_ZERO, GL_ONE, true},
    };
    // The default block mirrors what the engine believes GL holds; one pointer is enough because
    // setGLBlendFunc updates the block in place.
    RenderState::StateBlock* mirror = RenderState::StateBlock::getDefaultState();
    for (const Case& c : cases) {
        setGLBlendFunc(c.src, c.dst);
        EXPECT_EQ(glIsEnabled(GL_BLEND) == GL_TRUE, c.enabled);
        EXPECT_EQ(mirror->isBlend(), c.enabled);
        // The factors have no effect while blending is off, so they are compared only when it is
        // on.
        if (c.enabled) {
            EXPECT_EQ(glInteger(GL_BLEND_SRC_RGB), static_cast<GLint>(c.src));
            EXPECT_EQ(glInteger(GL_BLEND_DST_RGB), static_cast<GLint>(c.dst));
            EXPECT_EQ(mirror->getBlendSrc(), c.src);
            EXPECT_EQ(mirror->getBlendDst(), c.dst);
            EXPECT_TRUE(mirror->getModifiedBits() & RenderState::StateBlock::RS_BLEND_FUNC);
        }
    }
    // Same pair again: skipped, so blending switched off behind the cache stays off.
    setGLBlendFunc(GL_ZERO, GL_ONE);
    glDisable(GL_BLEND);
    setGLBlendFunc(GL_ZERO, GL_ONE);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
}

TEST_F(GLStateCache, TextureUnitsAreTrackedSeparately) {
    const GLuint t = makeSolidTexture(1, 1, Color4B(255, 0, 0, 255));
    // Drops whatever was remembered while the texture was being made, so the two binds below
    // cannot be skipped.
    invalidateGLStateCache();
    glActiveTexture(GL_TEXTURE0);
    bindGLTexture2DN(0, t);
    bindGLTexture2DN(1, t);
    EXPECT_EQ(glInteger(GL_ACTIVE_TEXTURE), GL_TEXTURE1);
    // The query reads unit 1, which the second bind made active.
    EXPECT_EQ(glInteger(GL_TEXTURE_BINDING_2D), static_cast<GLint>(t));
    // Unit 0 already holds t: nothing at all happens, not even a switch of unit.
    bindGLTexture2D(t);
    EXPECT_EQ(glInteger(GL_ACTIVE_TEXTURE), GL_TEXTURE1);

    // Deleting forgets the name on every unit (GL unbinds it): binding the name again on
    // unit 1 reaches GL, and the active unit was left alone by the deletion.
    deleteGLTexture(t);
    EXPECT_EQ(glInteger(GL_ACTIVE_TEXTURE), GL_TEXTURE1);
    EXPECT_EQ(glInteger(GL_TEXTURE_BINDING_2D), 0);
    bindGLTexture2DN(1, t);
    EXPECT_EQ(glInteger(GL_TEXTURE_BINDING_2D), static_cast<GLint>(t));
    // In GLES2, binding a deleted name creates a new texture object under it, so the name needs
    // deleting a second time.
    deleteGLTexture(t);
}

TEST_F(GLStateCache, AttributeArraysFollowTheMask) {
    struct Case {
        uint32_t mask;
    };
    // Each mask is applied on top of the one before, so arrays have to be switched off as well as
    // on: 0x7 to 0x1 turns off 1 and 2, and 0x1 to 0x6 turns off 0 and turns on 1 and 2. The last
    // mask, 0x41, sets bits 0 and 6 and leaves a gap between them.
    const Case cases[] = {{0x7}, {0x1}, {0x6}, {0x0}, {0x41}};
    for (const Case& c : cases) {
        enableGLVertexAttribs(c.mask);
        // GLES2 guarantees at least 8 attributes, so indices 0 to 7 can be queried on any context.
        for (GLuint i = 0; i < 8; ++i)
            EXPECT_EQ(attribEnabled(i), ((c.mask >> i) & 1) != 0) << c.mask << " " << i;
    }
    // An unchanged mask issues no enable calls: an array disabled behind the cache stays so.
    enableGLVertexAttribs(0x7);
    glDisableVertexAttribArray(1);
    enableGLVertexAttribs(0x7);
    EXPECT_FALSE(attribEnabled(1));
}

TEST_F(GLStateCache, EnablingAttributesUnbindsTheVertexArrayObject) {
    ASSERT_TRUE(glext::hasVertexArrayObject())
        << "the headless GL context lacks GL_OES_vertex_array_object (Mesa's llvmpipe has it)";
    GLuint vao = 0;
    glext::functions().genVertexArrays(1, &vao);
    // The second round passes the same mask, 0x7, as the first. The vertex array object must be
    // unbound even though no array needs switching, because a bound object would supply its own
    // set of enabled arrays.
    for (int round = 0; round < 2; ++round) {
        bindGLVAO(vao);
        EXPECT_EQ(glInteger(GL_VERTEX_ARRAY_BINDING_OES), static_cast<GLint>(vao));
        enableGLVertexAttribs(0x7);
        EXPECT_EQ(glInteger(GL_VERTEX_ARRAY_BINDING_OES), 0) << "round " << round;
    }
    glext::functions().deleteVertexArrays(1, &vao);
}

TEST_F(GLStateCache, InvalidateLetsEveryCallReachGL) {
    GLProgram* program = GLProgram::createWithByteArrays(kVertex, kFragment);
    ASSERT_NE(program, nullptr);
    const GLuint texture = makeSolidTexture(1, 1, Color4B(1, 2, 3, 4));
    useGLProgram(program->getProgram());
    bindGLTexture2D(texture);
    setGLBlendFunc(GL_SRC_ALPHA, GL_ONE);
    enableGLVertexAttribs(0x3);
    // Leaves the modelview stack at least two deep, so the depth of 1 expected after invalidation
    // shows that the matrix stacks are reset too.
    Director::getInstance()->pushMatrix(MATRIX_STACK_TYPE::MATRIX_STACK_MODELVIEW);

    // Everything changed behind the cache's back.
    glUseProgram(0);
    glBindTexture(GL_TEXTURE_2D, 0);
    glBlendFunc(GL_ONE, GL_ONE);
    glDisable(GL_BLEND);

    invalidateGLStateCache();
    EXPECT_EQ(Director::getInstance()->getMatrixStackDepth(MATRIX_STACK_TYPE::MATRIX_STACK_MODELVIEW), 1u);
    useGLProgram(program->getProgram());
    bindGLTexture2D(texture);
    setGLBlendFunc(GL_SRC_ALPHA, GL_ONE);
    EXPECT_EQ(glInteger(GL_CURRENT_PROGRAM), static_cast<GLint>(program->getProgram()));
    EXPECT_EQ(glInteger(GL_TEXTURE_BINDING_2D), static_cast<GLint>(texture));
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_EQ(glInteger(GL_BLEND_DST_RGB), GL_ONE);
    deleteGLTexture(texture);
}

// Whatever a test leaves on, the next one starts from a new context's state, and the
// engine's tracker agrees with GL.
class GLTestStart : public GLTest {};

TEST_F(GLTestStart, SwitchesLeftOnAreOffForTheNextTest) {
    // Raw calls leave the tracker unaware of these changes. A reset that trusted the tracker would
    // take blending for off already and leave it on in GL.
    for (GLenum capability : {GL_BLEND, GL_CULL_FACE, GL_DEPTH_TEST, GL_SCISSOR_TEST}) glEnable(capability);
    glDepthMask(GL_FALSE);
    glDepthFunc(GL_GEQUAL);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    useGLProgram(0);
    glStateTracker().setCullFace(true);  // known to the tracker as well
    // Called by hand to stand for the start of the next test, inside the same one.
    GLTest::SetUp();
    for (GLenum capability : {GL_BLEND, GL_CULL_FACE, GL_DEPTH_TEST, GL_SCISSOR_TEST})
        EXPECT_FALSE(glIsEnabled(capability)) << capability;
    // Starts at the opposite of the expected value, so a query that writes nothing cannot pass.
    GLboolean depthWrite = GL_FALSE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthWrite);
    EXPECT_EQ(depthWrite, GL_TRUE);
    EXPECT_EQ(glInteger(GL_DEPTH_FUNC), GL_LESS);
    const RenderState::StateBlock& tracked = glStateTracker().fixedState();
    EXPECT_FALSE(tracked.isBlend());
    EXPECT_FALSE(tracked.isCullFace());
    EXPECT_FALSE(tracked.isDepthTest());
    EXPECT_TRUE(tracked.isDepthWrite());
    EXPECT_EQ(tracked.getDepthFunction(), static_cast<GLenum>(GL_LESS));
    EXPECT_EQ(tracked.getBlendSrc(), static_cast<GLenum>(GL_ONE));
    EXPECT_EQ(tracked.getBlendDst(), static_cast<GLenum>(GL_ZERO));
}

TEST(GLExtensions, ListsWholeExtensionNamesOnly) {
    struct Case {
        const char* extensions;
        const char* name;
        bool listed;
    };
    // The two false cases with text contain the wanted name as a prefix and as a suffix of a
    // longer name, where a plain substring search would report a match. An empty list and a null
    // list both count as listing nothing.
    const Case cases[] = {
        {"GL_OES_vertex_array_object GL_OES_mapbuffer", "GL_OES_mapbuffer", true},
        {"GL_OES_vertex_array_object GL_OES_mapbuffer", "GL_OES_vertex_array_object", true},
        {"GL_OES_mapbuffer_extra", "GL_OES_mapbuffer", false},
        {"GL_X_GL_OES_mapbuffer", "GL_OES_mapbuffer", false},
        {"", "GL_OES_mapbuffer", false},
        {nullptr, "GL_OES_mapbuffer", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(glext::listsExtension(c.extensions, c.name), c.listed)
            << (c.extensions ? c.extensions : "null");
}

class GLExtensionsOnContext : public GLTest {
protected:
    // The test loads made-up lists, so support is read from the context again; otherwise later
    // tests would run with extensions missing.
    void TearDown() override { glext::load(); }
};

TEST_F(GLExtensionsOnContext, LoadsOnlyWhatTheStringLists) {
    const char* real = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    glext::load();
    EXPECT_EQ(glext::hasVertexArrayObject(), glext::listsExtension(real, "GL_OES_vertex_array_object"));
    EXPECT_EQ(glext::hasMapBuffer(), glext::listsExtension(real, "GL_OES_mapbuffer"));

    // Names one extension only, so the map-buffer entry must be cleared even if the load just
    // before had filled it.
    glext::load("GL_OES_vertex_array_object");
    EXPECT_FALSE(glext::hasMapBuffer());
    EXPECT_EQ(glext::functions().mapBuffer, nullptr);
    glext::load("");
    EXPECT_FALSE(glext::hasVertexArrayObject());
    EXPECT_FALSE(usesVertexArrayObjects());
}

}  // namespace ge2d::test
