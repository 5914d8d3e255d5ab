#pragma once
// Camera: a node whose world transform is the view. It holds a projection, the combined
// view-projection matrix, a flag matched against node camera masks and a background brush
// that clears the depth buffer before its pass. A camera takes part in a scene's passes
// while it is in that scene's running tree.
//
// Index: CameraBackgroundBrush, CameraBackgroundDepthBrush; Camera: creation, matrices,
// projection helpers, scene membership, pass set-up, class-wide state; members.

#include <cstdint>

#include "core/base/Ref.h"
#include "core/math/Mat4.h"
#include "core/math/Vec3.h"
#include "renderer/RenderTypes.h"
#include "renderer/Viewport.h"
#include "scene/Node.h"

namespace ge2d {

class Camera;
class CameraBackgroundDepthBrush;
class GLProgramState;
class Scene;

class CameraBackgroundBrush : public Ref {
public:
    enum class BrushType : int32_t { NONE = 0, DEPTH = 1 };

    static CameraBackgroundDepthBrush* createDepthBrush(float depth);

    ~CameraBackgroundBrush() override;
    virtual BrushType getBrushType() const { return BrushType::NONE; }
    virtual void drawBackground(Camera* camera) {}
    virtual bool init() { return true; }

    GLProgramState* getGLProgramState() const { return _glProgramState; }

protected:
    CameraBackgroundBrush() = default;

    GLProgramState* _glProgramState = nullptr;
};

// Writes its depth into the whole depth buffer without touching the colours.
class CameraBackgroundDepthBrush : public CameraBackgroundBrush {
public:
    static CameraBackgroundDepthBrush* create(float depth);

    BrushType getBrushType() const override { return BrushType::DEPTH; }
    void drawBackground(Camera* camera) override;
    bool init() override;

    float getDepth() const { return _depth; }
    const V3F_C4B_T2F_Quad& getQuad() const { return _quad; }

protected:
    CameraBackgroundDepthBrush() = default;
    // The program needs a GL context: it is taken at the first draw, not at creation, so
    // scenes can be built without one.
    bool acquireProgramState();

    float _depth = 0.0f;
    bool _clearColor = false;
    V3F_C4B_T2F_Quad _quad;
};

class Camera : public Node {
public:
    static Camera* create();

    // Follows the director's window size and projection; true.
    bool initDefault();
    void lookAt(const Vec3& target, const Vec3& up = Vec3(0.0f, 1.0f, 0.0f));

    const Mat4& getProjectionMatrix() const { return _projection; }
    const Mat4& getViewMatrix() const;
    const Mat4& getViewProjectionMatrix() const;
    // A GL point (origin bottom left, z in 0..1) back into world space.
    Vec3 unprojectGL(const Vec3& src) const;
    Vec3 unprojectGL(const Size& size, const Vec3& src) const;
    // Distance in front of the camera of the transform's origin.
    float getDepthInView(const Mat4& transform) const;

    uint16_t getCameraFlag() const { return _cameraFlag; }
    void setCameraFlag(uint16_t flag) { _cameraFlag = flag; }
    int8_t getDepth() const { return _depth; }
    void setDepth(int8_t depth);
    // Cameras with a lower value render first.
    int getRenderOrder() const { return 127 * 256 + _depth; }
    // Moves this camera into the scene's camera list (out of its previous scene's).
    void setScene(Scene* scene);
    Scene* getOwnerScene() const { return _scene; }

    void onEnter() override;
    void onExit() override;

    // Binds the default frame buffer and applies the default viewport.
    void apply();
    void clearBackground();
    CameraBackgroundBrush* getBackgroundBrush() const { return _clearBrush; }
    void setBackgroundBrush(CameraBackgroundBrush* brush);

    // The camera of the pass in progress, or null outside a pass.
    static const Camera* getVisitingCamera() { return _visitingCamera; }
    static const Viewport& getDefaultViewport() { return _defaultViewport; }
    static void setDefaultViewport(const Viewport& viewport) { _defaultViewport = viewport; }

protected:
    friend class EventDispatcher;
    friend class Scene;

    Camera() = default;
    ~Camera() override;

    Scene* _scene = nullptr;
    Mat4 _projection;
    mutable Mat4 _view;
    mutable Mat4 _viewInv;
    mutable Mat4 _viewProjection;
    mutable bool _viewProjectionDirty = true;
    uint16_t _cameraFlag = 1;
    int8_t _depth = -1;
    CameraBackgroundBrush* _clearBrush = nullptr;

    static Camera* _visitingCamera;
    static Viewport _defaultViewport;
};

}  // namespace ge2d
