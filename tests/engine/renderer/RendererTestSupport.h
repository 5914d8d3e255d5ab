#pragma once
// Shared helpers of the renderer tests: a plain GL texture, an orthographic
// projection on the director, and the choice between the VAO and the plain buffer path.

#include <GLES2/gl2.h>

#include <string>
#include <vector>

#include "support/GLTestFixture.h"
#include "support/LogCapture.h"
#include "renderer/RenderTypes.h"

namespace ge2d::test {

// How batches reach GL: plain buffer binds, VAOs with mapped uploads, or VAOs with
// uploads through glBufferSubData (a context without the map-buffer extension).
enum class BufferPath { Plain, VertexArrayObject, VertexArrayObjectUnmapped };
const char* bufferPathName(BufferPath path);

// Makes the configuration report (or not) VAO support, loads the extension functions the
// path uses and rebuilds the director's renderer buffers for it. Returns false when the
// context cannot take that path. restoreExtensions() loads everything the context has.
bool selectBufferPath(BufferPath path);
void restoreExtensions();
// The three paths, for parameterised suites.
std::vector<BufferPath> allBufferPaths();
std::string bufferPathTestName(const ::testing::TestParamInfo<BufferPath>& info);

// A width x height RGBA texture of one colour, made with raw GL calls.
GLuint makeSolidTexture(int width, int height, Color4B color);

// Projection = orthographic over the test surface (pixels), model-view = identity.
void useOrthographicPixels();

// A quad covering the pixel rectangle [x0, x1) x [y0, y1) in one colour.
V3F_C4B_T2F_Quad makeQuad(float x0, float y0, float x1, float y1, Color4B color);

}  // namespace ge2d::test
