#pragma once
// Scene: the root of a tree that the director runs. It keeps the cameras that look at its
// tree and renders the tree once per visible camera. Every scene makes one default camera
// as its child and keeps its own reference on it, so removing the camera from the tree
// never leaves the scene pointing at a destroyed camera.

#include <string>
#include <vector>

#include "scene/Node.h"

namespace ge2d {

class Camera;
class EventCustom;
class EventListenerCustom;

class Scene : public Node {
public:
    static Scene* create();

    // Content size = the director's window size.
    bool init() override;
    std::string getDescription() const override;

    // Sorted by render order.
    const std::vector<Camera*>& getCameras();
    Camera* getDefaultCamera() const { return _defaultCamera; }
    // Keeps the default camera.
    void removeAllChildren() override;

    // One pass per visible camera: its matrices, viewport, background, visit, renderer run.
    void render(Renderer* renderer);
    // The default camera follows the director's projection and window size.
    void onProjectionChanged(EventCustom* event);

protected:
    friend class Camera;

    Scene();
    ~Scene() override;

    std::vector<Camera*> _cameras;
    Camera* _defaultCamera = nullptr;
    bool _cameraOrderDirty = true;
    EventListenerCustom* _event = nullptr;
};

}  // namespace ge2d
