/*
 * Puts the director's renderer on a chosen buffer path and supplies the textures, projection and
 * quads that renderer tests draw with. The path is global state, spread over the loaded extension
 * functions, the configuration and the renderer's buffers, so a test selects it before drawing and
 * reloads the extensions when done.
 */
#include "RendererTestSupport.h"

#include "director/Director.h"
#include "core/util/Configuration.h"
#include "renderer/GLExtensions.h"
#include "renderer/GLStateCache.h"
#include "renderer/Renderer.h"

namespace ge2d::test {

const char* bufferPathName(BufferPath path) {
    switch (path) {
        case BufferPath::Plain:
            return "Plain";
        case BufferPath::VertexArrayObject:
            return "VAO";
        case BufferPath::VertexArrayObjectUnmapped:
            return "VAOUnmapped";
    }
    return "?";
}

std::vector<BufferPath> allBufferPaths() {
    return {BufferPath::Plain, BufferPath::VertexArrayObject, BufferPath::VertexArrayObjectUnmapped};
}

std::string bufferPathTestName(const ::testing::TestParamInfo<BufferPath>& info) {
    return bufferPathName(info.param);
}

bool selectBufferPath(BufferPath path) {
    glext::load();
    const bool wantsVAO = path != BufferPath::Plain;
    // Checks the full extension set first, then reloads with a list naming only the vertex array
    // extension, so mapping drops out while VAOs stay. Returning early leaves the configuration
    // untouched.
    if (path == BufferPath::VertexArrayObjectUnmapped) {
        if (!glext::hasMapBuffer() || !glext::hasVertexArrayObject()) return false;
        glext::load("GL_OES_vertex_array_object");
    }
    // A fresh configuration has gathered nothing, so it reports no VAO support until
    // gatherGPUInfo() runs. This has to come before initGLView(), which builds the buffers for the
    // path now in force.
    Configuration::destroyInstance();
    if (wantsVAO) Configuration::getInstance()->gatherGPUInfo();
    const bool vao = usesVertexArrayObjects();
    Director::getInstance()->getRenderer()->initGLView();
    return vao == wantsVAO;
}

void restoreExtensions() {
    glext::load();
}

GLuint makeSolidTexture(int width, int height, Color4B color) {
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
    for (size_t i = 0; i < pixels.size(); i += 4) {
        pixels[i] = color.r;
        pixels[i + 1] = color.g;
        pixels[i + 2] = color.b;
        pixels[i + 3] = color.a;
    }
    GLuint texture = 0;
    glGenTextures(1, &texture);
    bindGLTexture2D(texture);
    // The default minifying filter expects mipmaps, and this texture has one level, so without
    // GL_NEAREST it would be incomplete and sample as black.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return texture;
}

void useOrthographicPixels() {
    Director* director = Director::getInstance();
    Mat4 ortho;
    Mat4::createOrthographicOffCenter(0, GLTest::kWidth, 0, GLTest::kHeight, -1024, 1024, &ortho);
    director->loadMatrix(MATRIX_STACK_TYPE::MATRIX_STACK_PROJECTION, ortho);
    director->loadIdentityMatrix(MATRIX_STACK_TYPE::MATRIX_STACK_MODELVIEW);
}

V3F_C4B_T2F_Quad makeQuad(float x0, float y0, float x1, float y1, Color4B color) {
    V3F_C4B_T2F_Quad q;
    q.tl.vertices = Vec3(x0, y1, 0);
    q.bl.vertices = Vec3(x0, y0, 0);
    q.tr.vertices = Vec3(x1, y1, 0);
    q.br.vertices = Vec3(x1, y0, 0);
    // Texture v runs downwards from the top edge, while y runs upwards.
    q.tl.texCoords = Tex2F(0, 0);
    q.bl.texCoords = Tex2F(0, 1);
    q.tr.texCoords = Tex2F(1, 0);
    q.br.texCoords = Tex2F(1, 1);
    q.tl.colors = q.bl.colors = q.tr.colors = q.br.colors = color;
    return q;
}

}  // namespace ge2d::test
