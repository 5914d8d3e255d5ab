/*
 * Checks that shader programs are built, described and fed with uniforms correctly, and that their
 * cache builds the default ones on demand. Sources go through compiling and linking in GL, after
 * which the program knows its attributes, its user uniforms and the locations of the built-ins,
 * and the tests compare these with what GL reports. The cache is a singleton that outlives a test,
 * so tests that count programs destroy it first. The last group covers the cache's light defines
 * and the event that relinks lit programs while their pointers stay the same.
 */
#include <GLES2/gl2.h>

#include <cmath>
#include <set>
#include <string>

#include "RendererTestSupport.h"
#include "director/Director.h"
#include "scene/events/EventDispatcher.h"
#include "renderer/GLProgram.h"
#include "renderer/GLProgramCache.h"
#include "renderer/GLStateCache.h"
#include "renderer/Shaders.h"

namespace ge2d::test {

namespace {

// This and the fragment below are the smallest pair that links. Tests replace one half, so a
// failure can only come from the half they replaced.
const char* kPlainVertex = "attribute vec4 a_position; void main() { gl_Position = a_position; }";
const char* kWhiteFragment = "void main() { gl_FragColor = vec4(1.0); }";

// Starts from GL_FALSE, so a query that writes nothing counts as not linked.
bool linked(GLuint program) {
    GLint status = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &status);
    return status == GL_TRUE;
}

std::array<float, 4> uniform4(GLuint program, GLint location) {
    std::array<float, 4> v{};
    glGetUniformfv(program, location, v.data());
    return v;
}

}  // namespace

class GLProgramTest : public GLTest {
protected:
    // The record of GL state has to be dropped here because these tests also call GL directly,
    // which could leave it out of step for the next one.
    void SetUp() override {
        GLTest::SetUp();
        invalidateGLStateCache();
    }
};

TEST_F(GLProgramTest, EveryDefaultProgramCompilesAndLinks) {
    LogCapture log;
    // Programs left by earlier tests would blur the count below, which must equal the number of
    // default rows exactly.
    GLProgramCache::destroyInstance();
    GLProgramCache* cache = GLProgramCache::getInstance();
    ASSERT_NE(cache, nullptr);
    for (int row = 0; row < GLProgramCache::kDefaultProgramCount; ++row) {
        const char* key = GLProgramCache::getDefaultProgramKey(row);
        GLProgram* program = cache->getGLProgram(key);
        ASSERT_NE(program, nullptr) << key;
        EXPECT_NE(program->getProgram(), 0u) << key;
        EXPECT_TRUE(linked(program->getProgram())) << key;
        EXPECT_TRUE(glIsProgram(program->getProgram())) << key;
    }
    // Build failures are logged with this prefix, so a count of zero means that no default program
    // complained while it was built.
    EXPECT_EQ(log.count("GLPROGRAM"), 0u);
    EXPECT_EQ(cache->getProgramCount(), static_cast<size_t>(GLProgramCache::kDefaultProgramCount));
    EXPECT_EQ(cache->getGLProgram("NoSuchProgram"), nullptr);
    GLProgramCache::destroyInstance();
}

// A new cache builds nothing: each default program is built at its first lookup, once, and
// a program stored under a default key before that is the one found.
TEST_F(GLProgramTest, DefaultProgramsAreBuiltAtTheirFirstLookup) {
    GLProgramCache::destroyInstance();
    GLProgramCache* cache = GLProgramCache::getInstance();
    EXPECT_EQ(cache->getProgramCount(), 0u);
    GLProgram* sprite = cache->getGLProgram(programkeys::POSITION_TEXTURE_COLOR_NO_MVP);
    ASSERT_NE(sprite, nullptr);
    EXPECT_TRUE(linked(sprite->getProgram()));
    EXPECT_EQ(cache->getProgramCount(), 1u) << "only the program asked for";
    EXPECT_EQ(cache->getGLProgram(programkeys::POSITION_TEXTURE_COLOR_NO_MVP), sprite);
    EXPECT_EQ(sprite->getLinkCount(), 1u) << "built once";
    EXPECT_EQ(cache->getGLProgram("NoSuchProgram"), nullptr);
    // The failed lookup left no empty entry behind under the unknown name.
    EXPECT_EQ(cache->getProgramCount(), 1u);

    GLProgram* own = GLProgram::createWithByteArrays(kPlainVertex, kWhiteFragment);
    ASSERT_NE(own, nullptr);
    // Stored before the key's first lookup, so the default program for it is never built: the
    // count goes from 1 to 2, not 3.
    cache->addGLProgram(own, programkeys::POSITION_COLOR);
    EXPECT_EQ(cache->getGLProgram(programkeys::POSITION_COLOR), own);
    EXPECT_EQ(cache->getProgramCount(), 2u);
    GLProgramCache::destroyInstance();
}

