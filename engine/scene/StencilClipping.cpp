// Index: the layer counter; begin, after the stencil, end; saving and restoring GL state;
// the full-screen quad.

#include "scene/StencilClipping.h"

#include "core/base/Log.h"
#include "director/Director.h"
#include "renderer/GLProgram.h"
#include "renderer/GLProgramCache.h"
#include "renderer/GLStateCache.h"
#include "renderer/RenderState.h"
#include "renderer/Renderer.h"

namespace ge2d {

int StencilClipping::s_layer = -1;

namespace {

int boundStencilBits() {
    GLint bits = 0;
    glGetIntegerv(GL_STENCIL_BITS, &bits);
    return bits;
}

void setDepthWrite(bool enabled) {
    glDepthMask(enabled ? GL_TRUE : GL_FALSE);
    if (RenderState::StateBlock* block = RenderState::StateBlock::getDefaultState())
        block->setDepthWrite(enabled);
}

}  // namespace

// --- begin, after the stencil, end -----------------------------------------------------------------

void StencilClipping::begin(bool inverted, Renderer* renderer) {
    const int layer = nextLayer();
    _clipping = layer < boundStencilBits();
    if (!_clipping) {
        static bool reported = false;
        if (!reported) {
            reported = true;
            logMessage("CLIPPING: level %d is past the frame buffer's %d stencil bits; it draws unclipped",
                       layer + 1, boundStencilBits());
        }
        // The stencil shape must not show: its colour writes are masked until afterStencil.
        _layerMask = 0;
        glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
        return;
    }
    const GLuint bit = 1u << layer;
    _layerMask = bit | (bit - 1);
    saveState();
    glEnable(GL_STENCIL_TEST);
    glStencilMask(bit);
    setDepthWrite(false);
    // Clear this level's bit everywhere (set it everywhere when inverted)...
    glStencilFunc(GL_NEVER, static_cast<GLint>(bit), bit);
    glStencilOp(inverted ? GL_REPLACE : GL_ZERO, GL_KEEP, GL_KEEP);
    drawFullScreenQuad(renderer);
    // ...then every pixel of the shape fails the test: no colour, the bit set (cleared).
    glStencilFunc(GL_NEVER, static_cast<GLint>(bit), bit);
    glStencilOp(inverted ? GL_ZERO : GL_REPLACE, GL_KEEP, GL_KEEP);
}

void StencilClipping::afterStencil() {
    if (!_clipping) {
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        return;
    }
    setDepthWrite(_savedDepthWriteMask);
    glStencilFunc(GL_EQUAL, static_cast<GLint>(_layerMask), _layerMask);
    glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
}

void StencilClipping::end() {
    if (_clipping) restoreState();
    releaseLayer();
}

// --- saving and restoring GL state ---------------------------------------------------------------------

void StencilClipping::saveState() {
    _savedStencilTestEnabled = glIsEnabled(GL_STENCIL_TEST) == GL_TRUE;
    GLint value = 0;
    glGetIntegerv(GL_STENCIL_WRITEMASK, &value);
    _savedStencilWriteMask = static_cast<GLuint>(value);
    glGetIntegerv(GL_STENCIL_FUNC, &value);
    _savedStencilFunc = static_cast<GLenum>(value);
    glGetIntegerv(GL_STENCIL_REF, &_savedStencilRef);
    glGetIntegerv(GL_STENCIL_VALUE_MASK, &value);
    _savedStencilValueMask = static_cast<GLuint>(value);
    glGetIntegerv(GL_STENCIL_FAIL, &value);
    _savedStencilFail = static_cast<GLenum>(value);
    glGetIntegerv(GL_STENCIL_PASS_DEPTH_FAIL, &value);
    _savedStencilPassDepthFail = static_cast<GLenum>(value);
    glGetIntegerv(GL_STENCIL_PASS_DEPTH_PASS, &value);
    _savedStencilPassDepthPass = static_cast<GLenum>(value);
    GLboolean depthWrite = GL_TRUE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthWrite);
    _savedDepthWriteMask = depthWrite == GL_TRUE;
}

void StencilClipping::restoreState() const {
    glStencilFunc(_savedStencilFunc, _savedStencilRef, _savedStencilValueMask);
    glStencilOp(_savedStencilFail, _savedStencilPassDepthFail, _savedStencilPassDepthPass);
    glStencilMask(_savedStencilWriteMask);
    if (!_savedStencilTestEnabled) glDisable(GL_STENCIL_TEST);
}

// --- the full-screen quad ---------------------------------------------------------------------------------

void StencilClipping::drawFullScreenQuad(Renderer* renderer) {
    GLProgram* program = GLProgramCache::getInstance()->getGLProgram(programkeys::POSITION_U_COLOR);
    if (!program) return;
    Director* director = Director::getInstance();
    director->pushMatrix(MATRIX_STACK_TYPE::MATRIX_STACK_MODELVIEW);
    director->loadIdentityMatrix(MATRIX_STACK_TYPE::MATRIX_STACK_MODELVIEW);
    director->pushMatrix(MATRIX_STACK_TYPE::MATRIX_STACK_PROJECTION);
    director->loadIdentityMatrix(MATRIX_STACK_TYPE::MATRIX_STACK_PROJECTION);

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

    director->popMatrix(MATRIX_STACK_TYPE::MATRIX_STACK_PROJECTION);
    director->popMatrix(MATRIX_STACK_TYPE::MATRIX_STACK_MODELVIEW);
}

}  // namespace ge2d
