/*
 * Writes a scene tree out as text, one line for each visible node in the order the nodes are
 * drawn, and collects the visible labels of a tree. describeLayout sends a Walker down from the
 * root; each step passes its children a clip box and their parent's slot, and the finished lines
 * are sorted by drawing order at the end. Boxes are world boxes, taken from letters, sprite
 * corners or content sizes depending on the kind of node. The walk draws nothing, but it does sort
 * the children of the nodes it visits.
 */
#include "platform/LayoutDump.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <unordered_set>

#include "core/math/Mat4.h"
#include "scene/ClippingNode.h"
#include "scene/Layer.h"
#include "scene/ProtectedNode.h"
#include "scene/Sprite.h"
#include "text/FontAtlas.h"
#include "text/FontFreeType.h"
#include "text/Label.h"
#include "ui/Layout.h"
#include "ui/Scale9Sprite.h"

namespace ge2d::platform {

namespace {

// (x0, y0) is the low corner and (x1, y1) the high one. A box whose high side does not lie past
// its low side has no area, which is how intersect shows that two boxes do not meet.
struct Box {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool clipped = false;  // as a clip: set by a clipping node, even one as large as the area
    bool empty() const { return x1 <= x0 || y1 <= y0; }
};

// Boxes that do not meet give an inverted one: 0 to 10 with 20 to 30 gives x0 = 20 and x1 = 10.
// `clipped` stays set once either box has it, so the mark carries down to deeper nodes.
Box intersect(const Box& a, const Box& b) {
    return Box{std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1),
               a.clipped || b.clipped};
}

// The world box of a rectangle of a node's own space.
Box worldBox(const Mat4& toWorld, float x0, float y0, float x1, float y1) {
    // Starts inside out, so the first corner replaces all four values. All four corners are needed
    // because a turned rectangle is reported by its upright bounds: a square of side 100 turned 45
    // degrees about its corner at the origin spans -70.7 to 70.7 across and 0 to 141.4 up.
    Box box{1e9f, 1e9f, -1e9f, -1e9f};
    for (const Vec3& corner : {Vec3(x0, y0, 0), Vec3(x1, y0, 0), Vec3(x0, y1, 0), Vec3(x1, y1, 0)}) {
        Vec3 p;
        toWorld.transformPoint(corner, &p);
        box.x0 = std::min(box.x0, p.x);
        box.y0 = std::min(box.y0, p.y);
        box.x1 = std::max(box.x1, p.x);
        box.y1 = std::max(box.y1, p.y);
    }
    return box;
}

Box contentBox(Node* node, const Mat4& toWorld) {
    const Size& size = node->getContentSize();
    return worldBox(toWorld, 0, 0, size.width, size.height);
}

// The boxes of the letters a label draws; its content rectangle when it has none to measure
// (a system-font label).
std::vector<Box> letterBoxes(Label* label, const Mat4& toWorld) {
    std::vector<Box> boxes;
    const int letters = label->getStringLength();
    for (int i = 0; i < letters; ++i) {
        Rect r;
        // Letters without a rectangle or without any area are left out, so there can be fewer
        // boxes than characters in the string.
        if (!label->getLetterRect(i, r) || r.size.width <= 0 || r.size.height <= 0) continue;
        boxes.push_back(
            worldBox(toWorld, r.origin.x, r.origin.y, r.origin.x + r.size.width, r.origin.y + r.size.height));
    }
    // Only a system-font label falls back on its content rectangle; any other label with nothing
    // to measure returns an empty list.
    if (boxes.empty() && label->getLabelType() == LabelType::STRING_TEXTURE)
        boxes.push_back(contentBox(label, toWorld));
    return boxes;
}

Box unionOf(const std::vector<Box>& boxes) {
    // No letters give a box of zeros at the origin, not the inside-out start that worldBox uses.
    if (boxes.empty()) return Box{};
    Box all = boxes.front();
    for (const Box& b : boxes)
        all = Box{std::min(all.x0, b.x0), std::min(all.y0, b.y0), std::max(all.x1, b.x1),
                  std::max(all.y1, b.y1)};
    return all;
}

// Measures the corners of the quad rather than the content size, so the box follows the vertices
// even where they do not fill the content. Taking the least and greatest of all four makes it
// independent of which corner lies where.
Box spriteBox(Sprite* sprite, const Mat4& toWorld) {
    const V3F_C4B_T2F_Quad& q = sprite->getQuad();
    const float x0 = std::min({q.bl.vertices.x, q.tl.vertices.x, q.br.vertices.x, q.tr.vertices.x});
    const float x1 = std::max({q.bl.vertices.x, q.tl.vertices.x, q.br.vertices.x, q.tr.vertices.x});
    const float y0 = std::min({q.bl.vertices.y, q.tl.vertices.y, q.br.vertices.y, q.tr.vertices.y});
    const float y1 = std::max({q.bl.vertices.y, q.tl.vertices.y, q.br.vertices.y, q.tr.vertices.y});
    return worldBox(toWorld, x0, y0, x1, y1);
}

// Escaping line breaks keeps each node on one line, and escaping quotes and backslashes lets a
// reader find the closing quote. Other bytes pass unchanged, so UTF-8 text stays as it is.
std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                out += c;
        }
    }
    return out + "\"";
}

