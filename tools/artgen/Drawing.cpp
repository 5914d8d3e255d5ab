// Index: text measuring (FreeType: widths, plain ink, glyph outlines); the SVG pass (root,
// text and its outlines, embedded images).

#include "Drawing.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include <tinyxml2.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "Quoted.h"
#include "ToolCommand.h"
#include "Words.h"

namespace artgen {

// --- text measuring --------------------------------------------------------------------------

struct TextMeasure::Faces {
    // All null until open() fills them, which is what the destructor and the measuring methods
    // test before use.
    FT_Library library = nullptr;
    FT_Face latin = nullptr;
    FT_Face chinese = nullptr;
    // The face files, read whole: FreeType reads each face from its bytes while it lives.
    std::string latinBytes, chineseBytes;
};

// No face is loaded yet: until open() succeeds, a call needing a missing face fails, width() with
// -1, plainInk() and outline() with false.
TextMeasure::TextMeasure() : _faces(new Faces) {}

TextMeasure::~TextMeasure() {
    // Faces go before the library, because FT_Done_FreeType also frees the faces still attached to
    // it. The byte strings are not released here by hand, so they are still there while FreeType
    // lets go of the faces that read from them.
    if (_faces->latin) FT_Done_Face(_faces->latin);
    if (_faces->chinese) FT_Done_Face(_faces->chinese);
    if (_faces->library) FT_Done_FreeType(_faces->library);
}

namespace {

// A face file: the largest collection Debian ships is a few tens of megabytes.
constexpr size_t kMostFaceBytes = 128 << 20;

// Reads the face file at `path` into *bytes and face 0 of it into *face; false with the
// file's own refusal (missing, a folder, empty) or that FreeType reads no face in it.
bool openFace(FT_Library library, const std::string& path, std::string* bytes, FT_Face* face,
              std::string* error) {
    std::string why;
    if (!toolcommand::readFile(path, kMostFaceBytes, bytes, &why)) {
        *error = "cannot read " + inQuotes(path) + " (" + why + ")";
        return false;
    }
    // FreeType keeps a pointer to these bytes and makes no copy, so the string must not be
    // changed, moved or freed while the face is open. That is why the bytes sit beside the face in
    // Faces.
    if (FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(bytes->data()),
                           static_cast<FT_Long>(bytes->size()), 0, face) == 0)
        return true;
    *error = inQuotes(path) + " is no face FreeType can read";
    return false;
}

}  // namespace

bool TextMeasure::open(const std::string& latinFace, const std::string& chineseFace, std::string* error) {
    // An early failure leaves the later handles null, and the destructor skips those. What was
    // already opened is released there, not here.
    if (FT_Init_FreeType(&_faces->library) != 0) {
        *error = "cannot start FreeType";
        return false;
    }
    // The second face is not tried when the first fails, so *error names the first file refused.
    return openFace(_faces->library, latinFace, &_faces->latinBytes, &_faces->latin, error) &&
           openFace(_faces->library, chineseFace, &_faces->chineseBytes, &_faces->chinese, error);
}

namespace {

// Next code point of a UTF-8 text; malformed bytes read as themselves.
uint32_t nextCodePoint(const std::string& s, size_t* i) {
    // At least one byte is taken on each call, so loops that run until the end of the text must
    // finish. The caller makes sure *i is inside the text.
    const unsigned char c = static_cast<unsigned char>(s[(*i)++]);
    // The lead byte tells how many bytes follow, and each of those adds six bits. E4 B8 AD has two
    // to follow: 4, then 0x138, then 0x4E2D. A sequence cut short by the end of the text gives the
    // bits read so far.
    int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    uint32_t cp = extra == 3 ? c & 0x07 : extra == 2 ? c & 0x0F : extra == 1 ? c & 0x1F : c;
    while (extra-- > 0 && *i < s.size()) cp = (cp << 6) | (static_cast<unsigned char>(s[(*i)++]) & 0x3F);
    return cp;
}

}  // namespace

