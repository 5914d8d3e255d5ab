// Every screen of the game, in English, simplified and traditional Chinese, read back from
// the program's layout record (the script command "layout": the visible nodes in drawing
// order, the frame, and the frame drawn without its labels). On each screen every visible
// label must
//  - lie inside the design area and inside the panel or button it was placed on (the
//    topmost picture drawn before it, under its middle, among its nearest relatives); on a
//    panel (a picture at least 300 points wide) keep clear of its rim at either side;
//  - keep clear of the edges of its ground: the colour it was set on (when it is set on one
//    plain colour) goes on for some points beyond its first and last letters, so no border,
//    arrow or bar of the art runs into its letters;
//  - overlap no other label, and not be covered over more than a tenth of its box by a
//    picture drawn after it; a label that scrolls inside a clipped area may not pass under a
//    picture drawn after that area either;
//  - stand out from the pixels behind it: its colour against at least nine tenths of the
//    pixels under its letters in the frame drawn without labels has a contrast ratio of
//    4.5:1 or more, 3:1 for large text (or it carries an outline it stands out from that
//    much);
//  - keep its glyphs open: of the inside its faces leave open drawing the same text plainly
//    at the label's size (each character in the face the record says the engine drew it
//    in), three quarters stay open in the frame (no outline or weight fills the gaps between
//    strokes);
//  - in Chinese, hold no word left in English (names players chose aside);
//  - when it shows a name as it is (a friend's, in any script), draw every character: a
//    letter box for each, with ink in it;
//  - when it is one of the guide's texts, keep clear of the guide's arrow.
// Every picture placed on a panel (a node named "..._panel" that holds a nine-slice backing,
// or else one picture drawn first, and, drawn after it, its buttons, plates and icons) lies
// inside that backing, clear of its rim line, but for the badges that sit on a corner by
// design. Labels under a colour layer or a picture over the whole screen drawn after them (a
// dimmer or a covering screen) are not read on that screen and are left out; the guide's
// tapping finger covers what it points at by design.
//
// The screens come from twelve runs of the program per language, in five groups (a ctest
// entry per group and language, so that none runs long on a loaded machine): the menus (the
// shell from the logo to the map-7 help page, the upgrade screen's scrolling tip), the guides
// (of maps 1, 8 and 3), the levels (a run of map 7, then its saved run at the last wave, won
// and lost), the kept profiles (the menu while the daily map is locked, with every ticket in
// hand; the upgrades all bought) and the daily map (a fresh run with its ranking and
// challenge views, thirteen friends scrolled to the last, then its saved run lost with a new
// best of five figures, with the relive offer and the result). The runs
// step the frames no layout reads undrawn, and a text's plain drawing is measured once for
// all the screens that show it: most of an entry's time is the program starting.

#include <ft2build.h>
#include <png.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <sstream>
#include <tuple>

#include "e2e/ProgramRun.h"
#include "game/rules/GameTypes.h"
#include "game/data/ProfileLayout.h"
#include "game/data/RunSnapshot.h"
#include "tools/artgen/Contrast.h"
#include "tools/artgen/Ink.h"

