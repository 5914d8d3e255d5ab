#pragma once
// Node: the base of everything placed in the scene graph (scenes, layers, sprites, labels,
// widgets, the game's pieces).
//
// Index:
//   creation and description
//   transform inputs (position, scale, rotation, skew, anchor, content size, visibility)
//   children: adding, finding, enumerating, removing, ordering
//   tags, names, user data, GL program state
//   lifecycle (enter / exit / cleanup), visiting and drawing
//   services (event dispatcher, action manager, scheduler), actions and updates
//   transforms and coordinate conversions
//   components, colour and opacity cascading, camera mask
//
// A node keeps the inputs of its local transform and caches the matrices derived from them
// behind dirty flags. The per-frame visit recomputes a node's model-view matrix only when its
// own transform, its content size or an ancestor's changed (the visit flags).

#include <cstdint>
#include <functional>
#include <string>
#include <sys/types.h>

#include "core/base/Ref.h"
#include "core/base/Vector.h"
#include "core/math/AffineTransform.h"
#include "core/math/Color.h"
#include "core/math/Geometry.h"
#include "core/math/Mat4.h"
#include "core/math/Quaternion.h"
#include "core/math/Vec2.h"
#include "core/math/Vec3.h"

namespace ge2d {

class Action;
class ActionManager;
class Component;
class ComponentContainer;
class EventDispatcher;
class GLProgram;
class GLProgramState;
class MatrixStack;
class Renderer;
class Scene;
class Scheduler;
class Touch;

// Sort key of siblings: local z order, then order of arrival.
class Node;
bool nodeOrderLess(const Node* a, const Node* b);
// Puts a list of siblings in that order, keeping the present order of equal keys. A list
// already in order costs one pass; each node out of place, a binary search and a move.
void sortNodesByOrder(Vector<Node*>& nodes);

class Node : public Ref {
public:
    static constexpr int INVALID_TAG = -1;

    // Visit flags passed from parent to child.
    enum : uint32_t {
        FLAGS_TRANSFORM_DIRTY = 1,
        FLAGS_CONTENT_SIZE_DIRTY = 2,
        FLAGS_DIRTY_MASK = FLAGS_TRANSFORM_DIRTY | FLAGS_CONTENT_SIZE_DIRTY,
    };

    static Node* create();

    ~Node() override;
    virtual bool init() { return true; }
    virtual std::string getDescription() const;

    // --- ordering ----------------------------------------------------------------------
    virtual void setLocalZOrder(int localZOrder);
    // Stores the value only: no reorder, no notification.
    virtual void setLocalZOrderField(int localZOrder) { _localZOrder = localZOrder; }
    virtual int getLocalZOrder() const { return _localZOrder; }
    virtual void setGlobalZOrder(float globalZOrder);
    virtual float getGlobalZOrder() const { return _globalZOrder; }
    int getOrderOfArrival() const { return _orderOfArrival; }
    void setOrderOfArrival(int orderOfArrival) { _orderOfArrival = orderOfArrival; }

    // --- transform inputs ----------------------------------------------------------------
    virtual void setScaleX(float scaleX);
    virtual float getScaleX() const { return _scaleX; }
    virtual void setScaleY(float scaleY);
    virtual float getScaleY() const { return _scaleY; }
    virtual void setScaleZ(float scaleZ);
    virtual float getScaleZ() const { return _scaleZ; }
    virtual void setScale(float scale);
    virtual float getScale() const { return _scaleX; }
    virtual void setScaleXY(float scaleX, float scaleY);

    virtual void setPosition(const Vec2& position);
    // Fractions of the parent's content size; applied at the next visit.
    virtual void setNormalizedPosition(const Vec2& position);
    virtual const Vec2& getPosition() const { return _position; }
    virtual const Vec2& getNormalizedPosition() const { return _normalizedPosition; }
    virtual void setPositionXY(float x, float y);
    virtual void getPositionXY(float* x, float* y) const;
    virtual void setPositionX(float x);
    virtual float getPositionX() const { return _position.x; }
    virtual void setPositionY(float y);
    virtual float getPositionY() const { return _position.y; }
    virtual void setPosition3D(const Vec3& position);
    virtual Vec3 getPosition3D() const { return Vec3(_position.x, _position.y, _positionZ); }
    virtual void setPositionZ(float positionZ);
    virtual float getPositionZ() const { return _positionZ; }

    virtual void setSkewX(float skewX);
    virtual float getSkewX() const { return _skewX; }
    virtual void setSkewY(float skewY);
    virtual float getSkewY() const { return _skewY; }

