// Camera and its background brushes.
//
// Index: brushes; creation and default projection; view matrices; projection helpers;
// scene membership; pass set-up.

#include "scene/Camera.h"

#include <GLES2/gl2.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "renderer/FrameBuffer.h"
#include "renderer/GLProgram.h"
#include "renderer/GLProgramCache.h"
#include "renderer/GLProgramState.h"
#include "renderer/GLStateCache.h"
#include "renderer/GLStateTracker.h"
#include "renderer/RenderServices.h"
#include "renderer/Renderer.h"
#include "scene/Scene.h"
#include "scene/SceneServices.h"

namespace ge2d {

namespace {
constexpr float kFieldOfView = 60.0f;
constexpr float kNearPlane = 10.0f;
constexpr float kOrthoNear = -1024.0f;
constexpr float kOrthoFar = 1024.0f;
// In normalised device coordinates 1 is the far plane, which the depth buffer stores as 0.5 * 1 +
// 0.5 = 1.
constexpr float kDefaultBrushDepth = 1.0f;
// Low 20 bits: what the stencil mask is restored to after the depth pass.
constexpr GLuint kRestoredStencilMask = 0xFFFFF;
}  // namespace

Camera* Camera::_visitingCamera = nullptr;
Viewport Camera::_defaultViewport;

// --- brushes -----------------------------------------------------------------------------

CameraBackgroundBrush::~CameraBackgroundBrush() {
    GE_SAFE_RELEASE(_glProgramState);
}

CameraBackgroundDepthBrush* CameraBackgroundBrush::createDepthBrush(float depth) {
    return CameraBackgroundDepthBrush::create(depth);
}

CameraBackgroundDepthBrush* CameraBackgroundDepthBrush::create(float depth) {
    auto* brush = new (std::nothrow) CameraBackgroundDepthBrush();
    if (!brush) return nullptr;
    brush->_depth = depth;
    brush->init();
    brush->autorelease();
    return brush;
}

bool CameraBackgroundDepthBrush::init() {
    const Color4B black(0, 0, 0, 255);
    // The corners span -1 to 1, the full viewport in normalised device coordinates, which is why
    // the draw applies an identity transform.
    _quad.bl.vertices = Vec3(-1, -1, 0);
    _quad.br.vertices = Vec3(1, -1, 0);
    _quad.tl.vertices = Vec3(-1, 1, 0);
    _quad.tr.vertices = Vec3(1, 1, 0);
    _quad.bl.colors = _quad.br.colors = _quad.tl.colors = _quad.tr.colors = black;
    _quad.bl.texCoords = Tex2F(0, 0);
    _quad.br.texCoords = Tex2F(1, 0);
    _quad.tl.texCoords = Tex2F(0, 1);
    _quad.tr.texCoords = Tex2F(1, 1);
    return true;
}

bool CameraBackgroundDepthBrush::acquireProgramState() {
    // The state is fetched once and retained for the brush's lifetime. A failed fetch leaves the
    // pointer null, so the next draw tries again.
    if (_glProgramState) return true;
    _glProgramState = GLProgramState::getOrCreateWithGLProgramName(programkeys::CAMERA_CLEAR);
    GE_SAFE_RETAIN(_glProgramState);
    return _glProgramState != nullptr;
}

void CameraBackgroundDepthBrush::drawBackground(Camera*) {
    GLStateTracker& gl = glStateTracker();
    // The quad sets depth = the brush depth over the viewport and nothing else. Where the
    // frame's clear already left that value and nothing has drawn since, drawing it changes
    // no pixel: only the masks are left as the draw leaves them. (The brush depth is in
    // normalised device coordinates; the depth buffer holds (depth + 1) / 2.)
    Renderer* renderer = renderServices().renderer;
    if (!_clearColor && renderer && renderer->depthBufferHolds(0.5f * _depth + 0.5f)) {
        gl.setStencilMask(kRestoredStencilMask);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        return;
    }
    // Its program is built only for a brush that draws.
    if (!acquireProgramState()) return;
    const GLboolean colorWrite = _clearColor ? GL_TRUE : GL_FALSE;
    glColorMask(colorWrite, colorWrite, colorWrite, colorWrite);
    // Saved from the tracker, not read from GL: this runs inside the frame.
    gl.setStencilMask(0);
    const bool depthTest = gl.fixedState().isDepthTest();
    const GLenum depthFunc = gl.fixedState().getDepthFunction();
    const bool depthWrite = gl.fixedState().isDepthWrite();

    gl.setDepthWrite(true);
    // GL writes no depth while the depth test is off, so the test is switched on and GL_ALWAYS
    // lets the quad pass whatever the buffer holds.
    gl.setDepthTest(true);
    gl.setDepthFunc(GL_ALWAYS);
    _glProgramState->setUniformFloat("depth", _depth);
    _glProgramState->apply(Mat4::IDENTITY);

    // With no vertex array or buffers bound, the pointers below are read as client memory,
    // straight from _quad and kIndices.
    bindGLVAO(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    enableGLVertexAttribs((1u << GLProgram::VERTEX_ATTRIB_POSITION) | (1u << GLProgram::VERTEX_ATTRIB_COLOR) |
                          (1u << GLProgram::VERTEX_ATTRIB_TEX_COORD));
    const GLsizei stride = sizeof(V3F_C4B_T2F);
    glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_POSITION, 3, GL_FLOAT, GL_FALSE, stride,
                          &_quad.tl.vertices);
    glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_COLOR, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                          &_quad.tl.colors);
    glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_TEX_COORD, 2, GL_FLOAT, GL_FALSE, stride,
                          &_quad.tl.texCoords);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    // Two triangles that share the edge between vertices 1 and 2 cover the whole quad.
    static const GLushort kIndices[6] = {0, 1, 2, 3, 2, 1};
    glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, kIndices);

    // The depth settings go back to the saved values, whereas the stencil and colour masks are set
    // to fixed ones.
    gl.setDepthTest(depthTest);
    gl.setDepthFunc(depthFunc);
    gl.setDepthWrite(depthWrite);
    gl.setStencilMask(kRestoredStencilMask);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    // The depth buffer has just been overwritten, so the renderer's record of it must go;
    // otherwise a later brush could skip its draw on stale knowledge.
    if (renderer) renderer->forgetDepthContents();
}

