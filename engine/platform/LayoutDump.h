#pragma once
// The layout record of a frame, for end-to-end checks of what a screen shows: every visible
// node of the running scene in the order it is drawn, with its box in design points, the
// clipping that applies to it, its displayed opacity and, for labels, the text and its
// colours. The script command "layout BASE" writes it as BASE.txt beside the frame as drawn
// (BASE.png) and the same frame drawn without any label (BASE.bare.png), which gives the
// pixels behind each text.
//
// One line a node:
//   node ID parent PID kind KIND z GLOBALZ box X0 Y0 X1 Y1 clip X0 Y0 X1 Y1|none alpha A
//        [font FONT [face FILE] fill R G B outline R G B WIDTH size SIZE letters N X0 Y0 X1 Y1 ...
//         [drawn N FILE1 ... FILEN]]
//        name "NAME"
//        [text "TEXT"]
// IDs count in drawing order (a node's negative-z children come before it); the root
// scene is 0 with parent -1. KIND is label, sprite, nine (a nine-slice sprite), layer (a
// colour layer) or node (anything else; its box is its content rectangle). A label's box
// holds its drawn letters, each of which is listed; a sprite's box its drawn quad. Boxes and
// clips are in world design points, origin bottom left; the clip is "none" for a node that
// no clipping node or clipping widget holds. A label's fill and outline are its text and
// outline colours times its displayed colour (a bitmap font's glyphs are white); its SIZE
// the height its font is drawn at in design points (font size, or a bitmap font's line
// height, times the node's scale in the world); FILE a TrueType label's font file. A
// TrueType label's "drawn" list has one FILE for each character of its text past the space
// (U+0020), in order: the bare file name (no folders) of the face the engine draws it with,
// the label's own or a fallback face (the label's own also for a character no face has).
// Names and texts are quoted with \" \\ \n and \t escaped.

#include <string>
#include <vector>

namespace ge2d {
class Label;
class Node;
}  // namespace ge2d

namespace ge2d::platform {

// The record of the tree under `root`; `area` is the design size (the clip of unclipped
// nodes).
std::string describeLayout(Node* root, float areaWidth, float areaHeight);

// The labels of the tree under `root` that are visible now.
std::vector<Label*> visibleLabels(Node* root);

}  // namespace ge2d::platform
