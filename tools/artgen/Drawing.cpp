// Index: text measuring (FreeType); the SVG pass (root, text, embedded images).

#include "Drawing.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <tinyxml2.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "Words.h"

namespace artgen {

// --- text measuring --------------------------------------------------------------------------

struct TextMeasure::Faces {
    FT_Library library = nullptr;
    FT_Face latin = nullptr;
    FT_Face chinese = nullptr;
};

TextMeasure::TextMeasure() : _faces(new Faces) {}

TextMeasure::~TextMeasure() {
    if (_faces->latin) FT_Done_Face(_faces->latin);
    if (_faces->chinese) FT_Done_Face(_faces->chinese);
    if (_faces->library) FT_Done_FreeType(_faces->library);
}

bool TextMeasure::open(const std::string& latinFace, const std::string& chineseFace, std::string* error) {
    if (FT_Init_FreeType(&_faces->library) != 0) {
        *error = "cannot start FreeType";
        return false;
    }
    if (FT_New_Face(_faces->library, latinFace.c_str(), 0, &_faces->latin) != 0) {
        *error = "cannot open the face \"" + latinFace + "\"";
        return false;
    }
    if (FT_New_Face(_faces->library, chineseFace.c_str(), 0, &_faces->chinese) != 0) {
        *error = "cannot open the face \"" + chineseFace + "\"";
        return false;
    }
    return true;
}

namespace {

// Next code point of a UTF-8 text; malformed bytes read as themselves.
uint32_t nextCodePoint(const std::string& s, size_t* i) {
    const unsigned char c = static_cast<unsigned char>(s[(*i)++]);
    int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    uint32_t cp = extra == 3 ? c & 0x07 : extra == 2 ? c & 0x0F : extra == 1 ? c & 0x1F : c;
    while (extra-- > 0 && *i < s.size()) cp = (cp << 6) | (static_cast<unsigned char>(s[(*i)++]) & 0x3F);
    return cp;
}

}  // namespace

double TextMeasure::width(const std::string& utf8, const std::string& language, double size) const {
    FT_Face face = language.empty() || language == "en" ? _faces->latin : _faces->chinese;
    if (!face) return -1;
    // Measured at 64 units a point, unhinted, as the rasteriser lays text out.
    if (FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(std::lround(size * 64)), 72, 72) != 0) return -1;
    long total = 0;
    FT_UInt previous = 0;
    for (size_t i = 0; i < utf8.size();) {
        const FT_UInt glyph = FT_Get_Char_Index(face, nextCodePoint(utf8, &i));
        if (previous && glyph && FT_HAS_KERNING(face)) {
            FT_Vector kern;
            if (FT_Get_Kerning(face, previous, glyph, FT_KERNING_UNFITTED, &kern) == 0) total += kern.x;
        }
        if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) == 0) {
            total += face->glyph->advance.x;
        }
        previous = glyph;
    }
    return total / 64.0;
}

std::string fontFamilyFor(const std::string& language) {
    if (language == "zh" || language == "zht") return "font-family:'WenQuanYi Micro Hei';font-weight:normal";
    return "font-family:'DejaVu Sans';font-weight:bold";
}

// --- the SVG pass ----------------------------------------------------------------------------