    virtual void setAnchorPoint(const Vec2& anchorPoint);
    virtual const Vec2& getAnchorPoint() const { return _anchorPoint; }
    virtual const Vec2& getAnchorPointInPoints() const { return _anchorPointInPoints; }
    virtual void setContentSize(const Size& contentSize);
    virtual const Size& getContentSize() const { return _contentSize; }

    // Becoming visible marks the transform dirty, so the next visit recomputes it.
    virtual void setVisible(bool visible);
    virtual bool isVisible() const { return _visible; }

    // Degrees, clockwise.
    virtual void setRotation(float rotation);
    virtual float getRotation() const { return _rotationZ_X; }
    virtual void setRotation3D(const Vec3& rotation);
    virtual Vec3 getRotation3D() const { return Vec3(_rotationX, _rotationY, _rotationZ_X); }
    virtual void setRotationQuat(const Quaternion& quat);
    virtual Quaternion getRotationQuat() const { return _rotationQuat; }
    virtual void setRotationSkewX(float rotationX);
    virtual float getRotationSkewX() const { return _rotationZ_X; }
    virtual void setRotationSkewY(float rotationY);
    virtual float getRotationSkewY() const { return _rotationZ_Y; }

    // When set, the position places the node's origin instead of its anchor point.
    virtual void setIgnoreAnchorPointForPosition(bool ignore);
    virtual bool isIgnoreAnchorPointForPosition() const { return _ignoreAnchorPointForPosition; }

    // --- children ------------------------------------------------------------------------
    // Adding refuses (and logs) a null child, a child that already has a parent, the node
    // itself and any of its ancestors.
    virtual void addChild(Node* child);
    virtual void addChildWithZOrder(Node* child, int localZOrder);
    // Sets the child's tag; its name is left alone.
    virtual void addChildWithTag(Node* child, int localZOrder, int tag);
    // Sets the child's name; its tag is left alone.
    virtual void addChildWithName(Node* child, int localZOrder, const std::string& name);
    virtual Node* getChildByTag(int tag) const;
    virtual Node* getChildByName(const std::string& name) const;
    // Calls back for the children whose names match the pattern; the callback returns true
    // to stop. "//" at the front searches every descendant, "/" separates levels, each
    // segment is an ECMAScript regular expression matched against the whole name. An
    // invalid pattern matches nothing.
    virtual void enumerateChildren(const std::string& name, const std::function<bool(Node*)>& callback) const;
    virtual Vector<Node*>& getChildren() { return _children; }
    virtual const Vector<Node*>& getChildren() const { return _children; }
    virtual ssize_t getChildrenCount() const { return static_cast<ssize_t>(_children.size()); }
    virtual void setParent(Node* parent);
    virtual Node* getParent() { return _parent; }
    virtual const Node* getParent() const { return _parent; }

    virtual void removeFromParent();
    virtual void removeFromParentAndCleanup(bool cleanup);
    virtual void removeChild(Node* child, bool cleanup = true);
    virtual void removeChildByTag(int tag, bool cleanup = true);
    virtual void removeChildByName(const std::string& name, bool cleanup = true);
    virtual void removeAllChildren();
    virtual void removeAllChildrenWithCleanup(bool cleanup);
    // Gives the child a new order of arrival, so it goes behind its equal-z siblings.
    virtual void reorderChild(Node* child, int localZOrder);
    // Sorts the children when a reorder is pending.
    virtual void sortAllChildren();

    // --- identity and user data -----------------------------------------------------------
    virtual int getTag() const { return _tag; }
    virtual void setTag(int tag) { _tag = tag; }
    virtual const std::string& getName() const { return _name; }
    virtual void setName(const std::string& name);
    virtual void* getUserData() { return _userData; }
    virtual const void* getUserData() const { return _userData; }
    virtual void setUserData(void* userData) { _userData = userData; }
    virtual Ref* getUserObject() { return _userObject; }
    virtual const Ref* getUserObject() const { return _userObject; }
    // Retains the new object, releases the previous one.
    virtual void setUserObject(Ref* userObject);

    virtual void setGLProgram(GLProgram* glProgram);
    virtual void setGLProgramState(GLProgramState* glProgramState);
    GLProgramState* getGLProgramState() const { return _glProgramState; }
    GLProgram* getGLProgram() const;

    // --- lifecycle, visiting, drawing --------------------------------------------------------
    virtual bool isRunning() const { return _running; }
    virtual void onEnter();
    virtual void onEnterTransitionDidFinish();
    virtual void onExit();
    virtual void onExitTransitionDidStart();
    // Drops the node's actions, timers and update, and those of its subtree.
    virtual void cleanup();
    virtual void draw(Renderer* renderer, const Mat4& transform, uint32_t flags);
    virtual void drawWithDirectorRenderer();
    virtual void visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags);
    virtual void visitWithDirectorRenderer();
    // The root of the tree when it is a Scene; null without a parent.
    virtual Scene* getScene() const;
    // The content rectangle in the parent's space.
    virtual Rect getBoundingBox() const;