TEST_F(GLProgramTest, DefaultProgramsBindTheirAttributeNamesToTheBatchLayout) {
    GLProgramCache* cache = GLProgramCache::getInstance();
    struct Case {
        const char* key;
        const char* attribute;
        GLuint location;
    };
    // Vertex data is bound by index and not by name, so a name that moved to another index would
    // read the wrong stream: 0 is position, 1 colour, 2 texture coordinates and 6 the normal.
    const Case cases[] = {
        {"ShaderPositionTextureColor_noMVP", "a_position", 0},
        {"ShaderPositionTextureColor_noMVP", "a_color", 1},
        {"ShaderPositionTextureColor_noMVP", "a_texCoord", 2},
        // Spelled with a lower-case c, yet it reads the texture-coordinate stream.
        {"ShaderPositionLengthTextureColor", "a_texcoord", 2},
        {"ShaderPositionLengthTextureColor", "a_color", 1},
        {"Shader3DPositionNormalTexture", "a_normal", 6},
        {"ShaderPosition_uColor", "a_position", 0},
    };
    for (const Case& c : cases) {
        GLProgram* program = cache->getGLProgram(c.key);
        ASSERT_NE(program, nullptr) << c.key;
        VertexAttrib* attrib = program->getVertexAttrib(c.attribute);
        ASSERT_NE(attrib, nullptr) << c.key << " " << c.attribute;
        EXPECT_EQ(attrib->index, c.location) << c.key << " " << c.attribute;
    }
}

TEST_F(GLProgramTest, DefaultProgramsRecordTheirOwnUniformsOnly) {
    GLProgramCache* cache = GLProgramCache::getInstance();
    struct Case {
        const char* key;
        std::set<std::string> uniforms;
    };
    const Case cases[] = {
        {"ShaderPositionTextureColor_noMVP", {}},
        {"ShaderPositionTextureColorAlphaTest", {}},  // GE_alpha_value is the engine's
        {"ShaderPositionTexture_uColor", {"u_color"}},
        {"ShaderPosition_uColor", {"u_color", "u_pointSize"}},
        {"ShaderLabelOutline", {"u_effectColor", "u_textColor"}},
        {"Shader3DSkinPositionTexture", {"u_matrixPalette", "u_color"}},
    };
    for (const Case& c : cases) {
        GLProgram* program = cache->getGLProgram(c.key);
        ASSERT_NE(program, nullptr) << c.key;
        std::set<std::string> names;
        for (const auto& entry : program->getUserUniforms()) names.insert(entry.first);
        // The whole sets are compared, so an engine uniform that slipped in among the user's fails
        // just as a missing one does.
        EXPECT_EQ(names, c.uniforms) << c.key;
    }
    const Uniform* palette =
        cache->getGLProgram("Shader3DSkinPositionTexture")->getUniform("u_matrixPalette");
    ASSERT_NE(palette, nullptr);
    // The size counts array elements and not floats: 180 vec4 values take 720 floats.
    EXPECT_EQ(palette->size, 180);
    EXPECT_EQ(palette->type, static_cast<GLenum>(GL_FLOAT_VEC4));
}

