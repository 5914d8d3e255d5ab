#pragma once
// ClippingNode: draws its children only where its stencil node draws (inverted: only where
// it does not), through the GL stencil buffer, one bit per nesting level (StencilClipping).
// The stencil node is held, entered and exited with the clipping node and visited in its
// visit, but it is not a child. A sprite stencil can be cut by an alpha threshold, so only
// its more opaque pixels clip.

#include "renderer/CustomCommand.h"
#include "renderer/GroupCommand.h"
#include "scene/Node.h"
#include "scene/StencilClipping.h"

namespace ge2d {

class ClippingNode : public Node {
public:
    // Without a stencil; one can be given with setStencil.
    static ClippingNode* create();
    static ClippingNode* create(Node* stencil);

    ~ClippingNode() override;
    bool init() override;
    // Retains the new stencil (null allowed), releases the old; threshold 1, not inverted.
    virtual bool initWithStencil(Node* stencil);
    // Whether there is anything to clip: without children nothing draws, not even the stencil.
    virtual bool hasContent() const;

    Node* getStencil() const { return _stencil; }
    void setStencil(Node* stencil);
    // Below 1, stencil pixels whose texture alpha is at most the threshold do not clip. The
    // stencil and its descendants keep the alpha-test program afterwards.
    float getAlphaThreshold() const { return _alphaThreshold; }
    void setAlphaThreshold(float threshold) { _alphaThreshold = threshold; }
    bool isInverted() const { return _inverted; }
    void setInverted(bool inverted) { _inverted = inverted; }

    // The stencil levels being drawn, minus one (-1 outside any clipping); shared with the
    // widget layer's clipping layouts.
    static int getStencilLayer() { return StencilClipping::getLayer(); }

    void onEnter() override;
    void onEnterTransitionDidFinish() override;
    void onExitTransitionDidStart() override;
    void onExit() override;
    void setCameraMask(unsigned short mask, bool applyChildren = true) override;
    void visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) override;

protected:
    ClippingNode();

    void applyAlphaThreshold();

    Node* _stencil = nullptr;
    float _alphaThreshold = 1.0f;
    bool _inverted = false;
    StencilClipping _clipping;
    GroupCommand _groupCommand;
    CustomCommand _beforeVisitCommand;
    CustomCommand _afterStencilCommand;
    CustomCommand _afterVisitCommand;
    // Where the queued commands count the full-screen quad.
    Renderer* _drawRenderer = nullptr;
};

}  // namespace ge2d