double TextMeasure::width(const std::string& utf8, const std::string& language, double size) const {
    // An empty language counts as English; any other language is measured in the second face.
    // plainInk() and outline() choose the same way, so the three agree on one text.
    FT_Face face = language.empty() || language == "en" ? _faces->latin : _faces->chinese;
    // -1 stands for failure, since 0 is a true width, that of an empty text.
    if (!face) return -1;
    // Measured at 64 units a point, unhinted, as the rasteriser lays text out.
    if (FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(std::lround(size * 64)), 72, 72) != 0) return -1;
    // Summed in FreeType's 1/64 units and divided once at the end, so nothing is rounded from
    // glyph to glyph. At 72 dots an inch a point is a pixel: a size of 12.5 is asked for as 800.
    long total = 0;
    FT_UInt previous = 0;
    for (size_t i = 0; i < utf8.size();) {
        const FT_UInt glyph = FT_Get_Char_Index(face, nextCodePoint(utf8, &i));
        // Kerning needs a known glyph on both sides. Index 0 means no glyph, so the first
        // character and the neighbours of a missing one get none.
        if (previous && glyph && FT_HAS_KERNING(face)) {
            FT_Vector kern;
            if (FT_Get_Kerning(face, previous, glyph, FT_KERNING_UNFITTED, &kern) == 0) total += kern.x;
        }
        // A glyph that does not load adds no advance and does not fail the measure. Without
        // hinting the advance grows in proportion to the size, which the fitting in setText()
        // counts on.
        if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) == 0) {
            total += face->glyph->advance.x;
        }
        previous = glyph;
    }
    return total / 64.0;
}

bool TextMeasure::plainInk(const std::string& utf8, const std::string& language, double size,
                           Ink* out) const {
    FT_Face face = language.empty() || language == "en" ? _faces->latin : _faces->chinese;
    const auto scaled = static_cast<FT_F26Dot6>(size * 64);
    // The size is cut down to whole 1/64 points here, not rounded, and a size that comes to zero
    // is refused. On false, *out is as the caller gave it.
    if (!face || scaled <= 0 || FT_Set_Char_Size(face, scaled, scaled, 72, 72) != 0) return false;
    for (size_t i = 0; i < utf8.size();) {
        const uint32_t code = nextCodePoint(utf8, &i);
        // Spaces, control characters and characters the face lacks are passed over without
        // failing, so true does not mean that any ink was added. outline() is stricter and refuses
        // a visible character it has no glyph for.
        if (code <= ' ' || FT_Get_Char_Index(face, code) == 0 ||
            FT_Load_Char(face, code, FT_LOAD_RENDER | FT_LOAD_NO_AUTOHINT) != 0)
            continue;
        // The bitmap belongs to the face's one glyph slot and is replaced by the next load, so it
        // is measured at once. Every glyph goes into the same *out, which is not cleared here.
        addPlainInk(face->glyph->bitmap, 1, out);
    }
    return true;
}

namespace {

// Path data of glyph outlines: FreeType's 26.6 units, y up, placed at an origin in points
// with y down.
struct PathWriter {
    // The caller's string, only ever appended to, so that the glyphs of a word follow one another
    // in one path.
    std::string* d;
    double x, y;
    // Whether this glyph has begun a contour; outline() makes a new writer for each glyph.
    bool open = false;

    void point(const FT_Vector* p) {
        char text[48];
        // The minus turns FreeType's upward y into SVG's downward one. With the origin at 10, 50,
        // the point (64, 128) is written as 11.00 48.00.
        std::snprintf(text, sizeof text, " %.2f %.2f", x + p->x / 64.0, y - p->y / 64.0);
        *d += text;
    }
    static PathWriter* of(void* user) { return static_cast<PathWriter*>(user); }
    static int moveTo(const FT_Vector* to, void* user) {
        // FreeType reports where a contour starts but not where it ends, so each start after the
        // first closes the contour before it. The last one is closed by outline().
        PathWriter* w = of(user);
        *w->d += w->open ? " Z M" : "M";
        w->open = true;
        w->point(to);
        // Zero tells FreeType to go on; any other value from these callbacks would stop the trace
        // and make it fail.
        return 0;
    }
    static int lineTo(const FT_Vector* to, void* user) {
        *of(user)->d += " L";
        of(user)->point(to);
        return 0;
    }
    // A curve with one control point, as TrueType outlines have, maps straight onto SVG's Q; one
    // with two maps onto C below. No curve has to be converted.
    static int conicTo(const FT_Vector* control, const FT_Vector* to, void* user) {
        *of(user)->d += " Q";
        of(user)->point(control);
        of(user)->point(to);
        return 0;
    }
    static int cubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
        *of(user)->d += " C";
        of(user)->point(c1);
        of(user)->point(c2);
        of(user)->point(to);
        return 0;
    }
};

}  // namespace

