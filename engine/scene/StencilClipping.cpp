// Index: the layer counter; begin, after the stencil, end; the full-screen quad. All GL
// state goes through the GL state tracker: nothing here asks GL.

#include "scene/StencilClipping.h"

#include "core/base/Log.h"
#include "renderer/GLProgram.h"
#include "renderer/GLProgramCache.h"
#include "renderer/GLStateCache.h"
#include "renderer/MatrixStack.h"
#include "renderer/RenderServices.h"
#include "renderer/Renderer.h"

namespace ge2d {

int StencilClipping::s_layer = -1;

// --- begin, after the stencil, end -----------------------------------------------------------------

void StencilClipping::begin(bool inverted, Renderer* renderer) {
    GLStateTracker& gl = glStateTracker();
    const int layer = nextLayer();
    const int bits = gl.framebufferStencilBits();
    _clipping = layer < bits;
    if (!_clipping) {
        static bool reported = false;
        if (!reported) {
            reported = true;
            logMessage("CLIPPING: level %d is past the frame buffer's %d stencil bits; it draws unclipped",
                       layer + 1, bits);
        }
        // The stencil shape must not show: its colour writes are masked until afterStencil.
        _layerMask = 0;
        glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
        return;
    }
    const GLuint bit = 1u << layer;
    _layerMask = bit | (bit - 1);
    _savedStencil = gl.stencil();
    _savedDepthWriteMask = gl.fixedState().isDepthWrite();
    gl.setStencilTest(true);
    gl.setStencilMask(bit);
    gl.setDepthWrite(false);
    // Clear this level's bit everywhere (set it everywhere when inverted)...
    gl.setStencilFunc(GL_NEVER, static_cast<GLint>(bit), bit);
    gl.setStencilOp(inverted ? GL_REPLACE : GL_ZERO, GL_KEEP, GL_KEEP);
    drawFullScreenQuad(renderer);
    // ...then every pixel of the shape fails the test: no colour, the bit set (cleared).
    gl.setStencilFunc(GL_NEVER, static_cast<GLint>(bit), bit);
    gl.setStencilOp(inverted ? GL_ZERO : GL_REPLACE, GL_KEEP, GL_KEEP);
}

void StencilClipping::afterStencil() {
    if (!_clipping) {
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        return;
    }
    GLStateTracker& gl = glStateTracker();
    gl.setDepthWrite(_savedDepthWriteMask);
    gl.setStencilFunc(GL_EQUAL, static_cast<GLint>(_layerMask), _layerMask);
    gl.setStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
}

void StencilClipping::end() {
    if (_clipping) glStateTracker().setStencil(_savedStencil);
    releaseLayer();
}

// --- the full-screen quad ---------------------------------------------------------------------------------

void StencilClipping::drawFullScreenQuad(Renderer* renderer) {
    GLProgram* program = GLProgramCache::getInstance()->getGLProgram(programkeys::POSITION_U_COLOR);
    if (!program) return;
    MatrixStack& matrices = renderServices().matrices;
    matrices.pushMatrix(MATRIX_STACK_TYPE::MATRIX_STACK_MODELVIEW);
    matrices.loadIdentityMatrix(MATRIX_STACK_TYPE::MATRIX_STACK_MODELVIEW);
    matrices.pushMatrix(MATRIX_STACK_TYPE::MATRIX_STACK_PROJECTION);
    matrices.loadIdentityMatrix(MATRIX_STACK_TYPE::MATRIX_STACK_PROJECTION);

    static const GLfloat kWhite[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    static const GLfloat kCorners[8] = {-1.0f, -1.0f, 1.0f, -1.0f, 1.0f, 1.0f, -1.0f, 1.0f};
    program->use();
    program->setUniformsForBuiltins();
    program->setUniformLocationWith4fv(program->getUniformLocation("u_color"), kWhite, 1);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    enableGLVertexAttribs(1u << GLProgram::VERTEX_ATTRIB_POSITION);
    glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_POSITION, 2, GL_FLOAT, GL_FALSE, 0, kCorners);
    glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
    if (renderer) {
        renderer->addDrawnBatches(1);
        renderer->addDrawnVertices(4);
    }

    matrices.popMatrix(MATRIX_STACK_TYPE::MATRIX_STACK_PROJECTION);
    matrices.popMatrix(MATRIX_STACK_TYPE::MATRIX_STACK_MODELVIEW);
}

}  // namespace ge2d