// --- creation and default projection --------------------------------------------------------

Camera* Camera::create() {
    auto* camera = new (std::nothrow) Camera();
    if (!camera || !camera->init()) {
        delete camera;
        return nullptr;
    }
    camera->setBackgroundBrush(CameraBackgroundBrush::createDepthBrush(kDefaultBrushDepth));
    camera->initDefault();
    camera->autorelease();
    // The member starts at -1, but cameras made here start at 0, giving a render order of 127 *
    // 256 + 0 = 32512. No scene holds the camera yet, so there is no order to mark dirty.
    camera->_depth = 0;
    return camera;
}

Camera::~Camera() {
    // Keeps getVisitingCamera from returning a destroyed camera.
    if (_visitingCamera == this) _visitingCamera = nullptr;
    // Takes this camera out of the scene's list, which would otherwise go on pointing at it.
    setScene(nullptr);
    GE_SAFE_RELEASE(_clearBrush);
}

bool Camera::initDefault() {
    const SceneHost* host = sceneServices().host;
    const Size size = host ? host->getWinSize() : Size::ZERO;
    const float w = size.width;
    const float h = size.height;
    // No window yet: nothing to project onto (the projection event updates the camera later).
    if (w <= 0.0f || h <= 0.0f) return true;
    switch (host->getProjection()) {
        case Projection::_3D: {
            const float zeye = host->getZEye();
            // The far plane lies h / 2 behind the z = 0 plane that the camera faces. For a 960 x
            // 640 window with a zeye of 550, the aspect is 1.5, the far distance 870 and the
            // camera stands at (480, 320, 550).
            Mat4::createPerspective(kFieldOfView, w / h, kNearPlane, zeye + h / 2, &_projection);
            // Set by hand because getViewMatrix raises the flag only when the node's transform
            // changes, and a new projection alone would go unnoticed.
            _viewProjectionDirty = true;
            setPosition3D(Vec3(w / 2, h / 2, zeye));
            lookAt(Vec3(w / 2, h / 2, 0.0f), Vec3(0.0f, 1.0f, 0.0f));
            break;
        }
        case Projection::_2D:
            // World units map one to one onto window units with the origin at the bottom left, so
            // position and rotation are reset to zero.
            Mat4::createOrthographicOffCenter(0, w, 0, h, kOrthoNear, kOrthoFar, &_projection);
            _viewProjectionDirty = true;
            setPosition3D(Vec3::ZERO);
            setRotation3D(Vec3::ZERO);
            break;
        default:
            break;
    }
    return true;
}

void Camera::lookAt(const Vec3& target, const Vec3& up) {
    // The camera looks along its negative z axis, so z points from the target back to the camera.
    // The target must differ from the position, and up must not be parallel to the line of sight,
    // or the cross product has no direction. From (0, 0, 5) to the origin with y up, the axes come
    // out as plain x, y and z, meaning no rotation.
    Vec3 zaxis = (getPosition3D() - target).getNormalized();
    Vec3 xaxis;
    Vec3::cross(up.getNormalized(), zaxis, &xaxis);
    xaxis.normalize();
    Vec3 yaxis;
    Vec3::cross(zaxis, xaxis, &yaxis);
    yaxis.normalize();
    Mat4 rotation;
    // The matrix is stored by columns, so each axis fills one column: 0 to 2, 4 to 6 and 8 to 10.
    rotation.m[0] = xaxis.x;
    rotation.m[1] = xaxis.y;
    rotation.m[2] = xaxis.z;
    rotation.m[4] = yaxis.x;
    rotation.m[5] = yaxis.y;
    rotation.m[6] = yaxis.z;
    rotation.m[8] = zaxis.x;
    rotation.m[9] = zaxis.y;
    rotation.m[10] = zaxis.z;
    Quaternion quat;
    Quaternion::createFromRotationMatrix(rotation, &quat);
    quat.normalize();
    setRotationQuat(quat);
}