    void setOnEnterCallback(const std::function<void()>& callback) { _onEnterCallback = callback; }
    void setOnExitCallback(const std::function<void()>& callback) { _onExitCallback = callback; }
    void setOnEnterTransitionDidFinishCallback(const std::function<void()>& callback) {
        _onEnterTransitionDidFinishCallback = callback;
    }
    void setOnExitTransitionDidStartCallback(const std::function<void()>& callback) {
        _onExitTransitionDidStartCallback = callback;
    }

    // --- services, actions, updates ---------------------------------------------------------
    virtual void setEventDispatcher(EventDispatcher* dispatcher);
    virtual EventDispatcher* getEventDispatcher() const { return _eventDispatcher; }
    virtual void setActionManager(ActionManager* actionManager);
    virtual ActionManager* getActionManager() { return _actionManager; }
    virtual const ActionManager* getActionManager() const { return _actionManager; }
    // Starts the action, paused while the node is not running; returns it.
    virtual Action* runAction(Action* action);
    void stopAllActions();
    virtual void setScheduler(Scheduler* scheduler);
    virtual Scheduler* getScheduler() { return _scheduler; }
    virtual const Scheduler* getScheduler() const { return _scheduler; }
    // Resumes / pauses the node's timers, actions and listeners (not its children's).
    virtual void resume();
    virtual void pause();
    // Seconds since the last frame. Passes dt on to the components.
    virtual void update(float delta);
    void scheduleUpdate();
    void scheduleUpdateWithPriority(int priority);
    void unscheduleUpdate();
    virtual void updateTransform();

    // --- transforms -----------------------------------------------------------------------------
    virtual const Mat4& getNodeToParentTransform() const;
    virtual AffineTransform getNodeToParentAffineTransform() const;
    // Up to (not including) the ancestor; a null ancestor walks to the root.
    virtual Mat4 getNodeToAncestorTransform(Node* ancestor) const;
    virtual AffineTransform getNodeToAncestorAffineTransform(Node* ancestor) const;
    // Replaces the local transform; the inverse is recomputed on demand.
    virtual void setNodeToParentTransform(const Mat4& transform);
    virtual const Mat4& getParentToNodeTransform() const;
    virtual AffineTransform getParentToNodeAffineTransform() const;
    virtual Mat4 getNodeToWorldTransform() const;
    virtual AffineTransform getNodeToWorldAffineTransform() const;
    // A singular world transform (a zero scale) comes back uninverted.
    virtual Mat4 getWorldToNodeTransform() const;
    virtual AffineTransform getWorldToNodeAffineTransform() const;

    Vec2 convertToNodeSpace(const Vec2& worldPoint) const;
    Vec2 convertToWorldSpace(const Vec2& nodePoint) const;
    Vec2 convertToNodeSpaceAR(const Vec2& worldPoint) const;
    Vec2 convertToWorldSpaceAR(const Vec2& nodePoint) const;
    Vec2 convertTouchToNodeSpace(Touch* touch) const;
    Vec2 convertTouchToNodeSpaceAR(Touch* touch) const;

    // The model-view matrix from the last visit.
    const Mat4& getModelViewTransform() const { return _modelViewTransform; }

    // --- components -------------------------------------------------------------------------
    // Creates the container on first use and schedules the node's update (every call).
    virtual bool addComponent(Component* component);
    virtual bool removeComponentByName(const std::string& name);
    virtual bool removeComponent(Component* component);
    virtual void removeAllComponents();
    Component* getComponent(const std::string& name) const;

    // --- colour and opacity -----------------------------------------------------------------
    virtual uint8_t getOpacity() const { return _realOpacity; }
    virtual uint8_t getDisplayedOpacity() const { return _displayedOpacity; }
    virtual void setOpacity(uint8_t opacity);
    virtual void updateDisplayedOpacity(uint8_t parentOpacity);
    virtual bool isCascadeOpacityEnabled() const { return _cascadeOpacityEnabled; }
    virtual void setCascadeOpacityEnabled(bool cascadeOpacityEnabled);
    virtual const Color3B& getColor() const { return _realColor; }
    virtual const Color3B& getDisplayedColor() const { return _displayedColor; }
    virtual void setColor(const Color3B& color);
    virtual void updateDisplayedColor(const Color3B& parentColor);
    virtual bool isCascadeColorEnabled() const { return _cascadeColorEnabled; }
    virtual void setCascadeColorEnabled(bool cascadeColorEnabled);
    virtual void setOpacityModifyRGB(bool value) {}
    virtual bool isOpacityModifyRGB() const { return false; }