// A built-in used by both stages needs one precision in both, or linking fails.
TEST_F(GLProgramTest, BuiltinUsedInBothStagesLinks) {
    const char* vertex =
        "attribute vec4 a_position; varying float v_t;"
        "void main() { v_t = GE_Time.y; gl_Position = GE_MVPMatrix * a_position; }";
    const char* fragment =
        "varying float v_t; void main() { gl_FragColor = vec4(v_t, GE_Time.x, GE_MVPMatrix[0][0], 1.0); }";
    LogCapture log;
    GLProgram* program = GLProgram::createWithByteArrays(vertex, fragment);
    // On failure the first log line becomes the message, which shows the compiler's or linker's
    // complaint in the test output.
    ASSERT_NE(program, nullptr) << (log.lines().empty() ? "" : log.lines().front());
    EXPECT_TRUE(program->getFlags().usesTime);
    EXPECT_TRUE(program->getFlags().usesMVP);
    // The flags follow the names that the source uses. The combined matrix contains the
    // projection, yet it doesn't set the projection's own flag.
    EXPECT_FALSE(program->getFlags().usesP);
}

TEST_F(GLProgramTest, FailuresAreLoggedWithTheProgramNameAndRefused) {
    struct Case {
        const char* name;
        const char* vertex;
        const char* fragment;
        const char* expected;
    };
    // Each row breaks the build at a different step, and the text expected in the log tells which
    // step refused it.
    const Case cases[] = {
        {"bad vertex", "void main() { gl_Position = undefinedThing; }", kWhiteFragment,
         "cannot compile the vertex shader of"},
        {"bad fragment", kPlainVertex, "void main() { gl_FragColor = 1; }",
         "cannot compile the fragment shader of"},
        // Compiles on its own, but the fragment stage reads a varying no vertex stage writes.
        {"bad link", kPlainVertex, "varying vec4 v_missing; void main() { gl_FragColor = v_missing; }",
         "cannot link"},
        {"no fragment", kPlainVertex, nullptr, "cannot build"},
    };
    for (const Case& c : cases) {
        LogCapture log;
        auto* program = new GLProgram();
        // The name is set before the build because the message quotes it.
        program->setName(c.name);
        // The && stops at the first failure, so link never runs on shaders that didn't compile and
        // one failure logs one line.
        const bool ok = program->initWithByteArrays(c.vertex, c.fragment) && program->link();
        EXPECT_FALSE(ok) << c.name;
        ASSERT_EQ(log.lines().size(), 1u) << c.name;
        std::string line = log.lines().front();
        // Takes off the newline that ends the message, so the check for a single line looks only
        // at breaks inside it.
        if (!line.empty() && line.back() == '\n') line.pop_back();
        EXPECT_EQ(line.find("GLPROGRAM: "), 0u) << line;
        EXPECT_NE(line.find(c.expected), std::string::npos) << line;
        EXPECT_NE(line.find(std::string("\"") + c.name + "\""), std::string::npos) << line;
        EXPECT_EQ(line.find('\n'), std::string::npos) << "one line: " << line;
        // Gives up the reference that came with new; a refused build leaves the object with its
        // creator.
        program->release();

        LogCapture again;
        // The factory has to return null for the same sources, and not a program that is only half
        // built.
        EXPECT_EQ(GLProgram::createWithByteArrays(c.vertex, c.fragment), nullptr) << c.name;
    }
}

