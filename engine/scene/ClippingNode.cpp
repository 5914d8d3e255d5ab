// Index: creation and destruction; the stencil and its lifecycle; visit.

#include "scene/ClippingNode.h"

#include <new>

#include "core/base/Log.h"
#include "renderer/GLProgram.h"
#include "renderer/GLProgramCache.h"
#include "renderer/MatrixStack.h"
#include "renderer/Renderer.h"

namespace ge2d {

namespace {

void setProgramRecursively(Node* node, GLProgram* program) {
    node->setGLProgram(program);
    for (Node* child : node->getChildren()) setProgramRecursively(child, program);
}

}  // namespace

// --- creation and destruction ------------------------------------------------------------------------

ClippingNode::ClippingNode() {
    // The callbacks capture this node, so it must still exist when the renderer runs them. They
    // read _inverted and _drawRenderer at that moment, not when the command is queued.
    _beforeVisitCommand.func = [this]() { _clipping.begin(_inverted, _drawRenderer); };
    _afterStencilCommand.func = [this]() { _clipping.afterStencil(); };
    _afterVisitCommand.func = [this]() { _clipping.end(); };
}

ClippingNode* ClippingNode::create() {
    auto* node = new (std::nothrow) ClippingNode();
    if (node && node->init()) {
        node->autorelease();
        return node;
    }
    delete node;
    return nullptr;
}

ClippingNode* ClippingNode::create(Node* stencil) {
    auto* node = new (std::nothrow) ClippingNode();
    if (node && node->initWithStencil(stencil)) {
        node->autorelease();
        return node;
    }
    delete node;
    return nullptr;
}

ClippingNode::~ClippingNode() {
    if (_stencil) {
        // The stencil is held apart from _children, so cleaning up the children does not reach it
        // and its actions are stopped here.
        _stencil->stopAllActions();
        _stencil->release();
    }
}

bool ClippingNode::init() {
    return initWithStencil(nullptr);
}

bool ClippingNode::initWithStencil(Node* stencil) {
    setStencil(stencil);
    // At 1 the threshold is off: visit swaps in the alpha-test program only for values below 1.
    _alphaThreshold = 1.0f;
    _inverted = false;
    return true;
}

bool ClippingNode::hasContent() const {
    return !_children.empty();
}

// --- the stencil and its lifecycle ------------------------------------------------------------------

// A stencil swapped on a running node is entered and the old one left, so it never runs
// detached from the tree.
void ClippingNode::setStencil(Node* stencil) {
    // Setting the same stencil again must not make it exit and re-enter.
    if (stencil == _stencil) return;
    // The new stencil is retained before the old one is released, in case the old one held the
    // last reference to it.
    GE_SAFE_RETAIN(stencil);
    if (_stencil && _running) {
        _stencil->onExitTransitionDidStart();
        _stencil->onExit();
    }
    GE_SAFE_RELEASE(_stencil);
    _stencil = stencil;
    if (_stencil && _running) {
        _stencil->onEnter();
        // If this node's own transition is still going on, the call is left to
        // onEnterTransitionDidFinish, which passes it on later.
        if (_isTransitionFinished) _stencil->onEnterTransitionDidFinish();
    }
}

void ClippingNode::onEnter() {
    Node::onEnter();
    // The stencil enters after this node and leaves before it, so it runs only while its owner
    // does.
    if (_stencil) _stencil->onEnter();
}

void ClippingNode::onEnterTransitionDidFinish() {
    Node::onEnterTransitionDidFinish();
    if (_stencil) _stencil->onEnterTransitionDidFinish();
}

void ClippingNode::onExitTransitionDidStart() {
    if (_stencil) _stencil->onExitTransitionDidStart();
    Node::onExitTransitionDidStart();
}

void ClippingNode::onExit() {
    if (_stencil) _stencil->onExit();
    Node::onExit();
}

void ClippingNode::setCameraMask(unsigned short mask, bool applyChildren) {
    Node::setCameraMask(mask, applyChildren);
    // The base call cannot reach the stencil through _children, so without this a camera could see
    // the content but not the shape that clips it.
    if (_stencil) _stencil->setCameraMask(mask, applyChildren);
}

// --- visit --------------------------------------------------------------------------------------------

void ClippingNode::applyAlphaThreshold() {
    GLProgram* program =
        GLProgramCache::getInstance()->getGLProgram(programkeys::POSITION_TEXTURE_ALPHA_TEST_NO_MV);
    // Without the program the stencil keeps its own shaders and the threshold has no effect.
    if (!program) return;
    // GL sets a uniform on the program in use, so this must precede the threshold update.
    program->use();
    program->setUniformLocationWith1f(program->getUniformLocation("GE_alpha_value"), _alphaThreshold);
    // Repeated on each visit with a threshold below 1, so nodes added to the stencil later get the
    // program too. _stencil must not be null, which visit has checked by then.
    setProgramRecursively(_stencil, program);
}

// Everything below runs in one group of the render queue, in this order: begin clipping, the
// stencil, the switch to the children, the children (and this node), end clipping.
void ClippingNode::visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) {
    // Without children nothing is queued, not even the stencil or this node's own drawing.
    if (!_visible || !hasContent()) return;
    if (!_stencil) {
        // Shared by all clipping nodes, so the message appears once per run rather than every
        // frame.
        static bool reported = false;
        if (!reported) {
            reported = true;
            logMessage("CLIPPING: a clipping node has children but no stencil; they draw unclipped");
        }
        Node::visit(renderer, parentTransform, parentFlags);
        return;
    }
    const uint32_t flags = processParentFlags(parentTransform, parentFlags);
    // Needs the matching pop at the end; both early returns come before this push.
    _matrixStack->pushModelView(_modelViewTransform);
    _drawRenderer = renderer;

    _groupCommand.init(_globalZOrder);
    // The group command goes into the current queue before the new group is pushed, so it holds
    // this node's place there while the commands that follow land inside the group.
    renderer->addCommand(&_groupCommand);
    renderer->pushGroup(_groupCommand.getRenderQueueID());

    _beforeVisitCommand.initWithGlobalOrder(_globalZOrder);
    renderer->addCommand(&_beforeVisitCommand);
    if (_alphaThreshold < 1.0f) applyAlphaThreshold();
    // The stencil gets this node's transform, as a child would, so it moves together with the
    // content it clips.
    _stencil->visit(renderer, _modelViewTransform, flags);
    _afterStencilCommand.initWithGlobalOrder(_globalZOrder);
    renderer->addCommand(&_afterStencilCommand);

    // The camera test decides only this node's own draw; the children are visited regardless and
    // can apply their own masks.
    const bool visibleByCamera = isVisitableByVisitingCamera();
    sortAllChildren();
    size_t i = 0;
    for (; i < _children.size(); ++i) {
        Node* child = _children.at(i);
        // Children with a negative order go before this node's draw and the rest after it. With
        // orders -1, 0 and 2, the loop stops at index 1 and the second loop carries on from there.
        if (!child || child->getLocalZOrder() >= 0) break;
        child->visit(renderer, _modelViewTransform, flags);
    }
    if (visibleByCamera) draw(renderer, _modelViewTransform, flags);
    for (; i < _children.size(); ++i) _children.at(i)->visit(renderer, _modelViewTransform, flags);

    _afterVisitCommand.initWithGlobalOrder(_globalZOrder);
    renderer->addCommand(&_afterVisitCommand);

    // Popped only after the end command is added, so that clipping ends inside the same group.
    renderer->popGroup();
    _matrixStack->popModelView();
}

}  // namespace ge2d