const char* fontName(LabelType type) {
    switch (type) {
        case LabelType::TTF:
            return "ttf";
        case LabelType::BMFONT:
            return "bmfont";
        case LabelType::CHARMAP:
            return "charmap";
        // Shares the return below the switch, which also answers for a value outside the list.
        case LabelType::STRING_TEXTURE:
            break;
    }
    return "system";
}

std::string boxText(const Box& b) {
    // Room enough for four numbers of the size worldBox starts from: "-1000000000.0" is 13
    // characters, so four with their spaces take 55.
    char text[96];
    std::snprintf(text, sizeof text, "%.1f %.1f %.1f %.1f", static_cast<double>(b.x0),
                  static_cast<double>(b.y0), static_cast<double>(b.x1), static_cast<double>(b.y1));
    return text;
}

// A colour channel times the displayed colour, as the drawing multiplies them.
int tinted(int channel, int tint) {
    // Whole-number division drops the fraction: 200 under a tint of 128 is 25600 / 255, which
    // gives 100.
    return channel * tint / 255;
}

// The size the label's text is drawn at in design points: its font size (a bitmap font's
// line height) times the node's vertical scale in the world.
float drawnSize(Label* label, const Mat4& toWorld) {
    float size = 0;
    switch (label->getLabelType()) {
        case LabelType::TTF:
            size = label->getTTFConfig().fontSize;
            break;
        case LabelType::STRING_TEXTURE:
            size = label->getSystemFontSize();
            break;
        default:
            size = label->getLineHeight();
    }
    // m[4] and m[5] are the x and y of the world vector that the node's own unit y becomes. Its
    // length is the vertical scale even when the node is turned: size 24 at scale 1.5 gives 36.
    return size * std::hypot(toWorld.m[4], toWorld.m[5]);
}

std::string bareFileName(const std::string& path) {
    // Without a slash find_last_of returns npos, and npos + 1 wraps to 0, so the whole name is
    // kept.
    return path.substr(path.find_last_of('/') + 1);
}

// The file of the face that draws each character of a TrueType label past the space, as
// the engine chose it. The atlas holds UTF-16 units, so a character past the first plane is
// drawn as its first unit (in no face: the own face's missing glyph).
std::string drawnFaces(Label* label) {
    FontAtlas* atlas = label->getFontAtlas();
    // Stays null without an atlas or with a font of another class; each character is then put down
    // to the label's configured font file.
    auto* font = atlas ? dynamic_cast<FontFreeType*>(atlas->getFont()) : nullptr;
    const std::u16string& text = label->getUTF16String();
    std::string files;
    int count = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        // A high surrogate followed by a low one is a pair: `i` skips the second half, so the pair
        // adds one to the count and one file, looked up by its first unit. The `else` matters,
        // because only a unit outside a pair is tested for being a space or control character.
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF)
            ++i;  // one character
        else if (unit <= u' ')
            continue;
        files += " " + bareFileName(font ? font->fileForChar(unit) : label->getTTFConfig().fontFilePath);
        ++count;
    }
    // The count comes first so that a reader knows how many names follow: "A b" gives "drawn 2"
    // and two file names.
    return " drawn " + std::to_string(count) + files;
}