bool TextMeasure::outline(const std::string& utf8, const std::string& language, double size, double bold,
                          double x, double y, std::string* pathData, std::string* error) const {
    FT_Face face = language.empty() || language == "en" ? _faces->latin : _faces->chinese;
    if (!face || FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(std::lround(size * 64)), 72, 72) != 0) {
        *error = "cannot set the face at " + std::to_string(size) + " points";
        return false;
    }
    // The order is fixed by FreeType: move, line, conic, cubic. The two zeros are shift and delta,
    // so points arrive in plain 1/64 units, as point() expects.
    static const FT_Outline_Funcs kFuncs = {
        &PathWriter::moveTo, &PathWriter::lineTo, &PathWriter::conicTo, &PathWriter::cubicTo, 0, 0};
    const auto strength = static_cast<FT_Pos>(std::lround(bold * 64));
    // Distance from x in 1/64 units, advanced by the same kerning and advances as width() adds up,
    // so a word placed by its measured width ends where expected.
    long pen = 0;
    FT_UInt previous = 0;
    for (size_t i = 0; i < utf8.size();) {
        // Start of this character's bytes, kept so that an error can quote the whole character and
        // not a single byte of it.
        const size_t at = i;
        const uint32_t code = nextCodePoint(utf8, &i);
        const FT_UInt glyph = FT_Get_Char_Index(face, code);
        // One missing visible character fails the whole text, so no word is drawn with a gap or a
        // substitute box. *pathData may by then hold the glyphs before it, so callers should use
        // it only on true.
        if (glyph == 0 && code > ' ') {
            *error = "the face has no " + inQuotes(utf8.substr(at, i - at));
            return false;
        }
        if (previous && glyph && FT_HAS_KERNING(face)) {
            FT_Vector kern;
            if (FT_Get_Kerning(face, previous, glyph, FT_KERNING_UNFITTED, &kern) == 0) pen += kern.x;
        }
        // Emboldening and tracing both work on contours, so a glyph in any other format, such as a
        // bitmap, is refused.
        if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0 ||
            face->glyph->format != FT_GLYPH_FORMAT_OUTLINE) {
            *error = "cannot load the glyph of " + inQuotes(utf8.substr(at, i - at));
            return false;
        }
        FT_Outline* shape = &face->glyph->outline;
        // This changes the outline in the glyph slot, which the next load replaces, so the
        // strength does not build up. The advance is left alone: heavier glyphs keep the spacing
        // that width() measured.
        if (strength > 0) FT_Outline_EmboldenXY(shape, strength, strength);
        PathWriter writer{pathData, x + pen / 64.0, y};
        if (shape->n_contours > 0 && FT_Outline_Decompose(shape, &kFuncs, &writer) != 0) {
            *error = "cannot trace the glyph of " + inQuotes(utf8.substr(at, i - at));
            return false;
        }
        // A glyph without contours, such as a space, wrote nothing and needs no closing. The
        // trailing space parts this glyph from the next one's M.
        if (writer.open) *pathData += " Z ";
        pen += face->glyph->advance.x;
        previous = glyph;
    }
    return true;
}

bool isChinese(const std::string& language) {
    return language == "zh" || language == "zht";
}