// --- view matrices ----------------------------------------------------------------------------

const Mat4& Camera::getViewMatrix() const {
    Mat4 viewInv = getNodeToWorldTransform();
    // Nothing tells the camera when it or a parent moves, so each call compares the current world
    // transform with the cached one and inverts it only on a difference. Comparing bytes can at
    // worst cause a needless recomputation.
    if (std::memcmp(viewInv.m, _viewInv.m, sizeof(viewInv.m)) != 0) {
        _viewInv = viewInv;
        _view = viewInv.getInversed();
        _viewProjectionDirty = true;
    }
    return _view;
}

const Mat4& Camera::getViewProjectionMatrix() const {
    // Called for its side effects: it refreshes _view and may raise the dirty flag, so it has to
    // come before the test.
    getViewMatrix();
    if (_viewProjectionDirty) {
        Mat4::multiply(_projection, _view, &_viewProjection);
        _viewProjectionDirty = false;
    }
    return _viewProjection;
}

// --- projection helpers ----------------------------------------------------------------------

Vec3 Camera::unprojectGL(const Vec3& src) const {
    const SceneHost* host = sceneServices().host;
    return unprojectGL(host ? host->getWinSize() : Size::ZERO, src);
}

Vec3 Camera::unprojectGL(const Size& size, const Vec3& src) const {
    // Maps window coordinates to the -1 to 1 range: in a 960 x 640 window, (480, 160, 0.5) becomes
    // (0, -0.5, 0).
    Vec4 screen(src.x / size.width * 2.0f - 1.0f, src.y / size.height * 2.0f - 1.0f, src.z * 2.0f - 1.0f,
                1.0f);
    getViewProjectionMatrix().getInversed().transformVector(&screen);
    // Undoes the perspective by dividing by w; a zero w has no finite point, so the division is
    // skipped.
    if (screen.w != 0.0f) {
        screen.x /= screen.w;
        screen.y /= screen.w;
        screen.z /= screen.w;
    }
    return Vec3(screen.x, screen.y, screen.z);
}

float Camera::getDepthInView(const Mat4& transform) const {
    const Mat4 view = getNodeToWorldTransform().getInversed();
    const float* v = view.m;
    const float* t = transform.m;
    // This is the view-space z of the transform's origin, negated because the camera looks along
    // negative z. An unrotated camera at z = 550 and an origin at z = 100 give -(100 - 550) = 450;
    // points behind the camera come out negative.
    return -(v[2] * t[12] + v[6] * t[13] + v[10] * t[14] + v[14]);
}

// --- scene membership ---------------------------------------------------------------------------

void Camera::setDepth(int8_t depth) {
    if (_depth == depth) return;
    _depth = depth;
    // The list is not sorted here, only flagged as out of order.
    if (_scene) _scene->_cameraOrderDirty = true;
}

void Camera::setScene(Scene* scene) {
    if (_scene == scene) return;
    if (_scene) {
        auto& cameras = _scene->_cameras;
        auto it = std::find(cameras.begin(), cameras.end(), this);
        // Erasing keeps the remaining cameras in their relative order, so the old scene's order
        // flag can stay as it is.
        if (it != cameras.end()) cameras.erase(it);
        _scene = nullptr;
    }
    if (!scene) return;
    _scene = scene;
    auto& cameras = scene->_cameras;
    // The search keeps a camera from being listed twice.
    if (std::find(cameras.begin(), cameras.end(), this) == cameras.end()) {
        cameras.push_back(this);
        scene->_cameraOrderDirty = true;
    }
}

void Camera::onEnter() {
    // A scene assigned earlier through setScene is kept; otherwise the camera joins the scene it
    // finds itself in.
    if (!_scene) {
        if (Scene* scene = getScene()) setScene(scene);
    }
    Node::onEnter();
}

void Camera::onExit() {
    // This also clears _scene, so entering again looks the scene up afresh and the camera can move
    // between scenes.
    setScene(nullptr);
    Node::onExit();
}

// --- pass set-up ----------------------------------------------------------------------------------

void Camera::apply() {
    experimental::FrameBuffer::applyDefaultFBO();
    glViewport(static_cast<GLint>(_defaultViewport._left), static_cast<GLint>(_defaultViewport._bottom),
               static_cast<GLsizei>(_defaultViewport._width), static_cast<GLsizei>(_defaultViewport._height));
}

void Camera::clearBackground() {
    if (_clearBrush) _clearBrush->drawBackground(this);
}

void Camera::setBackgroundBrush(CameraBackgroundBrush* brush) {
    // Retaining first keeps the brush alive when the one already in place is set again.
    GE_SAFE_RETAIN(brush);
    GE_SAFE_RELEASE(_clearBrush);
    _clearBrush = brush;
}

}  // namespace ge2d
