/*
 * Checks the engine's configuration store in two states: freshly created, and after it has queried
 * the GL context. The fixture replaces the shared instance before each test, so a test sees
 * queried facts only once it calls gatherGPUInfo itself. Expected values after that call are read
 * straight from the driver, which keeps most checks independent of the machine. Stored values and
 * accessors are compared separately because they can differ for some compressed texture formats.
 */
#include <gtest/gtest.h>

#include <GLES2/gl2.h>

#include <string>

#include "core/util/Configuration.h"
#include "support/GLTestFixture.h"

namespace ge2d {
namespace {

class ConfigurationGL : public test::GLTest {
protected:
    // The base setup runs first, and the old instance is then destroyed so that getInstance starts
    // without anything an earlier test gathered. The pointer is borrowed from the singleton and is
    // valid until destroyInstance.
    void SetUp() override {
        GLTest::SetUp();
        Configuration::destroyInstance();
        config = Configuration::getInstance();
    }
    void TearDown() override { Configuration::destroyInstance(); }

    static std::string extensions() {
        const GLubyte* text = glGetString(GL_EXTENSIONS);
        // glGetString returns null on an error, and building a std::string from null is undefined,
        // so that case becomes an empty list.
        return text ? reinterpret_cast<const char*>(text) : "";
    }

    Configuration* config = nullptr;
};

TEST_F(ConfigurationGL, EngineSettingsBeforeAnyGLQuery) {
    EXPECT_EQ(config->getValue("ge2d.version").asString(), "ge2d-3.9");
    EXPECT_EQ(config->getValue("ge2d.build_type").asString(), "RELEASE");
    // The type check tells a stored false from an entry that is not there at all.
    EXPECT_EQ(config->getValue("ge2d.compiled_with_profiler").getType(), Value::Type::BOOLEAN);
    EXPECT_FALSE(config->getValue("ge2d.compiled_with_profiler").asBool());
    EXPECT_TRUE(config->getValue("ge2d.compiled_with_gl_state_cache").asBool());
    // The engine never stores these, so callers get their own defaults.
    EXPECT_EQ(config->getValue("ge2d.fps", Value(60)).asInt(), 60);
    EXPECT_TRUE(config->getValue("gl.vendor").isNull());

    // Until the query runs, the accessors report no capabilities and a texture size of 0, while
    // the light counts already start at 1.
    EXPECT_EQ(config->getMaxTextureSize(), 0);
    EXPECT_FALSE(config->supportsNPOT());
    EXPECT_FALSE(config->supportsPVRTC());
    EXPECT_FALSE(config->supportsATITC());
    EXPECT_FALSE(config->supportsBGRA8888());
    EXPECT_FALSE(config->supportsDiscardFramebuffer());
    EXPECT_FALSE(config->supportsVertexArrayObject());
    EXPECT_FALSE(config->checkForGLExtension("vertex_array_object"));
    EXPECT_EQ(config->getMaxDirectionalLightNum(), 1);
    EXPECT_EQ(config->getMaxPointLightNum(), 1);
    EXPECT_EQ(config->getMaxSpotLightNum(), 1);

    std::string info = config->getInfo();
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test.
    EXPECT_EQ(info.rfind("\n{\n", 0), 0u) << info;
    EXPECT_NE(info.find("\tge2d.version: ge2d-3.9\n"), std::string::npos) << info;
}

TEST_F(ConfigurationGL, GathersFactsFromTheCurrentContext) {
    config->gatherGPUInfo();

    EXPECT_EQ(config->getValue("gl.vendor").asString(),
              reinterpret_cast<const char*>(glGetString(GL_VENDOR)));
    EXPECT_EQ(config->getValue("gl.renderer").asString(),
              reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
    EXPECT_EQ(config->getValue("gl.version").asString(),
              reinterpret_cast<const char*>(glGetString(GL_VERSION)));

    // Both start at zero because glGetIntegerv leaves its output alone when it fails; the size
    // check below would then catch it.
    GLint maxSize = 0, maxUnits = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    glGetIntegerv(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, &maxUnits);
    EXPECT_GE(maxSize, 2048);
    EXPECT_EQ(config->getMaxTextureSize(), maxSize);
    EXPECT_EQ(config->getValue("gl.max_texture_size").asInt(), maxSize);
    EXPECT_EQ(config->getMaxTextureUnits(), maxUnits);
    EXPECT_EQ(config->getValue("gl.max_texture_units").asInt(), maxUnits);

    // Mesa has no Apple multisample limit to ask for; the query must not leave a GL error.
    if (extensions().find("GL_APPLE_framebuffer_multisample") == std::string::npos) {
        EXPECT_EQ(config->getMaxSamplesAllowed(), 0);
    }
    EXPECT_EQ(config->getValue("gl.max_samples_allowed").asInt(), config->getMaxSamplesAllowed());
    // GL keeps an error flag until it is read, so this one call covers the GL calls made so far in
    // the test.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    EXPECT_TRUE(config->supportsNPOT());
    EXPECT_TRUE(config->getValue("gl.supports_NPOT").asBool());
    // llvmpipe offers the OES vertex-array objects the renderer batches with.
    EXPECT_TRUE(config->supportsVertexArrayObject());
    EXPECT_TRUE(config->checkForGLExtension("GL_OES_vertex_array_object"));
    EXPECT_FALSE(config->checkForGLExtension("GL_NO_SUCH_extension"));
    // Formats without constants on this platform are never reported, whatever the driver has.
    EXPECT_FALSE(config->supportsETC1());
    EXPECT_FALSE(config->supportsS3TC());
}

TEST_F(ConfigurationGL, ExtensionFlagsFollowTheExtensionString) {
    config->gatherGPUInfo();
    const std::string ext = extensions();
    struct Case {
        const char* key;
        const char* extension;
        bool reported;  // what the accessor gives, when it reports the flag at all
    };
    // The accessors are called while the table is being built, so gatherGPUInfo must already have
    // run. The two literal false entries are never compared.
    const Case cases[] = {
        {"gl.supports_ETC1", "GL_OES_compressed_ETC1_RGB8_texture", false},
        {"gl.supports_S3TC", "GL_EXT_texture_compression_s3tc", false},
        {"gl.supports_ATITC", "GL_AMD_compressed_ATC_texture", config->supportsATITC()},
        {"gl.supports_PVRTC", "GL_IMG_texture_compression_pvrtc", config->supportsPVRTC()},
        {"gl.supports_BGRA8888", "GL_IMG_texture_format_BGRA888", config->supportsBGRA8888()},
        {"gl.supports_discard_framebuffer", "GL_EXT_discard_framebuffer",
         config->supportsDiscardFramebuffer()},
        {"gl.supports_vertex_array_object", "vertex_array_object", config->supportsVertexArrayObject()},
    };
    for (const Case& c : cases) {
        // This is a substring search, so the last key's name without a prefix matches whichever
        // vendor prefix the driver uses.
        bool listed = ext.find(c.extension) != std::string::npos;
        Value stored = config->getValue(c.key);
        EXPECT_EQ(stored.getType(), Value::Type::BOOLEAN) << c.key;
        EXPECT_EQ(stored.asBool(), listed) << c.key;
        EXPECT_EQ(config->checkForGLExtension(c.extension), listed) << c.key;
        // For these two formats the stored flag follows the driver while the accessor stays false,
        // so comparing them would fail on a driver that lists either one.
        if (std::string(c.key) != "gl.supports_ETC1" && std::string(c.key) != "gl.supports_S3TC") {
            EXPECT_EQ(c.reported, listed) << c.key;
        }
    }
}

}  // namespace
}  // namespace ge2d