namespace {

using tinyxml2::XMLDocument;
using tinyxml2::XMLElement;

std::string base64(const std::string& bytes) {
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (size_t i = 0; i < bytes.size(); i += 3) {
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

bool readWhole(const std::string& path, std::string* out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream text;
    text << in.rdbuf();
    *out = text.str();
    return true;
}

std::string number(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f", v);
    return buf;
}

class Pass {
public:
    Pass(const DrawingRequest& request, std::string* error) : _r(request), _error(error) {}

    bool visit(XMLElement* element) {
        const std::string tag = element->Name();
        if (tag == "text" && !setText(element)) return false;
        if (tag == "image" && element->Attribute("data-frame") && !embedFrame(element)) return false;
        for (XMLElement* child = element->FirstChildElement(); child; child = child->NextSiblingElement()) {
            if (!visit(child)) return false;
        }
        return true;
    }

private:
    bool fail(const std::string& why) {
        *_error = _r.drawingPath + ": " + why;
        return false;
    }

    bool setText(XMLElement* text) {
        std::string style = fontFamilyFor(_r.language);
        if (const char* key = text->Attribute("data-key")) {
            if (_r.language.empty())
                return fail(std::string("word \"") + key + "\" in an image without a language");
            const std::string word = _r.words ? _r.words->text(key, _r.language) : "";
            if (word.empty()) return fail(std::string("no word \"") + key + "\" for " + _r.language);
            while (text->FirstChild()) text->DeleteChild(text->FirstChild());
            text->SetText(word.c_str());
            double size = text->DoubleAttribute("font-size", 0);
            const std::string perLanguage = "data-size-" + _r.language;
            size = text->DoubleAttribute(perLanguage.c_str(), size);
            if (const char* fit = text->Attribute("data-fit")) {
                const double limit = std::atof(fit);
                const double width = _r.measure ? _r.measure->width(word, _r.language, size) : -1;
                if (size <= 0 || width < 0) return fail(std::string("cannot fit \"") + key + "\"");
                if (width > limit) size = std::floor(size * limit / width * 10) / 10;
            }
            if (size > 0) style += ";font-size:" + number(size) + "px";
        }
        if (const char* own = text->Attribute("style")) style = std::string(own) + ";" + style;
        // A language's own touch to a word's look (a lighter weight where its glyphs are dense).
        const std::string ownStyle = "data-style-" + _r.language;
        if (const char* own = text->Attribute(ownStyle.c_str())) style += std::string(";") + own;
        if (_r.hideWords) style += ";display:none";
        text->SetAttribute("style", style.c_str());
        return true;
    }

    bool embedFrame(XMLElement* image) {
        const std::string name = image->Attribute("data-frame");
        if (!_r.frames || !_r.frames->count(name)) return fail("shows \"" + name + "\", which is not drawn");
        const std::string& path = _r.frames->at(name);
        std::string bytes;
        if (!readWhole(path, &bytes)) return fail("cannot read \"" + path + "\"");
        image->SetAttribute("href", ("data:image/png;base64," + base64(bytes)).c_str());
        return true;
    }

    const DrawingRequest& _r;
    std::string* _error;
};

}  // namespace

bool prepareDrawing(const DrawingRequest& request, std::string* svg, std::string* error) {
    XMLDocument doc;
    if (doc.LoadFile(request.drawingPath.c_str()) != tinyxml2::XML_SUCCESS) {
        *error = request.drawingPath + ": cannot read (" + (doc.ErrorStr() ? doc.ErrorStr() : "?") + ")";
        return false;
    }
    XMLElement* root = doc.RootElement();
    if (!root || std::string(root->Name()) != "svg") {
        *error = request.drawingPath + ": not an SVG drawing";
        return false;
    }
    root->SetAttribute("width", request.width);
    root->SetAttribute("height", request.height);
    root->SetAttribute(
        "viewBox", ("0 0 " + std::to_string(request.width) + " " + std::to_string(request.height)).c_str());
    std::string classes = root->Attribute("class") ? root->Attribute("class") : "";
    for (const std::string& c : request.classes) classes += (classes.empty() ? "" : " ") + c;
    root->SetAttribute("class", classes.c_str());
    Pass pass(request, error);
    if (!pass.visit(root)) return false;
    tinyxml2::XMLPrinter printer;
    doc.Print(&printer);
    *svg = printer.CStr();
    return true;
}

bool drawingUsesFrames(const std::string& drawingPath) {
    std::string text;
    return readWhole(drawingPath, &text) && text.find("data-frame=") != std::string::npos;
}

bool drawingHasWords(const std::string& drawingPath) {
    std::string text;
    return readWhole(drawingPath, &text) && text.find("data-key=") != std::string::npos;
}

}  // namespace artgen