TEST_F(GLProgramTest, DefinesBecomeDefineLines) {
    struct Case {
        const char* defines;
        const char* text;
    };
    // Semicolons separate the entries, and the first space splits a name from its value. "A 1;B"
    // gives two lines, and the empty piece after the semicolon in "A 1;" gives none.
    const Case cases[] = {
        {"", ""},
        {"A 1;B", "#define A 1\n#define B\n"},
        {"ONLY", "#define ONLY\n"},
        {"A 1;", "#define A 1\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(GLProgram::buildDefinesText(c.defines), c.text) << c.defines;

    // The source rejects itself unless B is defined and A is 1, so a successful build proves that
    // the defines reached the fragment stage ahead of this text.
    const char* fragment =
        "#if !defined(B) || A != 1\n#error defines missing\n#endif\n"
        "void main() { gl_FragColor = vec4(1.0); }";
    EXPECT_NE(GLProgram::createWithByteArrays(kPlainVertex, fragment, "A 1;B"), nullptr);
    LogCapture log;
    // Without defines, !defined(B) holds and the #error line stops the compile.
    EXPECT_EQ(GLProgram::createWithByteArrays(kPlainVertex, fragment), nullptr);
}

TEST_F(GLProgramTest, ProgramWithoutBuiltinsHasNoLocationsOrFlags) {
    GLProgram* program = GLProgram::createWithByteArrays(kPlainVertex, kWhiteFragment);
    ASSERT_NE(program, nullptr);
    // GL silently ignores a uniform sent to location -1, so that is the value an absent built-in
    // must have. A 0 here could be the location of some other uniform.
    for (int i = 0; i < GLProgram::UNIFORM_MAX; ++i)
        EXPECT_EQ(program->getBuiltinUniformLocation(i), -1) << i;
    const GLProgram::Flags& f = program->getFlags();
    EXPECT_FALSE(f.usesTime || f.usesNormal || f.usesMVP || f.usesMV || f.usesP || f.usesRandom);
    EXPECT_TRUE(program->getUserUniforms().empty());
}

TEST_F(GLProgramTest, UniformValuesReachGLOnlyWhenChanged) {
    const char* fragment =
        "uniform vec4 u_colors[2]; void main() { gl_FragColor = u_colors[0] + u_colors[1]; }";
    GLProgram* program = GLProgram::createWithByteArrays(kPlainVertex, fragment);
    ASSERT_NE(program, nullptr);
    // GL reports an array as "u_colors[0]", so the suffix has to be cut off before the name is
    // recorded.
    const Uniform* colors = program->getUniform("u_colors");
    ASSERT_NE(colors, nullptr) << "array recorded under its bare name";
    EXPECT_EQ(program->getUniform("u_colors[0]"), nullptr);
    EXPECT_EQ(colors->size, 2);
    const GLint location = colors->location;
    // The glUniform calls act on the current program, so this must come before any value is set.
    program->use();

    program->setUniformLocationWith4f(location, 1, 2, 3, 4);
    EXPECT_EQ(uniform4(program->getProgram(), location), (std::array<float, 4>{1, 2, 3, 4}));
    glUniform4f(location, 0, 0, 0, 0);  // behind the cache
    // The program still remembers 1, 2, 3, 4 for this location, so it sends nothing and the zeros
    // written directly stay in GL. Code that sets uniforms past the program runs into the same
    // effect.
    program->setUniformLocationWith4f(location, 1, 2, 3, 4);
    EXPECT_EQ(uniform4(program->getProgram(), location), (std::array<float, 4>{0, 0, 0, 0}))
        << "same value skipped";
    program->setUniformLocationWith4f(location, 5, 6, 7, 8);
    EXPECT_EQ(uniform4(program->getProgram(), location), (std::array<float, 4>{5, 6, 7, 8}));

    // A longer value at the same location (both array elements) is sent and cached too.
    const float both[8] = {1, 1, 1, 1, 2, 2, 2, 2};
    // The count is in vec4 values, so 2 covers all eight floats. The remembered value grows from
    // 16 bytes to 32.
    program->setUniformLocationWith4fv(location, both, 2);
    EXPECT_EQ(uniform4(program->getProgram(), location + 1), (std::array<float, 4>{2, 2, 2, 2}));
    // The result tells whether the value has to be sent. The same 32 bytes were just stored, so it
    // is false, and location -1 gives false whatever the data.
    EXPECT_FALSE(program->updateUniformLocation(location, both, sizeof both));
    EXPECT_FALSE(program->updateUniformLocation(-1, both, sizeof both));
}

TEST_F(GLProgramTest, BuiltinMatricesFollowTheDirector) {
    // One column of each matrix is enough to keep all three uniforms active; a matrix that went
    // unused could be dropped and would then have no location to read.
    const char* vertex =
        "attribute vec4 a_position; varying vec4 v;"
        "void main() { v = GE_PMatrix[0] + GE_MVMatrix[3] + GE_MVPMatrix[3]; gl_Position = a_position; }";
    const char* fragment = "varying vec4 v; void main() { gl_FragColor = v; }";
    GLProgram* program = GLProgram::createWithByteArrays(vertex, fragment);
    ASSERT_NE(program, nullptr);
    Director* director = Director::getInstance();
    Mat4 projection;
    Mat4::createOrthographicOffCenter(0, 100, 0, 50, -1, 1, &projection);
    // The projection is taken from the director's stack, while the model-view matrix is handed in
    // by the caller.
    director->loadMatrix(MATRIX_STACK_TYPE::MATRIX_STACK_PROJECTION, projection);
    Mat4 modelView;
    Mat4::createTranslation(10, 20, 0, &modelView);

    program->use();
    program->setUniformsForBuiltinsWithMatrix(modelView);
    float p[16], mv[16], mvp[16];
    glGetUniformfv(program->getProgram(), program->getBuiltinUniformLocation(GLProgram::UNIFORM_P_MATRIX), p);
    glGetUniformfv(program->getProgram(), program->getBuiltinUniformLocation(GLProgram::UNIFORM_MV_MATRIX),
                   mv);
    glGetUniformfv(program->getProgram(), program->getBuiltinUniformLocation(GLProgram::UNIFORM_MVP_MATRIX),
                   mvp);
    // The order matters, as the model-view matrix must act on a point first. For x, the projection
    // scales by 2 / 100 and shifts by -1, so the translation of 10 gives 0.02 * 10 - 1 = -0.8 in
    // element 12; the other order would give 9 there.
    const Mat4 expected = projection * modelView;
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(p[i], projection.m[i]) << i;
        EXPECT_EQ(mv[i], modelView.m[i]) << i;
        EXPECT_EQ(mvp[i], expected.m[i]) << i;
    }
    // The director is shared with other tests, so its projection goes back to the identity.
    director->loadIdentityMatrix(MATRIX_STACK_TYPE::MATRIX_STACK_PROJECTION);
}

TEST_F(GLProgramTest, NormalMatrixIsTheInverseTransposeWithoutTranslation) {
    const char* vertex =
        "attribute vec4 a_position; attribute vec3 a_normal; varying vec3 n;"
        "void main() { n = GE_NormalMatrix * a_normal; gl_Position = a_position; }";
    const char* fragment = "varying vec3 n; void main() { gl_FragColor = vec4(n, 1.0); }";
    GLProgram* program = GLProgram::createWithByteArrays(vertex, fragment);
    ASSERT_NE(program, nullptr);
    Mat4 modelView;
    Mat4::createScale(2, 4, 8, &modelView);
    // Elements 12 to 14 hold the translation, which lies outside the upper 3x3 part that normals
    // use.
    modelView.m[12] = 100;  // translation plays no part
    program->use();
    program->setUniformsForBuiltinsWithMatrix(modelView);
    float normal[9];
    glGetUniformfv(program->getProgram(),
                   program->getBuiltinUniformLocation(GLProgram::UNIFORM_NORMAL_MATRIX), normal);
    // Inverting the scales 2, 4 and 8 gives 1/2, 1/4 and 1/8 on the diagonal. Transposing changes
    // nothing here, so this case tests the inverse and the cut to 3x3 but can't show a missing
    // transpose.
    const float expected[9] = {0.5f, 0, 0, 0, 0.25f, 0, 0, 0, 0.125f};
    for (int i = 0; i < 9; ++i) EXPECT_FLOAT_EQ(normal[i], expected[i]) << i;
}

TEST_F(GLProgramTest, SamplersAreAssignedUnitsAndDescriptionNamesTheObjects) {
    const char* fragment =
        "void main() { gl_FragColor = texture2D(GE_Texture0, vec2(0.0)) + texture2D(GE_Texture1, vec2(0.0)); "
        "}";
    GLProgram* program = GLProgram::createWithByteArrays(kPlainVertex, fragment);
    ASSERT_NE(program, nullptr);
    GLint unit = -1;
    glGetUniformiv(program->getProgram(), program->getBuiltinUniformLocation(GLProgram::UNIFORM_SAMPLER1),
                   &unit);
    // Samplers start at 0 after a link, so only a unit other than 0 shows that one was assigned;
    // that is why the second sampler is read and not the first.
    EXPECT_EQ(unit, 1);
    EXPECT_EQ(program->getBuiltinUniformLocation(GLProgram::UNIFORM_SAMPLER2), -1);
    const std::string description = program->getDescription();
    EXPECT_EQ(description.find("<GLProgram = "), 0u);
    // Both shader fields read 0 once the program is linked, while the program's own name is the
    // live one from GL.
    EXPECT_NE(description.find("| Program = " + std::to_string(program->getProgram()) +
                               ", VertexShader = 0, FragmentShader = 0>"),
              std::string::npos)
        << description;
}

class GLProgramCacheTest : public GLTest {};

TEST_F(GLProgramCacheTest, LightDefinesText) {
    // Compared to the letter, with the space before each line end and the blank lines between the
    // defines, so a change in spacing alone fails the test.
    EXPECT_EQ(GLProgramCache::getShaderMacrosForLight(),
              "\n#define MAX_DIRECTIONAL_LIGHT_NUM 1 \n\n#define MAX_POINT_LIGHT_NUM 1 \n\n#define "
              "MAX_SPOT_LIGHT_NUM 1 \n");
}

TEST_F(GLProgramCacheTest, ConfigFileLoadedRelinksLitProgramsInPlace) {
    GLProgramCache::destroyInstance();
    GLProgramCache* cache = GLProgramCache::getInstance();
    GLProgram* lit = cache->getGLProgram("Shader3DPositionNormal");
    GLProgram* unlit = cache->getGLProgram("ShaderPositionTextureColor");
    ASSERT_TRUE(lit && unlit);
    // Link counts show a rebuild that the pointers can't, since a relinked program stays at the
    // same address.
    const uint32_t litLinks = lit->getLinkCount();
    const uint32_t unlitLinks = unlit->getLinkCount();
    EventDispatcher* dispatcher = Director::getInstance()->getEventDispatcher();
    dispatcher->setEnabled(true);

    dispatcher->dispatchCustomEvent("config_file_loaded");
    EXPECT_EQ(cache->getGLProgram("Shader3DPositionNormal"), lit) << "holders keep a valid pointer";
    EXPECT_EQ(lit->getLinkCount(), litLinks + 1) << "relinked";
    EXPECT_NE(lit->getProgram(), 0u);
    EXPECT_TRUE(linked(lit->getProgram()));
    EXPECT_EQ(unlit->getLinkCount(), unlitLinks) << "other programs are not rebuilt";
    // The uniforms must be recorded again after the relink, or the lights could no longer be found
    // by name.
    EXPECT_NE(lit->getUniform("u_DirLightSourceColor"), nullptr);

    // A destroyed cache no longer listens; a new one builds a fresh set, and a configuration
    // loaded before a lit program's first lookup builds nothing.
    GLProgramCache::destroyInstance();
    // No cache exists at this moment, so a listener left behind by the destroyed one would run on
    // a dead object.
    dispatcher->dispatchCustomEvent("config_file_loaded");
    cache = GLProgramCache::getInstance();
    dispatcher->dispatchCustomEvent("config_file_loaded");
    EXPECT_EQ(cache->getProgramCount(), 0u);
    // The event didn't spoil the later first lookup, which still builds a program that links.
    EXPECT_TRUE(linked(cache->getGLProgram("Shader3DPositionNormal")->getProgram()));
    GLProgramCache::destroyInstance();
}

// The program the game builds its darkening shader on pairs with this fragment source.
TEST_F(GLProgramCacheTest, NoMVPVertexSourceServesCustomFragments) {
    // The varyings must have the names and types that the vertex source writes, or linking fails.
    // Each colour channel is scaled by 0.75 and alpha is kept, so a full channel of 1.0 becomes
    // 0.75.
    const char* fragment =
        "\n#ifdef GL_ES\n precision mediump float; \n#endif\n varying vec4 v_fragmentColor; varying vec2 "
        "v_texCoord; "
        "void main(void) { vec4 c = texture2D(GE_Texture0, v_texCoord); gl_FragColor.x = c.r * 0.75; "
        "gl_FragColor.y = c.g * 0.75; gl_FragColor.z = c.b * 0.75; gl_FragColor.w = c.w; }";
    GLProgram* program = GLProgram::createWithByteArrays(shaders::positionTextureColorNoMVPVert, fragment);
    ASSERT_NE(program, nullptr);
    // GE_Texture0 belongs to the engine, so a fragment that samples only this texture leaves the
    // user's list empty.
    EXPECT_TRUE(program->getUserUniforms().empty());
}

}  // namespace ge2d::test
