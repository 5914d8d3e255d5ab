#pragma once
// Turns one drawing of assets/art/ into the SVG that rsvg-convert rasterises for one image.
//
// What a drawing may rely on:
//   - The root <svg> gets width, height and viewBox "0 0 W H" from the manifest, and the
//     classes of the image: "v-VARIANT" (the source's ":VARIANT"), "aN-VALUE" for the N-th
//     printf argument (so "t%d_%d.png" with 1 and 4 gives "a0-1 a1-4"), and "lang-en",
//     "lang-zh" or "lang-zht" for words. The drawing's own <style> picks what to show by
//     these classes, so one drawing serves a whole family.
//   - Every <text> is set in the project's face for its language (DejaVu Sans Bold for
//     Latin text, WenQuanYi Micro Hei for Chinese). A <text data-key="KEY"> takes the word
//     of KEY in the image's language from the word table; its font-size may be overridden
//     per language with data-size-zh / data-size-zht / data-size-en, and data-fit="W"
//     shrinks the size until the text is at most W points wide; data-style-zh / -zht / -en
//     add style of that language's own (font-weight:300 sets Chinese without the emboldening
//     words in art otherwise get).
//   - <image data-frame="NAME"> shows another image of the manifest (drawn first), in the
//     same language where there is one.

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace artgen {

struct Words;

// Advance widths of text in the project's faces, with FreeType.
class TextMeasure {
public:
    TextMeasure();
    ~TextMeasure();
    TextMeasure(const TextMeasure&) = delete;
    TextMeasure& operator=(const TextMeasure&) = delete;

    // False with the reason when a face cannot be opened.
    bool open(const std::string& latinFace, const std::string& chineseFace, std::string* error);
    // Width in points of one line at the size; -1 when no face serves the language.
    double width(const std::string& utf8, const std::string& language, double size) const;

private:
    struct Faces;
    std::unique_ptr<Faces> _faces;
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
    // Every <text> left out (the drawing as it is without its words).
    bool hideWords = false;
};

// False with the reason (naming the drawing) in *error.
bool prepareDrawing(const DrawingRequest& request, std::string* svg, std::string* error);

// Whether a drawing shows other images (data-frame), so it must be drawn after them.
bool drawingUsesFrames(const std::string& drawingPath);

// Whether a drawing sets words of the word table (data-key).
bool drawingHasWords(const std::string& drawingPath);

// Family and weight of the face for a language ("" is Latin).
std::string fontFamilyFor(const std::string& language);

}  // namespace artgen
