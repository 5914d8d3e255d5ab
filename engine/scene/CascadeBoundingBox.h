#pragma once
// The box that a node and its visible descendants cover on screen.

#include "core/math/Geometry.h"

namespace ge2d {

class Node;

// The world-space box of the node's content and of its visible descendants; an invisible
// child hides its whole subtree (the node's own visibility is not consulted). A tree with
// nothing of positive size gives Rect::ZERO.
Rect getCascadeBoundingBox(Node* node);

}  // namespace ge2d
