/*
 * Draws the tree once for each visible camera, lowest render order first, with that camera set in
 * Camera::_visitingCamera during its pass. The camera list is sorted only when _cameraOrderDirty
 * is set, so code that changes the list or an order must set it. Projection events reach the
 * default camera through a listener that captures the scene, so the destructor has to remove it.
 */
#include "scene/Scene.h"

#include <algorithm>
#include <new>

#include "scene/events/EventDispatcher.h"
#include "scene/events/EventListenerCustom.h"
#include "renderer/FrameBuffer.h"
#include "renderer/Renderer.h"
#include "renderer/RenderServices.h"
#include "scene/Camera.h"
#include "scene/SceneServices.h"

namespace ge2d {

Scene* Scene::create() {
    auto* scene = new (std::nothrow) Scene();
    if (scene && scene->init()) {
        scene->autorelease();
        return scene;
    }
    delete scene;
    return nullptr;
}

Scene::Scene() {
    _ignoreAnchorPointForPosition = true;
    setAnchorPoint(Vec2(0.5f, 0.5f));
    _cameraOrderDirty = true;
    _defaultCamera = Camera::create();
    GE_SAFE_RETAIN(_defaultCamera);
    addChild(_defaultCamera);
    if (_eventDispatcher) {
        _event = _eventDispatcher->addCustomListener(
            kEventProjectionChanged, [this](EventCustom* event) { onProjectionChanged(event); });
        // Own reference, so the destructor can still use the pointer to remove the listener.
        GE_SAFE_RETAIN(_event);
    }
    Camera::_visitingCamera = nullptr;
}

Scene::~Scene() {
    if (_event) {
        if (_eventDispatcher) _eventDispatcher->removeListener(_event);
        _event->release();
    }
    // Cameras still registered (the scene was destroyed while running) must not point back.
    for (Camera* camera : _cameras) camera->_scene = nullptr;
    GE_SAFE_RELEASE(_defaultCamera);
}

bool Scene::init() {
    SceneHost* host = sceneServices().host;
    setContentSize(host ? host->getWinSize() : Size::ZERO);
    return true;
}

std::string Scene::getDescription() const {
    return "<Scene | tag = " + std::to_string(_tag) + ">";
}

void Scene::onProjectionChanged(EventCustom*) {
    if (_defaultCamera) _defaultCamera->initDefault();
}

const std::vector<Camera*>& Scene::getCameras() {
    if (_cameraOrderDirty) {
        // A stable sort keeps cameras of equal order in the sequence they had in the list.
        std::stable_sort(_cameras.begin(), _cameras.end(), [](const Camera* a, const Camera* b) {
            return a->getRenderOrder() < b->getRenderOrder();
        });
        _cameraOrderDirty = false;
    }
    return _cameras;
}

void Scene::removeAllChildren() {
    Camera* camera = _defaultCamera;
    // The base call takes the default camera out with the other children, so it is held across the
    // call and added again.
    if (camera) camera->retain();
    Node::removeAllChildren();
    if (camera) {
        addChild(camera);
        camera->release();
    }
}

void Scene::render(Renderer* renderer) {
    const Mat4 transform = getNodeToParentTransform();
    MatrixStack* matrices = _matrixStack;
    for (Camera* camera : getCameras()) {
        if (!camera->isVisible()) continue;
        Camera::_visitingCamera = camera;
        matrices->pushMatrix(MATRIX_STACK_TYPE::MATRIX_STACK_PROJECTION);
        matrices->loadMatrix(MATRIX_STACK_TYPE::MATRIX_STACK_PROJECTION, camera->getViewProjectionMatrix());
        camera->apply();
        camera->clearBackground();
        visit(renderer, transform, 0);
        // Runs inside the loop so that this camera's commands are drawn with its own viewport and
        // projection, before the next camera replaces them.
        renderer->render();
        matrices->popMatrix(MATRIX_STACK_TYPE::MATRIX_STACK_PROJECTION);
    }
    // Cleared so that nothing outside a pass sees the last camera as the visiting one.
    Camera::_visitingCamera = nullptr;
    experimental::FrameBuffer::applyDefaultFBO();
}

}  // namespace ge2d