std::string labelFields(Label* label, const Mat4& toWorld, const std::vector<Box>& letters) {
    const Color3B& tint = label->getDisplayedColor();
    // Other kinds of label use white, so that tinted returns the displayed colour itself as their
    // fill.
    const Color4B fill = label->getLabelType() == LabelType::TTF ? label->getTextColor() : Color4B::WHITE;
    std::string out = std::string(" font ") + fontName(label->getLabelType());
    // A TrueType label's face file, so a check can draw the same text plainly.
    if (label->getLabelType() == LabelType::TTF) {
        const std::string file = bareFileName(label->getTTFConfig().fontFilePath);
        // Fields are separated by spaces, so a file name with a blank in it is left out rather
        // than split into several words.
        if (!file.empty() && file.find_first_of(" \t\n") == std::string::npos) out += " face " + file;
    }
    char text[160];
    std::snprintf(text, sizeof text, " fill %d %d %d", tinted(fill.r, tint.r), tinted(fill.g, tint.g),
                  tinted(fill.b, tint.b));
    out += text;
    const bool outlined = label->getLabelEffectType() == LabelEffect::OUTLINE;
    const Color4F& e = label->getEffectColor();
    // Without an outline the field is still written, as four zeros, so the fields after it keep
    // their places. The effect colour is held as fractions of 1 and is brought to 0 to 255 before
    // tinting.
    const int size = outlined ? static_cast<int>(label->getTTFConfig().outlineSize) : 0;
    std::snprintf(text, sizeof text, " outline %d %d %d %d", outlined ? tinted(int(e.r * 255), tint.r) : 0,
                  outlined ? tinted(int(e.g * 255), tint.g) : 0,
                  outlined ? tinted(int(e.b * 255), tint.b) : 0, size);
    out += text;
    std::snprintf(text, sizeof text, " size %.1f", static_cast<double>(drawnSize(label, toWorld)));
    out += text;
    // The count tells a reader how many groups of four numbers to take before the next field.
    out += " letters " + std::to_string(letters.size());
    for (const Box& b : letters) out += " " + boxText(b);
    if (label->getLabelType() == LabelType::TTF) out += drawnFaces(label);
    return out;
}

// Good for one tree: _seen, _lines and _drawn carry over from one walk to the next and are not
// reset. text() is meant to follow the outermost walk, when every line has its order.
class Walker {
public:
    Walker(float width, float height) : _area{0, 0, width, height} {}

    // Mirrors the drawing order of Node::visit and ProtectedNode::visit.
    void walk(Node* node, int parentSlot, const Box& clip) {
        // A scroll view answers getChildren with its inner container's children, which the
        // container itself draws: each node is drawn once.
        if (!node || !node->isVisible() || !_seen.insert(node).second) return;
        const Mat4 toWorld = node->getNodeToWorldTransform();
        Box inner = clip;
        if (auto* clipper = dynamic_cast<ClippingNode*>(node)) {
            Node* stencil = clipper->getStencil();
            // An inverted clipper shows what lies outside its stencil, which no single box can
            // describe, so its children keep the parent's clip. The stencil's own transform is
            // relative to the clipper, hence the product.
            if (stencil && !clipper->isInverted()) {
                inner = intersect(clip, contentBox(stencil, toWorld * stencil->getNodeToParentTransform()));
                inner.clipped = true;
            }
        } else if (auto* layout = dynamic_cast<ui::Layout*>(node)) {
            if (layout->isClippingEnabled()) {
                inner = intersect(clip, contentBox(layout, toWorld));
                inner.clipped = true;
            }
        }
        // Has to come before the loops below, which stop at the first child with a z order of zero
        // or more and so rely on sorted children.
        node->sortAllChildren();
        const Vector<Node*>& children = node->getChildren();
        // A widget draws its own renderers, its protected children (a nine-slice sprite keeps
        // its pieces apart and is recorded as the one sprite it draws).
        auto* guarded = dynamic_cast<ProtectedNode*>(node);
        if (guarded) guarded->sortAllProtectedChildren();
        // An empty list for nodes without protected children, so the loops below need no separate
        // case. It is static so that the reference to it stays good.
        static const Vector<Node*> kNone;
        const Vector<Node*>& pieces = guarded ? guarded->getProtectedChildren() : kNone;
        // The slot is taken before any child is walked, so children drawn earlier can already name
        // their parent. An index is kept rather than a reference because the nested walks add to
        // _lines and may move its elements.
        const int self = static_cast<int>(_lines.size());
        _lines.push_back(Line{-1, parentSlot, std::string()});
        size_t i = 0, j = 0;
        for (; i < children.size() && children.at(i)->getLocalZOrder() < 0; ++i)
            walk(children.at(i), self, inner);
        for (; j < pieces.size() && pieces.at(j)->getLocalZOrder() < 0; ++j) walk(pieces.at(j), self, inner);
        // The node's own turn comes after its children of negative z. For P with A at z -1 and B
        // at z 0 the slots are P 0, A 1, B 2, but the orders are A 0, P 1, B 2, so A's line reads
        // "node 0 parent 1".
        _lines[static_cast<size_t>(self)].order = _drawn++;
        // The node gets the clip it was given, not `inner`: its own clipping applies to what is
        // below it.
        _lines[static_cast<size_t>(self)].text = describe(node, toWorld, clip);
        // The remaining protected children go before the remaining ordinary ones, so a widget's
        // content is drawn over the widget's own pieces.
        for (; j < pieces.size(); ++j) walk(pieces.at(j), self, inner);
        for (; i < children.size(); ++i) walk(children.at(i), self, inner);
    }

