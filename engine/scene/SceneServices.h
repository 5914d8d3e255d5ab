#pragma once
// What nodes, events and actions need of the engine that runs them, in one record that the
// director fills when it starts and empties when it goes: the per-frame services a node
// takes when it is made, the texture cache, and the host that answers for the window and
// the running scene (the director). The matrix stacks and the renderer are the renderer's
// record (RenderServices).

#include <cstdint>

#include "core/math/Geometry.h"
#include "core/math/Vec2.h"

namespace ge2d {

class ActionManager;
class EventDispatcher;
class Scene;
class Scheduler;
class TextureCache;

// How the default camera and the director's projection stack see the design area.
enum class Projection : int32_t { _2D = 0, _3D = 1, CUSTOM = 2, DEFAULT = _3D };

// The live answers of whoever runs the scenes.
class SceneHost {
public:
    // The window size in points (the design resolution once a GL view is set).
    virtual const Size& getWinSize() const = 0;
    virtual Projection getProjection() const = 0;
    // Loads the window's projection of that kind (the projection stack's top, the model-view
    // top to identity) and the window's viewport; render textures set it again over theirs.
    virtual void setProjection(Projection projection) = 0;
    // The window's viewport.
    virtual void setViewport() = 0;
    // The eye distance of the three-dimensional projection.
    virtual float getZEye() const = 0;
    virtual Scene* getRunningScene() const = 0;
    // View coordinates (y down, design units) to scene coordinates (y up).
    virtual Vec2 convertToGL(const Vec2& point) const = 0;

protected:
    ~SceneHost() = default;
};

struct SceneServices {
    // Handed to every node made while they are set; null without a director.
    Scheduler* scheduler = nullptr;
    ActionManager* actionManager = nullptr;
    EventDispatcher* eventDispatcher = nullptr;
    // Where sprites, frames and atlases find their textures; null without a director.
    TextureCache* textureCache = nullptr;
    // Null without a director: the window is then empty and no scene runs.
    SceneHost* host = nullptr;
};

// The process's record.
SceneServices& sceneServices();

// Dispatched by the host when its projection changes (Director::EVENT_PROJECTION_CHANGED).
inline constexpr const char* kEventProjectionChanged = "director_projection_changed";

}  // namespace ge2d
