/*
 * Walks a node's visible subtree depth first and merges the world-space box of each node that has
 * a positive size.
 */
#include "scene/CascadeBoundingBox.h"

#include "core/math/AffineTransform.h"
#include "scene/Node.h"

namespace ge2d {

namespace {

void mergeInto(Rect& result, bool& hasResult, const Rect& box) {
    if (hasResult) {
        result.merge(box);
    } else {
        result = box;
        // The flag marks the first box, since merging into Rect::ZERO would stretch the result to
        // the origin: a box from (100, 100) to (150, 150) would then start at (0, 0).
        hasResult = true;
    }
}

}  // namespace

Rect getCascadeBoundingBox(Node* node) {
    Rect result = Rect::ZERO;
    if (!node) return result;
    bool hasResult = false;
    for (Node* child : node->getChildren()) {
        if (!child->isVisible()) continue;
        Rect box = getCascadeBoundingBox(child);
        if (box.size.width <= 0 || box.size.height <= 0) continue;
        mergeInto(result, hasResult, box);
    }
    const Size& size = node->getContentSize();
    if (size.width > 0 && size.height > 0) {
        Rect own = rectApplyAffineTransform(Rect(0, 0, size.width, size.height),
                                            node->getNodeToWorldAffineTransform());
        mergeInto(result, hasResult, own);
    }
    return result;
}

}  // namespace ge2d