std::string fontFamilyFor(const std::string& language) {
    // The normal weight matters to trace(): weightOf() reads it as 400, so the glyphs are
    // emboldened unless a later font-weight asks for less.
    if (isChinese(language)) return "font-family:'WenQuanYi Micro Hei';font-weight:normal";
    return "font-family:'DejaVu Sans';font-weight:bold";
}

// --- the SVG pass ----------------------------------------------------------------------------

uint32_t probeColour(int index) {
    // Far from one another and from the art's colours; exact where a glyph covers a pixel.
    return 0x0355AAu + static_cast<uint32_t>(index) * 0x010000u;
}

namespace {

using tinyxml2::XMLDocument;
using tinyxml2::XMLElement;

std::string base64(const std::string& bytes) {
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Every three bytes, or the one or two left over, become four characters.
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (size_t i = 0; i < bytes.size(); i += 3) {
        // The casts matter: a plain char may be signed, and a byte of 0x80 or more would then
        // spill ones over the neighbouring bits. A single byte M (0x4D) gives the indices 19 and
        // 16, hence TQ==.
        uint32_t v = static_cast<unsigned char>(bytes[i]) << 16;
        if (i + 1 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        if (i + 2 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 2]);
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += i + 1 < bytes.size() ? kAlphabet[(v >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? kAlphabet[v & 63] : '=';
    }
    return out;
}

// Drawings and frames are read through the tools' reader, which takes regular files only (a
// drawing linked to a device was read without end). A drawing: those of assets/art are a few
// kilobytes.
constexpr size_t kMostDrawingBytes = 16 << 20;
// A frame a drawing shows, as the rasteriser drew it.
constexpr size_t kMostFrameBytes = 64 << 20;

std::string number(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f", v);
    return buf;
}

// Walks the drawing depth first in document order and rewrites its texts and framed images in
// place, stopping at the first failure. It borrows the request, the error and the optional Laid,
// which must outlive it. One Pass serves one walk, as the count of keyed texts is never reset.
class Pass {
public:
    Pass(const DrawingRequest& request, std::string* error, Laid* laid)
        : _r(request), _error(error), _laid(laid) {}

    bool visit(XMLElement* element) {
        const std::string tag = element->Name();
        // Set before any work on the element, so that fail() reports the right line.
        _at = element->GetLineNum();
        if (tag == "text" && !setText(element)) return false;
        if (tag == "image" && element->Attribute("data-frame") && !embedFrame(element)) return false;
        // Children are visited after the element's own change, so those that setText() removed are
        // not met here.
        for (XMLElement* child = element->FirstChildElement(); child; child = child->NextSiblingElement()) {
            if (!visit(child)) return false;
        }
        return true;
    }

private:
    // The line names the drawing and the line of the element that asked for what failed.
    bool fail(const std::string& why) {
        *_error = inQuotes(_r.drawingPath) + " line " + std::to_string(_at) + ": " + why;
        return false;
    }

    bool setText(XMLElement* text) {
        std::string style = fontFamilyFor(_r.language);
        // Counted for every keyed text, shown or not, so an index means the same word under each
        // Show. It is also the word's place in a Laid that started empty. Texts without a key get
        // -1.
        const int index = text->Attribute("data-key") ? _keyed++ : -1;
        const std::string perLanguage = "data-size-" + _r.language;
        // The size for this language wins over font-size; 0 means that neither gives a number.
        double size = text->DoubleAttribute(perLanguage.c_str(), text->DoubleAttribute("font-size", 0));
        std::string word = text->GetText() ? text->GetText() : "";
        if (const char* key = text->Attribute("data-key")) {
            // Only keyed texts need a language; a text without a key keeps the words written in
            // the drawing.
            if (_r.language.empty()) return fail("word " + inQuotes(key) + " in an image without a language");
            word = _r.words ? _r.words->text(key, _r.language) : "";
            if (word.empty())
                return fail("no word " + inQuotes(key) + " for " + _r.language + " in " +
                            inQuotes(_r.words ? _r.words->file : ""));
            while (text->FirstChild()) text->DeleteChild(text->FirstChild());
            // The word replaces everything inside the element, nested spans included, so any
            // styling those carried is gone.
            text->SetText(word.c_str());
            if (const char* fit = text->Attribute("data-fit")) {
                const double limit = std::atof(fit);
                const double width = _r.measure ? _r.measure->width(word, _r.language, size) : -1;
                if (size <= 0 || width < 0) return fail("cannot fit " + inQuotes(key));
                // Width is proportional to size, so one step is enough. At size 20, a width of 150
                // against a limit of 100 gives 13.33, cut to 13.3; rounding up could pass the
                // limit again. A word that already fits is never enlarged.
                if (width > limit) size = std::floor(size * limit / width * 10) / 10;
            }
            // Written into the style because a style declaration beats the font-size attribute,
            // which may still hold the unfitted size.
            if (size > 0) style += ";font-size:" + number(size) + "px";
            // The size recorded is the one after fitting, so a reader of Laid can measure the word
            // as drawn.
            if (_laid) _laid->words.push_back({key, word, size});
        }
        // In a style the later declaration wins. The element's own style therefore goes first and
        // yields to the family and size chosen here, the language's touch comes next and can
        // override those, and what the Show adds comes last.
        if (const char* own = text->Attribute("style")) style = std::string(own) + ";" + style;
        // A language's own touch to a word's look (a lighter weight where its glyphs are dense).
        const std::string ownStyle = "data-style-" + _r.language;
        if (const char* own = text->Attribute(ownStyle.c_str())) style += std::string(";") + own;
        style += showing(index);
        text->SetAttribute("style", style.c_str());
        // Applies to texts without a key too, and comes last because trace() needs the final size
        // and the finished style.
        if (isChinese(_r.language)) return trace(text, word, size, style);
        return true;
    }

    // Chinese text becomes the outlines of its glyphs, emboldened here by a share of its size
    // (the face has one weight, and the rasteriser's own emboldening fills dense glyphs in),
    // but for text asked lighter (a font-weight under 400).
    bool trace(XMLElement* text, const std::string& word, double size, const std::string& style) {
        if (!_r.measure || size <= 0) return fail("cannot draw " + inQuotes(word) + " without its size");
        // An outline has no anchor, so the start is worked out here: a word 40 wide, anchored in
        // the middle at 100, begins at 80.
        const double width = _r.measure->width(word, _r.language, size);
        const std::string anchor = text->Attribute("text-anchor") ? text->Attribute("text-anchor") : "start";
        const double x = text->DoubleAttribute("x", 0) - (anchor == "middle" ? width / 2
                                                          : anchor == "end"  ? width
                                                                             : 0);
        // The strength grows with the size, so small and large words look equally heavy.
        const double bold = weightOf(style) < 400 ? 0 : kChineseBold * size;
        std::string d, why;
        if (!_r.measure->outline(word, _r.language, size, bold, x, text->DoubleAttribute("y", 0), &d, &why))
            return fail("cannot draw " + inQuotes(word) + ": " + why);
        while (text->FirstChild()) text->DeleteChild(text->FirstChild());
        for (const char* gone : {"x", "y", "text-anchor", "font-size", "font-family", "font-weight"})
            text->DeleteAttribute(gone);
        // The same element is renamed, so it keeps its place in the drawing order, its style and
        // its other attributes. Position, anchor and font are already worked into the path, hence
        // their removal above.
        text->SetName("path");
        text->SetAttribute("d", d.c_str());
        return true;
    }

    // The weight the last font-weight of a style asks for (400 when none).
    static int weightOf(const std::string& style) {
        // The last one is sought because it is the one that takes effect in a style.
        const size_t at = style.rfind("font-weight:");
        if (at == std::string::npos) return 400;
        // Twelve is the length of the text searched for. With no semicolon after it, the length
        // comes out huge and substr stops at the end of the style.
        const std::string value = style.substr(at + 12, style.find(';', at) - at - 12);
        if (value.find("bold") != std::string::npos) return 700;
        // Words without digits, such as normal, read as 0 and fall back to 400; 300 stays 300 and
        // so gets no emboldening.
        const int number = std::atoi(value.c_str());
        return number > 0 ? number : 400;
    }

    // What the request's Show adds to a text's style.
    std::string showing(int index) const {
        // bare hides every text, keyed or not. underWord and withoutWord touch only the word asked
        // for: the first takes away its fill alone, the second the whole element.
        switch (_r.show) {
            case Show::all:
                return "";
            case Show::bare:
                return ";display:none";
            case Show::underWord:
                return index == _r.word ? ";fill-opacity:0" : "";
            case Show::withoutWord:
                return index == _r.word ? ";display:none" : "";
            case Show::probe:
                break;
        }
        // Texts without a key get no override and stay hidden by the rule prepareDrawing() adds
        // for the probe.
        if (index < 0) return "";
        char colour[16];
        std::snprintf(colour, sizeof colour, "#%06x", unsigned(probeColour(index)));
        // An inline style outranks that rule, so the word shows again. Full opacity and no stroke
        // keep its own pixels in the flat probe colour.
        return std::string(";visibility:visible;opacity:1;fill:") + colour + ";fill-opacity:1;stroke:none";
    }

    bool embedFrame(XMLElement* image) {
        const std::string name = image->Attribute("data-frame");
        // A missing map and an unknown name are treated alike: the frame must have been drawn
        // before the drawing that shows it.
        if (!_r.frames || !_r.frames->count(name))
            return fail("shows " + inQuotes(name) + ", which is not drawn");
        const std::string& path = _r.frames->at(name);
        std::string bytes, why;
        if (!toolcommand::readFile(path, kMostFrameBytes, &bytes, &why))
            return fail("cannot read " + inQuotes(path) + " (" + why + ")");
        // The picture travels inside the SVG, so the rasteriser has no file to find. The type is
        // fixed, so the frames must be PNG files.
        image->SetAttribute("href", ("data:image/png;base64," + base64(bytes)).c_str());
        return true;
    }

    const DrawingRequest& _r;
    std::string* _error;
    Laid* _laid;
    int _keyed = 0;  // keyed texts met so far
    int _at = 0;     // the line of the element met last
};

// Why tinyxml2 reads no document, in this tool's words.
std::string notXml(tinyxml2::XMLError error) {
    switch (error) {
        case tinyxml2::XML_ERROR_PARSING_ELEMENT:
            return "an element it cannot read";
        case tinyxml2::XML_ERROR_PARSING_ATTRIBUTE:
            return "an attribute it cannot read, or one given twice";
        case tinyxml2::XML_ERROR_PARSING_TEXT:
            return "text where an element belongs";
        case tinyxml2::XML_ERROR_PARSING_CDATA:
            return "a CDATA section not closed";
        case tinyxml2::XML_ERROR_PARSING_COMMENT:
            return "a comment not closed";
        case tinyxml2::XML_ERROR_PARSING_DECLARATION:
            return "a declaration it cannot read";
        case tinyxml2::XML_ERROR_PARSING_UNKNOWN:
            return "a \"<!\" it cannot read";
        case tinyxml2::XML_ERROR_EMPTY_DOCUMENT:
            return "no element";
        case tinyxml2::XML_ERROR_MISMATCHED_ELEMENT:
            return "an element not closed, or closed by another's end tag";
        case tinyxml2::XML_ELEMENT_DEPTH_EXCEEDED:
            return "elements nested too deep";
        // Errors without wording of their own end here, so the caller always has something to
        // print.
        default:
            return "a part it cannot read";
    }
}

// Reads and parses a drawing; false with the line that names it (and the line of the fault).
bool parseDrawing(const std::string& path, XMLDocument* doc, std::string* text, std::string* error) {
    std::string why;
    if (!toolcommand::readFile(path, kMostDrawingBytes, text, &why)) {
        *error = "cannot read " + inQuotes(path) + " (" + why + ")";
        return false;
    }
    // tinyxml2 parses a copy of its own, so *text keeps the drawing as read and may be searched or
    // dropped afterwards.
    if (doc->Parse(text->data(), text->size()) != tinyxml2::XML_SUCCESS) {
        // The line can be 0 when the fault has no place in the file; it is then left out of the
        // message.
        const int line = doc->ErrorLineNum();
        *error = inQuotes(path) + (line > 0 ? " line " + std::to_string(line) : "") + ": not XML (" +
                 notXml(doc->ErrorID()) + ")";
        return false;
    }
    XMLElement* root = doc->RootElement();
    // A document can parse and still have no element, for instance one holding only a comment, so
    // the root is tested before its name.
    if (!root || std::string(root->Name()) != "svg") {
        *error = inQuotes(path) + (root ? " line " + std::to_string(root->GetLineNum()) : "") +
                 ": not an SVG drawing (its first element is no <svg>)";
        return false;
    }
    return true;
}

}  // namespace

bool prepareDrawing(const DrawingRequest& request, std::string* svg, std::string* error, Laid* laid) {
    std::string text;
    XMLDocument doc;
    if (!parseDrawing(request.drawingPath, &doc, &text, error)) return false;
    XMLElement* root = doc.RootElement();
    // Size and viewBox replace the drawing's own, so one drawing unit is one pixel of the
    // requested image.
    root->SetAttribute("width", request.width);
    root->SetAttribute("height", request.height);
    root->SetAttribute(
        "viewBox", ("0 0 " + std::to_string(request.width) + " " + std::to_string(request.height)).c_str());
    std::string classes = root->Attribute("class") ? root->Attribute("class") : "";
    // The request's classes join those already there: "a" with b and c becomes "a b c". An empty
    // start gets no leading space.
    for (const std::string& c : request.classes) classes += (classes.empty() ? "" : " ") + c;
    root->SetAttribute("class", classes.c_str());
    if (laid) laid->ground = root->Attribute("data-ground") ? root->Attribute("data-ground") : "";
    // The probe hides every mark but the keyed words (which their own style shows again);
    // what display:none hides stays hidden.
    if (request.show == Show::probe)
        root->InsertNewChildElement("style")->SetText("* { visibility: hidden }");
    Pass pass(request, error, laid);
    // On failure *svg is left untouched, while *laid may already hold the ground and the words met
    // before the fault.
    if (!pass.visit(root)) return false;
    tinyxml2::XMLPrinter printer;
    doc.Print(&printer);
    *svg = printer.CStr();
    return true;
}

bool checkDrawing(const std::string& drawingPath, std::string* text, std::string* error) {
    // The parsed document is thrown away; the caller gets the verdict and the raw text, which
    // namesVariant() can search.
    XMLDocument doc;
    return parseDrawing(drawingPath, &doc, text, error);
}

bool namesVariant(const std::string& drawingText, const std::string& variant) {
    const std::string name = "v-" + variant;
    auto partOfName = [](char c) {
        // isalnum is undefined for negative values, which bytes of UTF-8 text would be where char
        // is signed.
        return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_';
    };
    // Searches the raw text and goes on after a match inside a longer name, since a later one may
    // stand alone: "v-a-b v-a" names variant a by its second match.
    for (size_t at = drawingText.find(name); at != std::string::npos; at = drawingText.find(name, at + 1)) {
        const size_t end = at + name.size();
        // A class of its own: ".v-tile" names no variant "ti".
        if ((at == 0 || !partOfName(drawingText[at - 1])) &&
            (end == drawingText.size() || !partOfName(drawingText[end])))
            return true;
    }
    return false;
}

bool drawingUsesFrames(const std::string& drawingPath) {
    // A drawing that cannot be read counts as using no frames and the reason is dropped, so the
    // error has to come from prepareDrawing() or checkDrawing().
    std::string text, why;
    return toolcommand::readFile(drawingPath, kMostDrawingBytes, &text, &why) &&
           text.find("data-frame=") != std::string::npos;
}

bool drawingHasWords(const std::string& drawingPath) {
    // A plain text search, like the one for frames: it needs no parsing, and also matches the
    // attribute inside a comment.
    std::string text, why;
    return toolcommand::readFile(drawingPath, kMostDrawingBytes, &text, &why) &&
           text.find("data-key=") != std::string::npos;
}

}  // namespace artgen
