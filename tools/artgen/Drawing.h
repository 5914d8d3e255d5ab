#pragma once
// Turns one drawing of assets/art/ into the SVG that rsvg-convert rasterises for one image.
//
// What a drawing may rely on:
//   - The root <svg> gets width, height and viewBox "0 0 W H" from the manifest, and the
//     classes of the image: "v-VARIANT" (the source's ":VARIANT"), "aN-VALUE" for the N-th
//     printf argument (so "t%d_%d.png" with 1 and 4 gives "a0-1 a1-4"), and "lang-en",
//     "lang-zh" or "lang-zht" for words. The drawing's own <style> picks what to show by
//     these classes, so one drawing serves a whole family. A variant the manifest asks for
//     is one the drawing names (namesVariant): its class, the drawing's own look too.
//   - Every <text> is set in the project's face for its language (DejaVu Sans Bold for
//     Latin text, WenQuanYi Micro Hei for Chinese). A <text data-key="KEY"> takes the word
//     of KEY in the image's language from the word table; its font-size may be overridden
//     per language with data-size-zh / data-size-zht / data-size-en, and data-fit="W"
//     shrinks the size until the text is at most W points wide; data-style-zh / -zht / -en
//     add style of that language's own.
//   - Chinese text (one line, anchored by x, y and text-anchor) becomes a <path> of its
//     glyphs' outlines, with the text's other attributes, class and style: the face has one
//     weight, so this tool thickens it by kChineseBold of its size (a font-weight under 400
//     in its style leaves it at the face's weight), lighter than the rasteriser's own
//     emboldening, which fills dense glyphs in.
//   - <image data-frame="NAME"> shows another image of the manifest (drawn first), in the
//     same language where there is one.
//   - data-ground="#rrggbb" on the root says what a drawing is shown on where it leaves the
//     ground see-through (the logo on its white screen), for the words' contrast.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Ink.h"

namespace artgen {

struct Words;

// Text in the project's faces, with FreeType: advance widths, plain ink, glyph outlines.
class TextMeasure {
public:
    TextMeasure();
    ~TextMeasure();
    TextMeasure(const TextMeasure&) = delete;
    TextMeasure& operator=(const TextMeasure&) = delete;

    // False with the line that names the face's file and its cause when a face cannot be read.
    bool open(const std::string& latinFace, const std::string& chineseFace, std::string* error);
    // Width in points of one line at the size; -1 when no face serves the language.
    double width(const std::string& utf8, const std::string& language, double size) const;

    // The plain ink (Ink.h) of a text as its face draws it at `size` pixels (FreeType, hinted
    // as it comes, no emboldening; blanks and characters the face lacks left out), as the
    // game's screen check draws a label's text. False when no face serves the language or the
    // size is unusable.
    using Ink = PlainInk;
    bool plainInk(const std::string& utf8, const std::string& language, double size, Ink* out) const;

    // Appends the outlines of one line of text to SVG path data: the pen starts at x on the
    // baseline y (points, y down), advancing as width() measures, each glyph thickened by
    // `bold` points (FreeType's emboldening). False with the reason (a character the face
    // lacks) in *error.
    bool outline(const std::string& utf8, const std::string& language, double size, double bold, double x,
                 double y, std::string* pathData, std::string* error) const;

private:
    struct Faces;
    std::unique_ptr<Faces> _faces;
};

// What of a drawing a request draws.
enum class Show {
    all,
    bare,         // no <text>: the drawing's other marks alone
    probe,        // each keyed word alone, filled with probeColour(its index), nothing else
    underWord,    // all but the fill of the keyed word `word`: what lies under its letters
    withoutWord,  // all but the keyed word `word`
};

// The probe's colour for the keyed word of that index (0 to 250).
uint32_t probeColour(int index);

// A keyed <text> as a request laid it out, in the drawing's order.
struct LaidWord {
    std::string key, text;
    double size = 0;  // font size in points after the language's size and data-fit
};

struct Laid {
    std::vector<LaidWord> words;
    std::string ground;  // data-ground of the root, or empty
};

struct DrawingRequest {
    std::string drawingPath;
    int width = 0;
    int height = 0;
    std::vector<std::string> classes;
    std::string language;  // en, zh, zht, or empty
    const Words* words = nullptr;
    const TextMeasure* measure = nullptr;
    // Drawn images by name, for data-frame (already rasterised PNG paths).
    const std::map<std::string, std::string>* frames = nullptr;
    Show show = Show::all;
    int word = -1;  // for Show::underWord
};

// False with the reason, naming the drawing and the line of what failed (a word the word table
// lacks: the <text> that asks for it), in *error. `laid`, when given, receives the keyed words
// with their sizes.
bool prepareDrawing(const DrawingRequest& request, std::string* svg, std::string* error,
                    Laid* laid = nullptr);

// Reads a drawing into *text and checks that this tool can read it: XML whose first element is
// <svg>. False with the line naming the drawing, the line of the fault and its cause in this
// tool's words (`"art/a.svg" line 3: not XML (a comment not closed)`).
bool checkDrawing(const std::string& drawingPath, std::string* text, std::string* error);

// Whether a drawing names a variant: the class "v-VARIANT" whole (its style picks what the
// variant shows by it). One it does not name draws what no image asked for.
bool namesVariant(const std::string& drawingText, const std::string& variant);

// Whether a drawing shows other images (data-frame), so it must be drawn after them; false for
// one that cannot be read (prepareDrawing says why).
bool drawingUsesFrames(const std::string& drawingPath);

// Whether a drawing sets words of the word table (data-key); false for one that cannot be read.
bool drawingHasWords(const std::string& drawingPath);

// Family and weight of the face for a language ("" is Latin).
std::string fontFamilyFor(const std::string& language);

// Whether a language's words are set in the Chinese face.
bool isChinese(const std::string& language);

// How much Chinese words in art are thickened, as a share of their size: the face has one
// weight; this sets it beside the Latin bold while keeping its dense glyphs open.
constexpr double kChineseBold = 1.0 / 64;

}  // namespace artgen