namespace ge2d::test::e2e {
namespace {

// --- the layout record ---------------------------------------------------------------------------

struct Box {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    float width() const { return std::max(0.0f, x1 - x0); }
    float height() const { return std::max(0.0f, y1 - y0); }
    float area() const { return width() * height(); }
    bool contains(float x, float y) const { return x >= x0 && x <= x1 && y >= y0 && y <= y1; }
};

Box meet(const Box& a, const Box& b) {
    return Box{std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
}

struct Rgb {
    int r = 0, g = 0, b = 0;
};

struct Laid {
    int id = 0, parent = -1;
    std::string kind, font, face, name, text;
    float z = 0;
    Box box, clip;
    bool clipped = false;
    std::vector<Box> letters;
    std::vector<std::string> drawn;  // the face file the engine drew each visible character in
    int alpha = 255;
    Rgb fill, outline;
    int outlineSize = 0;
    float size = 0;  // the text's drawn size in design points
    Box seen() const { return meet(box, clip); }
    bool isLabel() const { return kind == "label"; }
    bool isPicture() const { return kind == "sprite" || kind == "nine"; }
};

// A quoted word of the record, its escapes undone.
std::string unquote(std::istream& in) {
    std::string out;
    char c = 0;
    in >> std::ws;
    if (!in.get(c) || c != '"') return out;
    while (in.get(c) && c != '"') {
        if (c == '\\' && in.get(c)) c = c == 'n' ? '\n' : c == 't' ? '\t' : c;
        out += c;
    }
    return out;
}

Box readBox(std::istream& in) {
    Box b;
    in >> b.x0 >> b.y0 >> b.x1 >> b.y1;
    return b;
}

std::vector<Laid> readLayout(const std::string& path) {
    std::vector<Laid> nodes;
    std::ifstream file(path);
    std::string line;
    while (std::getline(file, line)) {
        std::istringstream in(line);
        Laid n;
        std::string key;
        while (in >> key) {
            if (key == "node")
                in >> n.id;
            else if (key == "parent")
                in >> n.parent;
            else if (key == "kind")
                in >> n.kind;
            else if (key == "z")
                in >> n.z;
            else if (key == "box")
                n.box = readBox(in);
            else if (key == "clip") {
                std::string first;
                in >> first;
                n.clipped = first != "none";
                if (n.clipped) {
                    std::istringstream rest(first);
                    rest >> n.clip.x0;
                    in >> n.clip.y0 >> n.clip.x1 >> n.clip.y1;
                } else {
                    n.clip = Box{0, 0, 720, 1280};
                }
            } else if (key == "letters") {
                size_t count = 0;
                in >> count;
                for (size_t i = 0; i < count && in; ++i) n.letters.push_back(readBox(in));
            } else if (key == "drawn") {
                size_t count = 0;
                in >> count;
                for (size_t i = 0; i < count && in; ++i) n.drawn.emplace_back(), in >> n.drawn.back();
            } else if (key == "alpha")
                in >> n.alpha;
            else if (key == "font")
                in >> n.font;
            else if (key == "face")
                in >> n.face;
            else if (key == "fill")
                in >> n.fill.r >> n.fill.g >> n.fill.b;
            else if (key == "outline")
                in >> n.outline.r >> n.outline.g >> n.outline.b >> n.outlineSize;
            else if (key == "size")
                in >> n.size;
            else if (key == "name")
                n.name = unquote(in);
            else if (key == "text")
                n.text = unquote(in);
        }
        nodes.push_back(n);
    }
    return nodes;
}

// --- frames --------------------------------------------------------------------------------------

struct Frame {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
    bool load(const std::string& path) {
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
        image.format = PNG_FORMAT_RGB;
        rgba.resize(PNG_IMAGE_SIZE(image));
        if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) return false;
        width = static_cast<int>(image.width);
        height = static_cast<int>(image.height);
        return true;
    }
    // Pixel (x, y) of the image, y from the bottom (as design points are).
    Rgb at(int x, int y) const {
        const uint8_t* p = &rgba[(static_cast<size_t>(height - 1 - y) * width + x) * 3];
        return Rgb{p[0], p[1], p[2]};
    }
};

using artgen::contrast;

// --- plain text ----------------------------------------------------------------------------------

// The code points of UTF-8 text (a broken sequence ends it).
std::vector<uint32_t> codePoints(const std::string& text) {
    std::vector<uint32_t> out;
    for (size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
        if (length == 0 || i + length > text.size()) break;
        uint32_t code = length == 1 ? lead : lead & (0x7F >> length);
        for (size_t k = 1; k < length; ++k)
            code = (code << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        out.push_back(code);
        i += length;
    }
    return out;
}

// The game's faces (from the built resources) drawing text plainly, glyph by glyph as the
// engine loads them, with no outline: what a label's letters look like at their size before
// anything thickens them. Each character is drawn in the face the engine says it drew it in
// (the record's "drawn" list), so a fallback the engine chose wrongly shows up here rather
// than being chosen wrongly twice. A text is measured once for each face, size and scale,
// however many screens show it.
class PlainFaces {
public:
    ~PlainFaces() {
        for (auto& named : _faces) FT_Done_Face(named.second);
        if (_library) FT_Done_FreeType(_library);
    }
    using Ink = artgen::PlainInk;
    // The plain ink of `text` (blanks left out), character i past the blanks drawn in the face
    // file `faces[i]`, at `points` design points, as a frame `step` times smaller than the
    // design shows it: the engine draws a glyph at its design size and the frame shrinks it,
    // each pixel the mean of step x step design pixels. False, with `missing` naming it, when a
    // face it needs cannot be had or the faces do not match the text's characters.
    bool measure(const std::vector<std::string>& faces, const std::string& text, float points, int step,
                 Ink& out, std::string& missing) {
        const auto size = static_cast<FT_F26Dot6>(static_cast<int>(points * 64));
        const Key key{faces, text, size, step};
        if (auto known = _measured.find(key); known != _measured.end()) {
            out = known->second;
            return true;
        }
        std::vector<uint32_t> shown;
        for (const uint32_t code : codePoints(text))
            if (code > ' ') shown.push_back(code);
        if (shown.size() != faces.size()) {
            missing = "the record names " + std::to_string(faces.size()) + " faces for its " +
                      std::to_string(shown.size()) + " characters";
            return false;
        }
        if (size <= 0 || step < 1) return false;
        Ink ink;
        for (size_t i = 0; i < shown.size(); ++i) {
            FT_Face face = open(faces[i]);
            if (!face) {
                missing = "no face \"" + faces[i] + "\"";
                return false;
            }
            // A character no face has: the engine draws this face's missing glyph, as loading it does.
            if (FT_Set_Char_Size(face, size, size, 72, 72) != 0 ||
                FT_Load_Char(face, shown[i], FT_LOAD_RENDER | FT_LOAD_NO_AUTOHINT) != 0)
                continue;
            artgen::addPlainInk(face->glyph->bitmap, step, &ink);
        }
        missing.clear();
        _measured[key] = ink;
        out = ink;
        return true;
    }

private:
    using Key = std::tuple<std::vector<std::string>, std::string, FT_F26Dot6, int>;

    // Face 0 of the built face file `file` (in the pack's stage, or loose beside the pack),
    // opened once; null when it cannot be.
    FT_Face open(const std::string& file) {
        if (auto known = _faces.find(file); known != _faces.end()) return known->second;
        if (!_library && FT_Init_FreeType(&_library) != 0) return nullptr;
        FT_Face face = nullptr;
        for (const std::string& folder :
             {std::string(GE_RES_STAGE_DIR), std::string(GE_BINARY_DIR) + "/bin/res"}) {
            if (file.find('/') == std::string::npos &&
                FT_New_Face(_library, (folder + "/" + file).c_str(), 0, &face) == 0)
                break;
            face = nullptr;
        }
        if (face) _faces[file] = face;
        return face;
    }
    FT_Library _library = nullptr;
    std::map<std::string, FT_Face> _faces;
    std::map<Key, Ink> _measured;
};

PlainFaces& plainFaces() {
    static PlainFaces faces;
    return faces;
}

// --- the checks ----------------------------------------------------------------------------------

constexpr float kDesignWidth = 720, kDesignHeight = 1280;
constexpr float kSlack = 2;          // points: letter boxes carry a little padding
constexpr double kSmallPart = 0.10;  // of a label's box that a picture may cover
// Contrast as the web's accessibility guidelines ask of text: a design point is about half
// a web page's pixel on a phone's screen, so text under 36 points counts as normal text
// (4.5:1) and larger text as large (3:1).
constexpr double kLeastContrast = 3.0;
constexpr double kLeastContrastSmall = 4.5;
constexpr float kLargeText = 36;
constexpr double kReadShare = 0.90;  // of a label's letters that must stand out
// A panel is a backing at least this wide; its rim (the dark edge and the light line inside
// it, in our art) is this wide, and what lies on it stays inside.
constexpr float kPanelWidth = 300;
constexpr float kPanelRim = 12;
// A picture on a panel (a button, a plate) keeps this clear of the rim's inner line, with no
// slack: one that ends on the line reads as part of the rim.
constexpr float kRimClearance = 4;
// The ground a label is set on goes on this far beyond its first and last letters. A ground
// is a colour under at least a fifth of the label's letters; the label is set on plain
// ground when such colours make up this share of what lies under its letters.
constexpr float kGroundClearance = 4;
constexpr double kGroundShare = 0.20;
constexpr double kPlainGround = 0.85;
constexpr double kSameColour = 1.3;  // contrast ratio up to which two colours are one ground
constexpr int kSeenAlpha = 40;       // fainter nodes are fading in or out: not read
// Of the inside of a label's glyphs that the face leaves open when it draws the text plainly
// at the label's size, at least this share stays open as the label is drawn: an outline or
// weight that fills the gaps between strokes turns dense glyphs into blots.
constexpr double kLeastOpen = 0.75;
// Ink, for the openness of glyphs, is the art tool's (tools/artgen/Ink.h). A letter drawn at
// all leaves at least a quarter of the way in some pixel of its box (a thin stroke of a small
// letter, shrunk into a half-size frame, comes to less than half).
constexpr double kSomeInk = 0.25;
// Labels that show a name or a place as it is (a player's name, a file's path) are in no
// language; the guide's tapping finger lies over what it points at, on purpose.
constexpr const char* kAsIsName = "as_is";
constexpr const char* kFingerName = "guide_finger";
// The guide's arrow points at something beside the guide's texts: it runs into no label placed
// with it (on the same node; a coin rising from what it points at passes by).
constexpr const char* kArrowName = "guide_arrow";
// Pictures that reach past their panel by design: the badges on a corner of their panel or
// button (the pulsing tip, the new-best sticker, a panel's close button), and the best-score
// tag, whose picture is wider than what it draws (its left part stays empty, so that its
// number falls on its plate at both places the game shows it).
constexpr const char* kBadgeNames[] = {"tip_tag.png", "break_best.png", "destroy.png", "btn_close.png",
                                       "best_score_tag.png"};
constexpr const char* kPanelSuffix = "_panel";

bool endsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// A node by its text or name; a picture without a name by its holder's (a button's).
std::string describe(const std::vector<Laid>& all, const Laid& n) {
    char box[96];
    std::snprintf(box, sizeof box, " [%.0f %.0f %.0f %.0f]", double(n.box.x0), double(n.box.y0),
                  double(n.box.x1), double(n.box.y1));
    std::string name = n.text.empty() ? n.name : n.text;
    if (name.empty() && n.parent >= 0 && !all[static_cast<size_t>(n.parent)].name.empty())
        name = "in " + all[static_cast<size_t>(n.parent)].name;
    return n.kind + " " + std::to_string(n.id) + " \"" + name + "\"" + box;
}

// Three Latin letters in a row: a word left in English (names in the bitmap font aside).
bool hasEnglishWord(const std::string& text) {
    int run = 0;
    for (char c : text) {
        run = std::isalpha(static_cast<unsigned char>(c)) ? run + 1 : 0;
        if (run >= 3) return true;
    }
    return false;
}

Box inset(const Box& b, float dx, float dy) {
    return Box{b.x0 + dx, b.y0 + dy, b.x1 - dx, b.y1 - dy};
}

bool inside(const Box& inner, const Box& outer) {
    return inner.x0 >= outer.x0 - kSlack && inner.y0 >= outer.y0 - kSlack && inner.x1 <= outer.x1 + kSlack &&
           inner.y1 <= outer.y1 + kSlack;
}

class Screen {
public:
    Screen(std::vector<Laid> nodes, Frame drawn, Frame bare, bool chinese)
        : _nodes(std::move(nodes)), _drawn(std::move(drawn)), _bare(std::move(bare)), _chinese(chinese) {
        // Drawing order: global z first, then the order of the visit.
        _rank.resize(_nodes.size());
        std::vector<int> order(_nodes.size());
        for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
        std::stable_sort(order.begin(), order.end(),
                         [this](int a, int b) { return _nodes[a].z < _nodes[b].z; });
        for (size_t r = 0; r < order.size(); ++r) _rank[static_cast<size_t>(order[r])] = static_cast<int>(r);
    }

    std::vector<std::string> faults() const {
        std::vector<std::string> found;
        std::vector<const Laid*> read;
        for (const Laid& n : _nodes) {
            if (isRead(n)) read.push_back(&n);
        }
        for (const Laid* label : read) {
            if (!inside(label->seen(), Box{0, 0, kDesignWidth, kDesignHeight}))
                found.push_back(describe(_nodes, *label) + " leaves the design area");
            if (const Laid* holder = holderOf(*label); holder && !inside(label->seen(), holder->seen()))
                found.push_back(describe(_nodes, *label) + " sticks out of " + describe(_nodes, *holder));
            else if (holder && holder->kind != "layer" && holder->seen().width() >= kPanelWidth &&
                     !inside(label->seen(), inset(holder->seen(), kPanelRim, 0)))
                found.push_back(describe(_nodes, *label) + " runs into the rim of " +
                                describe(_nodes, *holder));
            if (const float clear = groundClearance(*label); clear < kGroundClearance) {
                char text[80];
                std::snprintf(text, sizeof text, " runs into the edge of its ground (%.0f points clear)",
                              double(clear));
                found.push_back(describe(_nodes, *label) + text);
            }
            for (const std::string& cover : coverings(*label))
                found.push_back(describe(_nodes, *label) + " " + cover);
            if (_chinese && label->font == "ttf" && label->name != kAsIsName && hasEnglishWord(label->text))
                found.push_back(describe(_nodes, *label) + " is not translated");
            if (const Openness open = opennessOf(*label); !open.faceFound) {
                found.push_back(describe(_nodes, *label) + " cannot be drawn plainly: " + open.missing);
            } else if (open.measured && open.drawn < kLeastOpen * open.plain) {
                char text[96];
                std::snprintf(text, sizeof text,
                              " closes up: %.0f%% of its glyphs open, %.0f%% drawn plainly", 100 * open.drawn,
                              100 * open.plain);
                found.push_back(describe(_nodes, *label) + text);
            }
            if (label->name == kAsIsName) {
                for (const std::string& lost : lostCharacters(*label))
                    found.push_back(describe(_nodes, *label) + " " + lost);
            }
            const double ratio = contrastOf(*label);
            const double least = label->size < kLargeText ? kLeastContrastSmall : kLeastContrast;
            if (ratio < least) {
                char text[64];
                std::snprintf(text, sizeof text, " stands out only %.2f:1 (size %.0f)", ratio,
                              double(label->size));
                found.push_back(describe(_nodes, *label) + text);
            }
        }
        for (const Laid& arrow : _nodes) {
            if (arrow.name != kArrowName || arrow.alpha < kSeenAlpha) continue;
            for (const Laid* label : read) {
                if (label->parent != arrow.parent) continue;
                const Box both = meet(label->seen(), arrow.seen());
                if (both.width() > kSlack && both.height() > kSlack)
                    found.push_back(describe(_nodes, *label) + " runs into the guide's arrow " +
                                    describe(_nodes, arrow));
            }
        }
        for (size_t i = 0; i < read.size(); ++i) {
            for (size_t j = i + 1; j < read.size(); ++j) {
                const Box both = meet(read[i]->seen(), read[j]->seen());
                if (both.width() > kSlack && both.height() > kSlack)
                    found.push_back(describe(_nodes, *read[i]) + " overlaps " + describe(_nodes, *read[j]));
            }
        }
        for (const Laid& picture : _nodes) {
            const float rim = kPanelRim + kRimClearance + kSlack;  // inside() gives kSlack back
            if (const Laid* backing = backingOf(picture);
                backing && !inside(picture.seen(), inset(backing->seen(), rim, rim)))
                found.push_back(describe(_nodes, picture) + " runs off its panel " +
                                describe(_nodes, *backing));
        }
        return found;
    }

    bool has(const std::string& name) const {
        return std::any_of(_nodes.begin(), _nodes.end(), [&](const Laid& n) { return n.name == name; });
    }
    int readLabels() const {
        return static_cast<int>(
            std::count_if(_nodes.begin(), _nodes.end(), [this](const Laid& n) { return isRead(n); }));
    }

private:
    bool isAncestor(int ancestor, int id) const {
        for (int p = _nodes[static_cast<size_t>(id)].parent; p >= 0;
             p = _nodes[static_cast<size_t>(p)].parent) {
            if (p == ancestor) return true;
        }
        return false;
    }

    // Shown, not blank, not fading, mostly inside its clip, and under no colour layer or
    // picture over the whole screen (a dimmer, a screen opened over this one).
    bool isRead(const Laid& n) const {
        if (!n.isLabel() || n.alpha < kSeenAlpha || n.box.area() <= 0) return false;
        if (n.text.find_first_not_of(" \n\t") == std::string::npos) return false;
        if (n.seen().area() < 0.5f * n.box.area()) return false;
        return !isCovered(n);
    }

    // Under a colour layer or a picture over the whole screen drawn after it.
    bool isCovered(const Laid& n) const {
        const float cx = (n.seen().x0 + n.seen().x1) / 2, cy = (n.seen().y0 + n.seen().y1) / 2;
        for (const Laid& m : _nodes) {
            if (rank(m) <= rank(n) || m.alpha == 0) continue;
            if (m.kind == "layer" && m.seen().contains(cx, cy)) return true;
            if (m.isPicture() && m.alpha >= kSeenAlpha &&
                inside(Box{0, 0, kDesignWidth, kDesignHeight}, m.seen()))
                return true;
        }
        return false;
    }

    int rank(const Laid& n) const { return _rank[static_cast<size_t>(n.id)]; }

    bool underBadge(const Laid& n) const {
        for (int a = n.id; a >= 0; a = _nodes[static_cast<size_t>(a)].parent) {
            const std::string& name = _nodes[static_cast<size_t>(a)].name;
            if (std::find(std::begin(kBadgeNames), std::end(kBadgeNames), name) != std::end(kBadgeNames))
                return true;
        }
        return false;
    }

    // The panel a picture was placed on: a picture (not itself a backing, nor a badge) in a
    // panel's node that holds a nine-slice drawn before it goes with the topmost such
    // nine-slice under its middle, else with the first one (the panel's body); in a panel
    // with no nine-slice, with the first picture drawn in it. Null for a picture on no panel.
    const Laid* backingOf(const Laid& picture) const {
        if (picture.kind != "sprite" || picture.alpha < kSeenAlpha || picture.seen().area() <= 0 ||
            underBadge(picture) || isCovered(picture))
            return nullptr;
        const Box s = picture.seen();
        const float cx = (s.x0 + s.x1) / 2, cy = (s.y0 + s.y1) / 2;
        for (int a = picture.parent; a >= 0; a = _nodes[static_cast<size_t>(a)].parent) {
            if (!endsWith(_nodes[static_cast<size_t>(a)].name, kPanelSuffix)) continue;
            const Laid* first = nullptr;
            const Laid* under = nullptr;
            for (const Laid& m : _nodes) {
                if (m.kind != "nine" || m.parent != a || m.alpha < kSeenAlpha || rank(m) > rank(picture))
                    continue;
                if (!first || rank(m) < rank(*first)) first = &m;
                if (m.seen().contains(cx, cy) && (!under || rank(m) > rank(*under))) under = &m;
            }
            if (first) return under ? under : first;
            // A panel whose backing is one picture: the first drawn in it.
            const Laid* body = nullptr;
            for (const Laid& m : _nodes) {
                if (m.kind == "sprite" && m.parent == a && m.id != picture.id && m.alpha >= kSeenAlpha &&
                    rank(m) < rank(picture) && (!body || rank(m) < rank(*body)))
                    body = &m;
            }
            if (body) return body;
        }
        return nullptr;
    }

    // Points of the label's ground beyond its first and last letters, the fewer of the two
    // sides on three rows through its letters; a large number when it is set on no plain
    // ground (a picture, a bar of two fills), where this is not measured. A side where the
    // label runs out of its clip (a text scrolling by) is not measured either.
    float groundClearance(const Laid& label) const {
        constexpr float kUnmeasured = 1e9f;
        if (label.font != "ttf" || label.letters.empty()) return kUnmeasured;
        const std::vector<Rgb> under = behindLetters(label);
        std::map<std::tuple<int, int, int>, size_t> counts;
        for (const Rgb& c : under) ++counts[{c.r, c.g, c.b}];
        std::vector<Rgb> grounds;
        for (const auto& [colour, count] : counts) {
            if (double(count) >= kGroundShare * double(under.size()))
                grounds.push_back(Rgb{std::get<0>(colour), std::get<1>(colour), std::get<2>(colour)});
        }
        auto onGround = [&](const Rgb& c) {
            return std::any_of(grounds.begin(), grounds.end(),
                               [&](const Rgb& g) { return contrast(c, g) <= kSameColour; });
        };
        if (grounds.empty() ||
            double(std::count_if(under.begin(), under.end(), onGround)) < kPlainGround * double(under.size()))
            return kUnmeasured;
        const float sx = float(_bare.width) / kDesignWidth, sy = float(_bare.height) / kDesignHeight;
        const Box s = label.seen();
        float clear = kUnmeasured;
        for (const float share : {0.35f, 0.5f, 0.65f}) {
            const int y = int((s.y0 + (s.y1 - s.y0) * share) * sy);
            if (y < 0 || y >= _bare.height) continue;
            const int left = int(std::ceil(s.x0 * sx)) - 1, right = int(s.x1 * sx);
            for (const auto& [from, step] : {std::pair<int, int>{left, -1}, std::pair<int, int>{right, 1}}) {
                if ((step < 0 && label.box.x0 < s.x0) || (step > 0 && label.box.x1 > s.x1)) continue;
                int run = 0;
                for (int x = from; x >= 0 && x < _bare.width && onGround(_bare.at(x, y)); x += step) ++run;
                clear = std::min(clear, float(run) / sx);
            }
        }
        return clear;
    }

    // The picture the label was placed on: among the nodes under its parent (then under its
    // grandparent, and so on), the topmost picture or layer drawn before it under its middle.
    // A label that is a picture's own child goes with that picture (a badge's number, or a
    // figure beside an icon): that picture when it lies under its middle, else none.
    const Laid* holderOf(const Laid& label) const {
        const Box s = label.seen();
        const float cx = (s.x0 + s.x1) / 2, cy = (s.y0 + s.y1) / 2;
        if (label.parent >= 0 && _nodes[static_cast<size_t>(label.parent)].isPicture()) {
            const Laid& own = _nodes[static_cast<size_t>(label.parent)];
            return own.seen().contains(cx, cy) ? &own : nullptr;
        }
        for (int a = label.parent; a >= 0; a = _nodes[static_cast<size_t>(a)].parent) {
            const Laid* best = nullptr;
            for (const Laid& m : _nodes) {
                if (!(m.isPicture() || m.kind == "layer") || m.alpha < kSeenAlpha || rank(m) > rank(label))
                    continue;
                if (!isAncestor(a, m.id) || !m.seen().contains(cx, cy)) continue;
                if (!best || rank(m) > rank(*best)) best = &m;
            }
            if (best) return best;
        }
        return nullptr;
    }

    // The top node of the clipped area a label moves in, or -1 when it is not clipped.
    int clippedArea(const Laid& label) const {
        if (!label.clipped) return -1;
        int top = label.id;
        auto sameClip = [&](const Laid& n) {
            return n.clipped && std::fabs(n.clip.x0 - label.clip.x0) < 0.5f &&
                   std::fabs(n.clip.y0 - label.clip.y0) < 0.5f &&
                   std::fabs(n.clip.x1 - label.clip.x1) < 0.5f && std::fabs(n.clip.y1 - label.clip.y1) < 0.5f;
        };
        while (_nodes[static_cast<size_t>(top)].parent >= 0 &&
               sameClip(_nodes[static_cast<size_t>(_nodes[static_cast<size_t>(top)].parent)]))
            top = _nodes[static_cast<size_t>(top)].parent;
        return _nodes[static_cast<size_t>(top)].parent;
    }

    std::vector<std::string> coverings(const Laid& label) const {
        std::vector<std::string> found;
        const Box s = label.seen();
        const int area = clippedArea(label);
        // Where a scrolling label can go: along either axis within its clip.
        const Box column{s.x0, label.clip.y0, s.x1, label.clip.y1},
            row{label.clip.x0, s.y0, label.clip.x1, s.y1};
        for (const Laid& m : _nodes) {
            if (!m.isPicture() || m.alpha < kSeenAlpha || rank(m) < rank(label) || m.name == kFingerName)
                continue;
            const Box over = meet(s, m.seen());
            if (over.area() > kSmallPart * s.area()) {
                found.push_back("is covered by " + describe(_nodes, m));
                continue;
            }
            if (area < 0 || m.id == area || isAncestor(area, m.id)) continue;
            const Box down = meet(column, m.seen()), across = meet(row, m.seen());
            if ((down.height() > kSlack && down.width() > kSmallPart * s.width()) ||
                (across.width() > kSlack && across.height() > kSmallPart * s.height()))
                found.push_back("scrolls under " + describe(_nodes, m));
        }
        return found;
    }

    // A name shown as it is draws each of its characters, whatever script it is in: a letter
    // box for each, with ink in it.
    std::vector<std::string> lostCharacters(const Laid& label) const {
        std::vector<std::string> lost;
        const std::vector<uint32_t> codes = codePoints(label.text);
        const auto shown =
            size_t(std::count_if(codes.begin(), codes.end(), [](uint32_t c) { return c > ' '; }));
        if (label.letters.size() < shown)
            lost.push_back("draws " + std::to_string(label.letters.size()) + " of its " +
                           std::to_string(shown) + " characters");
        if (_drawn.width != _bare.width || _drawn.height != _bare.height) return lost;
        for (size_t i = 0; i < label.letters.size(); ++i) {
            Laid one = label;
            one.letters = {label.letters[i]};
            bool told = false, inked = false;
            artgen::InkRules some;
            some.share = kSomeInk;
            for (const size_t at : letterPixels(one, true))
                inked =
                    isInk(label, int(at % size_t(_bare.width)), int(at / size_t(_bare.width)), some, &told) ||
                    inked;
            if (told && !inked) lost.push_back("leaves its letter " + std::to_string(i + 1) + " without ink");
        }
        return lost;
    }

    // The frame's pixels (half or whole size) under the label's letters, each once: their
    // indices in a row-by-row walk of the frame, in order. `clipped` keeps to the label's clip.
    std::vector<size_t> letterPixels(const Laid& label, bool clipped) const {
        const float sx = float(_bare.width) / kDesignWidth, sy = float(_bare.height) / kDesignHeight;
        std::vector<size_t> at;
        for (const Box& letter : label.letters) {
            const Box b = clipped ? meet(letter, label.clip) : letter;
            const int x0 = std::max(0, int(std::floor(b.x0 * sx))),
                      x1 = std::min(_bare.width, int(std::ceil(b.x1 * sx)));
            const int y0 = std::max(0, int(std::floor(b.y0 * sy))),
                      y1 = std::min(_bare.height, int(std::ceil(b.y1 * sy)));
            for (int y = y0; y < y1; ++y) {
                for (int x = x0; x < x1; ++x) at.push_back(static_cast<size_t>(y) * _bare.width + x);
            }
        }
        std::sort(at.begin(), at.end());
        at.erase(std::unique(at.begin(), at.end()), at.end());
        return at;
    }

    // The bare frame's pixels under the label's letters, once each.
    std::vector<Rgb> behindLetters(const Laid& label) const {
        std::vector<Rgb> pixels;
        for (const size_t at : letterPixels(label, true))
            pixels.push_back(_bare.at(int(at % size_t(_bare.width)), int(at / size_t(_bare.width))));
        return pixels;
    }

    // The contrast that nine tenths of the pixels under the label's letters reach against
    // its colour (a bitmap font's white glyphs take the node's colour). A label outlined in
    // a colour it stands out from carries its own ground and reads on any picture.
    double contrastOf(const Laid& label) const {
        const double outlined = label.outlineSize >= 2 ? contrast(label.fill, label.outline) : 0;
        std::vector<double> ratios;
        for (const Rgb& behind : behindLetters(label)) ratios.push_back(contrast(label.fill, behind));
        return std::max(outlined, artgen::reachedBy(std::move(ratios), kReadShare, 0));
    }

    // Whether a pixel of the frame is the label's ink over the pixel behind it (the frame
    // without labels), at the label's opacity; `rules` the art tool's, or with another share
    // of the way (`told`, when given, is set where the two can be told apart).
    bool isInk(const Laid& label, int x, int y, const artgen::InkRules& rules = {},
               bool* told = nullptr) const {
        return artgen::isInk(_drawn.at(x, y), _bare.at(x, y), label.fill, rules,
                             std::max(label.alpha, 1) / 255.0, told);
    }

    // How much of the area of a label's glyphs is left open (not ink) as it is drawn, and as
    // its face draws the same text plainly at the same size (tools/artgen/Ink.h). Not
    // measured: labels in no TrueType face, and labels partly out of their clip (scrolling
    // by).
    struct Openness {
        bool faceFound = true, measured = false;
        double drawn = 0, plain = 0;
        std::string missing;  // why the text cannot be drawn plainly
    };
    Openness opennessOf(const Laid& label) const {
        Openness open;
        if (label.font != "ttf" || label.face.empty() || label.letters.empty() ||
            label.seen().area() < 0.99f * label.box.area() || _drawn.width != _bare.width ||
            _drawn.height != _bare.height)
            return open;
        const float sx = float(_bare.width) / kDesignWidth;
        PlainFaces::Ink plain;
        if (!plainFaces().measure(label.drawn, label.text, label.size, std::max(1, int(std::lround(1 / sx))),
                                  plain, open.missing)) {
            open.faceFound = false;
            return open;
        }
        if (plain.area <= 0) return open;
        long ink = 0;
        for (const size_t at : letterPixels(label, false)) {
            if (isInk(label, int(at % size_t(_bare.width)), int(at / size_t(_bare.width)))) ++ink;
        }
        open.measured = true;
        open.plain = artgen::openShare(plain.ink, plain.area);
        open.drawn = artgen::openShare(ink, plain.area);
        return open;
    }

    std::vector<Laid> _nodes;
    Frame _drawn;
    Frame _bare;
    bool _chinese;
    std::vector<int> _rank;
};

// --- the runs ------------------------------------------------------------------------------------

// Design points (origin bottom left) of the stage's cells with no banner.
int cellX(int cell) {
    return 48 + 78 * (cell % 9);
}
int cellY(int cell) {
    return 362 + 78 * (cell / 9);
}

// An input script whose "layout" lines name the screens to check.
class Tour {
public:
    explicit Tour(std::string dir) : _dir(std::move(dir)) {}
    Tour& wait(int frames) { return line("wait " + std::to_string(frames)); }
    Tour& tap(int x, int y, int after = 2) {
        return line("tap " + std::to_string(x) + " " + std::to_string(y)).wait(after);
    }
    Tour& cell(int c, int after = 2) { return tap(cellX(c), cellY(c), after); }
    Tour& back(int after = 10) { return line("key back").wait(after); }
    Tour& hold(int c) {
        const std::string at = std::to_string(cellX(c)) + " " + std::to_string(cellY(c));
        return line("down " + at).wait(45).line("up " + at).wait(5);
    }
    // A screen to check; `mustShow`, when given, names a node that must be on it. It must
    // show some text, unless it is a screen of pictures only.
    Tour& layout(const std::string& screen, const std::string& mustShow = "") {
        _screens.push_back({screen, mustShow, true});
        return line("layout " + _dir + screen);
    }
    Tour& pictures(const std::string& screen) {
        _screens.push_back({screen, "", false});
        return line("layout " + _dir + screen);
    }
    // A finger drags the screen by dy and stops before it lifts: no fling.
    Tour& scroll(int x, int y, int dy) {
        line("down " + std::to_string(x) + " " + std::to_string(y));
        for (int i = 1; i <= 20; ++i)
            line("move " + std::to_string(x) + " " + std::to_string(y + dy * i / 20)).wait(1);
        return wait(10).line("up " + std::to_string(x) + " " + std::to_string(y + dy)).wait(30);
    }
    const std::string& text() const { return _text; }
    struct Shown {
        std::string name, mustShow;
        bool hasText;
    };
    const std::vector<Shown>& screens() const { return _screens; }

private:
    Tour& line(const std::string& s) {
        _text += s + "\n";
        return *this;
    }
    std::string _dir, _text;
    std::vector<Shown> _screens;
};

void writeInt(std::string& bytes, size_t offset, int32_t value) {
    for (size_t i = 0; i < 4; ++i) bytes[offset + i] = char((uint32_t(value) >> (8 * i)) & 0xff);
}

// Levels 1 to 9 passed, 10 open, three tickets of five with a countdown running, coins for
// every upgrade, kinds at steps 3, 9 and 0 of their first tier.
std::string tourProfile() {
    std::string bytes(259, '\0');
    for (int level = 1; level <= 9; ++level) bytes[size_t(profile::kLevelStateBase + level)] = 4;
    bytes[profile::kLevelStateBase + 10] = 1;
    bytes[profile::kTickets] = 3;
    bytes[profile::kTicketCap] = 5;
    writeInt(bytes, profile::kTicketTime, int32_t(std::time(nullptr)) - 125);
    writeInt(bytes, profile::kCoins, 5000);
    writeInt(bytes, profile::kBestScore, 120);
    bytes[profile::kUnlockTip] = 2;
    bytes[profile::kUpgradeStepBase + 2] = 3;
    bytes[profile::kUpgradeStepBase + 3] = 9;
    return bytes;
}

// How many monsters wave `wave` of a map sends, from the built data set's wave table
// ("wave,hp,speed,size,coins,count,..."); 0 when the table has no such row.
int monstersOfWave(int map, int wave) {
    std::ifstream table(std::string(GE_RES_STAGE_DIR) + "/wave" + std::to_string(map) + ".csv");
    std::string line;
    while (std::getline(table, line)) {
        int number = 0, hp = 0, speed = 0, size = 0, coins = 0, count = 0;
        if (std::sscanf(line.c_str(), "%d,%d,%d,%d,%d,%d", &number, &hp, &speed, &size, &coins, &count) ==
                6 &&
            number == wave)
            return count;
    }
    return 0;
}

// The wave count of the map on screen, from the level HUD's "W/N..." text.
int waveCountOn(const std::vector<Laid>& nodes) {
    for (const Laid& n : nodes) {
        int wave = 0, count = 0;
        if (n.isLabel() && std::sscanf(n.text.c_str(), "%d/%d", &wave, &count) == 2 && count > 1)
            return count;
    }
    return 0;
}

// A tour: a group of runs (Step::group) in one language (a locale such as zh_TW).
class ScreenLayoutRun : public ProgramRun,
                        public ::testing::WithParamInterface<std::tuple<std::string, std::string>> {
protected:
    struct Step {
        std::string group;  // the runs of one ctest entry; a run starts from the ones before it
        std::string name;
        std::function<std::string()> prepare;  // writes what the run starts from; its arguments
        std::function<void(Tour&)> tour;
    };

    void checkEveryScreen(const std::string& language, const std::string& group) {
        home = dir + "home";
        ASSERT_EQ(system(("mkdir -p " + shellQuoted(home + "/data")).c_str()), 0);
        int checked = 0;
        for (const Step& step : steps()) {
            if (step.group != group) continue;
            SCOPED_TRACE(language + ", run " + step.name);
            const std::string args = step.prepare();
            if (HasFatalFailure() || args.empty()) return;
            Tour tour(dir + step.name + "-");
            step.tour(tour);
            const RunResult run = runProgram(
                kHalfSize + kSkipUnread + args + " --script " + shellQuoted(writeScript(tour.text())), home,
                language);
            ASSERT_EQ(run.status, 0) << run.output;
            EXPECT_EQ(linesStartingWith(run.output, "MISSES:"), std::vector<std::string>{"MISSES: 0"})
                << run.output;
            for (const Tour::Shown& shownScreen : tour.screens()) {
                const std::string& screen = shownScreen.name;
                const std::string& mustShow = shownScreen.mustShow;
                const std::string base = dir + step.name + "-" + screen;
                Frame drawn, bare;
                ASSERT_TRUE(drawn.load(base + ".png") && bare.load(base + ".bare.png"))
                    << "no frames of " << base;
                Screen shown(readLayout(base + ".txt"), drawn, bare, language != "en");
                if (shownScreen.hasText) {
                    EXPECT_GT(shown.readLabels(), 0) << screen << ": no label to read";
                }
                if (!mustShow.empty()) {
                    EXPECT_TRUE(shown.has(mustShow)) << screen << ": no " << mustShow;
                }
                std::string list;
                for (const std::string& fault : shown.faults()) list += "\n  " + fault;
                EXPECT_TRUE(list.empty()) << language << " " << step.name << "/" << screen << ":" << list;
                ++checked;
            }
            // What the run kept for the next ones to start from.
            const std::string kept = readFile(home + "/data/kolva4.data");
            std::remove((home + "/data/kolva4.data").c_str());
            if (!kept.empty()) std::ofstream(dir + step.name + "-kept.data", std::ios::binary) << kept;
        }
        EXPECT_GT(checked, 0);
    }

    std::string startGame() {
        std::ofstream(home + "/data/kolva.data", std::ios::binary) << tourProfile();
        return "--game --ads sdk";
    }

    // Levels 1 to 5 passed and 6 open (the daily map opens with 8), five tickets of five.
    std::string startLocked() {
        std::string bytes = tourProfile();
        for (int level = 6; level <= 10; ++level) bytes[size_t(profile::kLevelStateBase + level)] = 0;
        bytes[profile::kLevelStateBase + 6] = 1;
        bytes[profile::kTickets] = 5;
        bytes[profile::kUnlockTip] = 0;
        std::ofstream(home + "/data/kolva.data", std::ios::binary) << bytes;
        return "--game --ads none";
    }

    // The tour's profile with every kind at its last tier and step.
    std::string startMaxed() {
        std::string bytes = tourProfile();
        for (int kind = 1; kind <= 3; ++kind) {
            bytes[size_t(profile::kTowerTierBase + kind)] = 2;
            bytes[size_t(profile::kUpgradeStepBase + kind)] = 20;
        }
        bytes[profile::kUnlockTip] = 0;
        std::ofstream(home + "/data/kolva.data", std::ios::binary) << bytes;
        return "--game --ads none";
    }

    // A fresh run of map 7 (no guide, one map the list opens) on the tour's profile.
    std::string startLevel() {
        std::ofstream(home + "/data/kolva.data", std::ios::binary) << tourProfile();
        return "--play 7 --ads none";
    }

    // The run the level run left (map 7, two towers), changed: `won` ends it at once with
    // every wave sent; otherwise its last life goes to a monster on the gate.
    std::string endedMapSeven(bool won, const std::string& saved) {
        std::string run = saved;
        EXPECT_GE(run.size(), snapshot::kFixedSize) << "the level run kept no run of map 7";
        if (run.size() < snapshot::kFixedSize) return std::string();
        if (won) {
            const int waves = waveCountOn(readLayout(dir + "level-play7.txt"));
            EXPECT_GT(waves, 0) << "no wave count on the level's top bar";
            writeInt(run, snapshot::kRunOffset + offsetof(PassStage_s, waveIndex), waves);
            writeInt(run, 4, 1);  // the break countdown
            writeInt(run, 8, 0);  // nothing spawned
        } else {
            loseAtOnce(run);
        }
        std::ofstream(home + "/data/kolva4.data", std::ios::binary | std::ios::trunc) << run;
        return "--play 7 --ads none";
    }

    // The run the level run left, in its next-to-last wave with every monster but the last
    // sent: the next one ends the wave, and the last-wave banner comes.
    std::string lastWaveOfMapSeven(const std::string& saved) {
        std::string run = saved;
        EXPECT_GE(run.size(), snapshot::kFixedSize) << "the level run kept no run of map 7";
        if (run.size() < snapshot::kFixedSize) return std::string();
        const int waves = waveCountOn(readLayout(dir + "level-play7.txt"));
        EXPECT_GT(waves, 1) << "no wave count on the level's top bar";
        const int monsters = monstersOfWave(7, waves - 1);
        EXPECT_GT(monsters, 0) << "no monster count for wave " << waves - 1 << " of map 7";
        writeInt(run, snapshot::kRunOffset + offsetof(PassStage_s, waveIndex), waves - 1);
        writeInt(run, 4, 0);             // the wave runs
        writeInt(run, 8, monsters - 1);  // all spawned but one
        std::ofstream(home + "/data/kolva4.data", std::ios::binary | std::ios::trunc) << run;
        return "--play 7 --ads none";
    }

    // One life left and a monster on the gate: the run is lost in its first frame.
    static void loseAtOnce(std::string& run) {
        const int32_t endCell = savedInt(run, 16);
        writeInt(run, snapshot::kRunOffset + offsetof(PassStage_s, lives), 1);
        const int32_t monsters = savedInt(run, snapshot::kMonsterCountOffset);
        writeInt(run, snapshot::kMonsterCountOffset, monsters + 1);
        std::string atEnd(16, '\0');
        writeInt(atEnd, 0, 50);
        writeInt(atEnd, 8, (endCell % 9) * 78 + 39);
        writeInt(atEnd, 12, (endCell / 9) * 78 + 39);
        run.insert(snapshot::kMonstersOffset, atEnd);
    }

    std::vector<Step> steps() {
        std::vector<Step> all;
        all.push_back({"menus", "shell", [this] { return startGame(); },
                       [](Tour& t) {
                           t.wait(300).pictures("main");
                           t.tap(470, 190, 40).layout("upgrade");
                           // Its tip scrolls in from the right: mid-screen after five seconds.
                           t.wait(260).layout("upgradetip", "upgrade_tip");
                           t.tap(485, 1212, 40).layout("coinoffer");
                           t.tap(360, 842, 60).layout("adcard").tap(652, 1212, 20);
                           t.back().back(20);
                           t.tap(360, 580, 40).layout("levels");
                           t.tap(580, 1212, 40).layout("ticketoffer").back();
                           t.tap(675, 1212, 30).layout("settings");
                           t.tap(675, 1212, 30).layout("help1");
                           for (const char* part : {"help2", "help3", "help4"})
                               t.scroll(360, 350, 700).layout(part);
                           t.back().back();
                           t.tap(120, 856, 30).layout("howplay7");
                       }});
        all.push_back({"guides", "guide", [] { return std::string("--play 1 --ads none"); },
                       [](Tour& t) {
                           t.wait(190).layout("step0");
                           t.tap(120, 85).wait(60).cell(38).cell(29, 20).layout("step3");
                           t.cell(38, 20).layout("selected").cell(38, 20).layout("merged");
                           t.cell(40, 20).layout("selected2").cell(40, 20).layout("ready");
                           t.wait(45).cell(21).cell(37).cell(38).cell(39).cell(55).cell(56).cell(57);
                           t.cell(45, 75).layout("entrance").wait(10).cell(22, 45).layout("gate");
                           t.cell(22, 30).layout("playing");
                       }});
        // Map 8's guide: the stock text with its arrow, then the star-tile text once a kind is
        // picked.
        all.push_back({"guides", "guide8", [] { return std::string("--play 8 --ads none"); },
                       [](Tour& t) {
                           t.wait(175).layout("stock", kArrowName);
                           t.tap(120, 85, 30).layout("star", kArrowName);
                       }});
        // The daily map still locked and every ticket in hand: the toast that says so, then
        // the level list with nothing to count down.
        all.push_back({"profiles", "locked", [this] { return startLocked(); },
                       [](Tour& t) {
                           t.wait(300).tap(360, 393, 10).layout("toast");
                           t.wait(200).tap(360, 580, 40).layout("levels");
                       }});
        // Map 3's guide: green and red towers, the entrance tapped for the next wave at once (its
        // coins rise from the entrance), then the text at the second monster.
        all.push_back({"guides", "guide3", [] { return std::string("--play 3 --ads none"); },
                       [](Tour& t) {
                           t.wait(175).tap(120, 85).tap(360, 85);
                           for (int c : {75, 64, 56, 58}) t.cell(c);
                           t.tap(120, 85);
                           for (int c : {46, 66, 57, 48, 67}) t.cell(c);
                           t.cell(72, 110).layout("held");
                       }});
        all.push_back({"levels", "level", [this] { return startLevel(); },
                       [](Tour& t) {
                           t.wait(200).tap(120, 85).cell(20).cell(21).wait(60).layout("play7");
                           t.hold(20).layout("towerinfo");
                           t.tap(45, 1212, 30).pictures("pause7");
                       }});
        all.push_back({"levels", "lastwave",
                       [this] { return lastWaveOfMapSeven(readFile(dir + "level-kept.data")); },
                       [](Tour& t) { t.wait(40).tap(360, 84, 30).layout("banner", "last_wave_tip"); }});
        all.push_back({"levels", "won",
                       [this] { return endedMapSeven(true, readFile(dir + "level-kept.data")); },
                       [](Tour& t) {
                           t.wait(40).tap(360, 84, 200).layout("result", "next_level.png");
                           t.tap(249, 500, 20).layout("share", "share_panel").tap(360, 640, 10);
                       }});
        all.push_back({"levels", "lost",
                       [this] { return endedMapSeven(false, readFile(dir + "level-kept.data")); },
                       [](Tour& t) { t.wait(40).tap(360, 84, 100).layout("result", "restart_1.png"); }});
        // Every upgrade bought: no buy buttons, the last tier's texts.
        all.push_back({"profiles", "maxed", [this] { return startMaxed(); },
                       [](Tour& t) { t.wait(300).tap(470, 190, 40).layout("upgrade"); }});
        all.push_back({"daily", "daily", [this] { return startDaily(); },
                       [](Tour& t) {
                           t.wait(200).layout("start");
                           t.tap(180, 110, 10).layout("leaderboard", "gamecenter_panel").tap(650, 1180, 10);
                           t.tap(540, 110, 10).layout("challenge", "gamecenter_panel");
                           t.scroll(360, 150, 750).wait(90).layout("challengeend", "gamecenter_panel");
                           t.tap(650, 1180, 10);
                           t.tap(360, 640, 40).tap(120, 85).cell(0).cell(1).wait(60).layout("play");
                           t.tap(45, 1212, 30).pictures("pause");
                       }});
        all.push_back({"daily", "relive", [this] { return loseDaily(); },
                       [](Tour& t) {
                           t.wait(40).tap(360, 84, 90).layout("offer", "relive_title");
                           t.tap(127, 950, 90).layout("result", "btn_challenge_1.png");
                           t.tap(232, 494, 20).layout("share", "share_panel").tap(360, 640, 10);
                           t.tap(535, 395, 10).layout("nofriends", "gamecenter_panel");
                       }});
        return all;
    }

    // Today's daily map, fresh, on the tour's profile (a best daily score of three figures);
    // thirteen friends to challenge, more than the view shows at once, whose names are in
    // Chinese, accented Latin and both, some too long for a row, shown as they are in every
    // language.
    std::string startDaily() {
        std::ofstream(home + "/data/kolva.data", std::ios::binary) << tourProfile();
        std::ofstream(home + "/data/gamecenter.txt")
            << "friend 陳小龍\nfriend Zoë\nfriend Ana 李\n"
               "friend Bartholomew_the_Unstoppable_Destroyer_of_Worlds\n"
               "friend 欧阳诸葛司马上官慕容长孙宇文令狐皇甫东方西门\n"
               "friend Renée 龍 Ångström-Wiśniewska-Kowalczyk 陳\n"
               "friend Maximiliana von Hohenzollern\nfriend Bo\nfriend 林\n"
               "friend Krzysztof Brzęczyszczykiewicz\nfriend Ólafur\nfriend 王小明\nfriend Last Friend\n";
        return "--play daily --ads none";
    }

    // The daily run the fresh daily run kept, lost at once with a new best; no friend to
    // challenge.
    std::string loseDaily() {
        std::string run = readFile(dir + "daily-kept.data");
        EXPECT_GE(run.size(), snapshot::kFixedSize) << "the daily run kept no run";
        if (run.size() < snapshot::kFixedSize) return std::string();
        loseAtOnce(run);
        // A new best wide enough to reach the burst that marks it.
        writeInt(run, snapshot::kRunOffset + offsetof(PassStage_s, runCoins), 88888);
        std::ofstream(home + "/data/kolva4.data", std::ios::binary | std::ios::trunc) << run;
        std::ofstream(home + "/data/gamecenter.txt", std::ios::trunc);
        return "--play daily --ads sdk";
    }

    std::string home;
};

// One ctest entry per group and language (tests/CMakeLists.txt lists the instances).
TEST_P(ScreenLayoutRun, EveryLabelOfEveryScreenIsReadable) {
    checkEveryScreen(std::get<1>(GetParam()), std::get<0>(GetParam()));
}

// "MenusEnglish" for the menus in English.
std::string tourName(const ::testing::TestParamInfo<ScreenLayoutRun::ParamType>& info) {
    const auto& [group, language] = info.param;
    const std::string in = language == "en" ? "English" : language == "zh_CN" ? "Simplified" : "Traditional";
    return char(std::toupper(static_cast<unsigned char>(group[0]))) + group.substr(1) + in;
}

INSTANTIATE_TEST_SUITE_P(Tour, ScreenLayoutRun,
                         ::testing::Combine(::testing::Values("menus", "guides", "levels", "profiles",
                                                              "daily"),
                                            ::testing::Values("en", "zh_CN", "zh_TW")),
                         tourName);

}  // namespace
}  // namespace ge2d::test::e2e