    // Cameras whose flag shares a bit with the mask draw the node.
    virtual void setCameraMask(unsigned short mask, bool applyChildren = true);
    unsigned short getCameraMask() const { return _cameraMask; }
    // True outside a camera pass, else whether the visiting camera's flag meets the mask.
    bool isVisitableByVisitingCamera() const;

protected:
    friend void sortNodesByOrder(Vector<Node*>& nodes);

    Node();

    virtual void updateCascadeOpacity();
    virtual void disableCascadeOpacity();
    virtual void updateCascadeColor();
    virtual void disableCascadeColor();
    // Subclasses that keep vertex colours refresh them here.
    virtual void updateColor() {}

    // The per-visit transform step; returns the flags for the children.
    uint32_t processParentFlags(const Mat4& parentTransform, uint32_t parentFlags);
    void markTransformDirty() { _transformDirty = _inverseDirty = _transformUpdated = true; }
    void updateRotationQuat();
    void updateRotation3D();
    void addChildInternal(Node* child, int localZOrder, int tag, const std::string& name, bool setTag);
    bool canAdopt(const Node* child) const;
    void detachChild(Node* child, ssize_t index, bool doCleanup);
    void computeNodeToParentTransform() const;
    bool hasNoRotation() const;
    void computeRotatedTransform(float x, float y, float z, const Vec2& anchor, bool needsSkew) const;
    void setScaleTranslation(float tx, float ty, float tz, const Vec2& anchor) const;

    // Ordered by when a frame touches them: moving a node touches the first cache line, a
    // visit the first four and the program state. Scenes of thousands of nodes are bound by
    // those lines more than by the arithmetic.
    Vec2 _position;
    float _positionZ = 0.0f;
    mutable bool _transformDirty = true;
    // _transform only scales and translates (no rotation or skew): a cheaper multiply.
    mutable bool _transformIsScaleTranslate = false;
    mutable bool _inverseDirty = true;
    bool _transformUpdated = true;
    bool _contentSizeDirty = true;
    bool _usingNormalizedPosition = false;
    bool _normalizedPositionDirty = false;
    bool _visible = true;
    bool _ignoreAnchorPointForPosition = false;
    // A sprite's batch state (see Sprite): here because every move sets it.
    bool _dirty = false;
    bool _recursiveDirty = false;
    bool _hiddenByAncestor = false;
    unsigned short _cameraMask = 1;
    int _localZOrder = 0;
    float _globalZOrder = 0.0f;
    float _scaleX = 1.0f;
    float _scaleY = 1.0f;
    float _scaleZ = 1.0f;
    float _skewX = 0.0f;
    float _skewY = 0.0f;
    float _rotationZ_X = 0.0f;
    float _rotationZ_Y = 0.0f;
    Quaternion _rotationQuat;
    Vec2 _anchorPointInPoints;
    Vector<Node*> _children;
    MatrixStack* _matrixStack = nullptr;  // the model-view stack every visit pushes onto
    Mat4 _modelViewTransform;
    mutable Mat4 _transform;
    GLProgramState* _glProgramState = nullptr;
    Node* _parent = nullptr;
    float _rotationX = 0.0f;
    float _rotationY = 0.0f;
    Vec2 _normalizedPosition;
    Vec2 _anchorPoint;
    Size _contentSize;
    int _tag = INVALID_TAG;
    int _orderOfArrival = 0;
    Scheduler* _scheduler = nullptr;
    ActionManager* _actionManager = nullptr;
    EventDispatcher* _eventDispatcher = nullptr;
    bool _running = false;
    bool _reorderChildDirty = false;
    bool _isTransitionFinished = false;
    ComponentContainer* _componentContainer = nullptr;
    uint8_t _displayedOpacity = 255;
    uint8_t _realOpacity = 255;
    Color3B _displayedColor = Color3B::WHITE;
    Color3B _realColor = Color3B::WHITE;
    bool _cascadeColorEnabled = false;
    bool _cascadeOpacityEnabled = false;
    std::string _name;
    uint64_t _hashOfName = 0;
    void* _userData = nullptr;
    Ref* _userObject = nullptr;
    mutable Mat4 _inverse;  // of _transform, made on demand
    std::function<void()> _onEnterCallback;
    std::function<void()> _onExitCallback;
    std::function<void()> _onEnterTransitionDidFinishCallback;
    std::function<void()> _onExitTransitionDidStartCallback;

    // Hands out orders of arrival to every node (and protected child); starts at 1.
    static int s_globalOrderOfArrival;

private:
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;
};

}  // namespace ge2d