    // One line a node, in drawing order; ids are drawing orders.
    std::string text() const {
        // Pointers are sorted and _lines itself stays as it is, because parentSlot is an index
        // into it.
        std::vector<const Line*> byOrder;
        for (const Line& l : _lines) byOrder.push_back(&l);
        std::sort(byOrder.begin(), byOrder.end(),
                  [](const Line* a, const Line* b) { return a->order < b->order; });
        std::string out;
        for (const Line* l : byOrder) {
            // Slots are turned into drawing orders only here, as a parent's order is not yet known
            // while its children of negative z are walked.
            const int parent = l->parentSlot < 0 ? -1 : _lines[static_cast<size_t>(l->parentSlot)].order;
            out += "node " + std::to_string(l->order) + " parent " + std::to_string(parent) + l->text + "\n";
        }
        return out;
    }

private:
    struct Line {
        // -1 until the node's own turn to draw comes.
        int order;
        // Index of the parent's entry in _lines, or -1 for the root.
        int parentSlot;
        std::string text;
    };

    std::string describe(Node* node, const Mat4& toWorld, const Box& clip) const {
        const char* kind = "node";
        Box box;
        std::string extra;
        // The first cast that fits decides the kind. Scale9Sprite is tried before Sprite, so a
        // nine-slice sprite is reported as "nine" and measured by its content size, whatever its
        // base class.
        if (auto* label = dynamic_cast<Label*>(node)) {
            kind = "label";
            const std::vector<Box> letters = letterBoxes(label, toWorld);
            box = unionOf(letters);
            extra = labelFields(label, toWorld, letters);
        } else if (dynamic_cast<ui::Scale9Sprite*>(node)) {
            kind = "nine";
            box = contentBox(node, toWorld);
        } else if (auto* sprite = dynamic_cast<Sprite*>(node)) {
            kind = "sprite";
            box = spriteBox(sprite, toWorld);
        } else if (dynamic_cast<LayerColor*>(node)) {
            kind = "layer";
            box = contentBox(node, toWorld);
        } else {
            box = contentBox(node, toWorld);
        }
        char head[96];
        std::snprintf(head, sizeof head, " kind %s z %g box ", kind,
                      static_cast<double>(node->getGlobalZOrder()));
        // A clip that lies within the area's edges or comes from a clipping node is printed, cut
        // to the area. Otherwise the word is "none", so a node under no clipping node can be told
        // from one under a clip as large as the area.
        const bool clipped = clip.x0 > _area.x0 || clip.y0 > _area.y0 || clip.x1 < _area.x1 ||
                             clip.y1 < _area.y1 || clip.clipped;
        std::string out = head + boxText(box) + " clip " +
                          (clipped ? boxText(intersect(clip, _area)) : "none") + " alpha " +
                          std::to_string(node->getDisplayedOpacity()) + extra + " name " +
                          quoted(node->getName());
        // The name and the text are free text, so they are quoted and come last, after the fields
        // that are split at spaces.
        if (auto* label = dynamic_cast<Label*>(node)) out += " text " + quoted(label->getString());
        return out;
    }

    Box _area;
    std::unordered_set<Node*> _seen;
    std::vector<Line> _lines;
    int _drawn = 0;
};

}  // namespace

// The walk starts with the whole area as an unmarked clip, so nodes outside any clipping node
// report "none". A null or invisible root gives an empty string.
std::string describeLayout(Node* root, float areaWidth, float areaHeight) {
    Walker walker(areaWidth, areaHeight);
    walker.walk(root, -1, Box{0, 0, areaWidth, areaHeight});
    return walker.text();
}

// Labels come in the order the children are stored, without sorting and so not always in drawing
// order. No record of visited nodes is kept, so a label reached by two paths is listed twice. The
// pointers are the scene's own and are good only while its nodes live.
std::vector<Label*> visibleLabels(Node* root) {
    std::vector<Label*> labels;
    // A std::function rather than `auto`, because the lambda calls itself by name.
    std::function<void(Node*)> visit = [&](Node* node) {
        // An invisible node hides its whole subtree, so nothing below it is looked at.
        if (!node || !node->isVisible()) return;
        if (auto* label = dynamic_cast<Label*>(node)) labels.push_back(label);
        for (Node* child : node->getChildren()) visit(child);
        if (auto* guarded = dynamic_cast<ProtectedNode*>(node)) {
            for (Node* child : guarded->getProtectedChildren()) visit(child);
        }
    };
    visit(root);
    return labels;
}

}  // namespace ge2d::platform
