/*
 * Turns a UTF-8 string into a premultiplied RGBA bitmap: it decodes, breaks lines, sizes and
 * allocates the bitmap, then paints. Layout and painting share one glyph cache, so the advances
 * that broke the lines are the ones that move the pen. The cached fill and the uncached stroke ask
 * the same object which face has a character, so both draw the same glyph. Widths stay in 26.6
 * fixed point, 64 units to a pixel, until whole pixels are needed. The outputs are written only
 * after the last check has passed.
 */
#include "platform/FreeTypeTextRenderer.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H
#include FT_STROKER_H

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/base/Log.h"
#include "core/util/Utf8.h"
#include "core/services/FontDefinition.h"

namespace ge2d {

namespace {

// The text's faces, the fallback asked for at the first character the primary lacks.
class Faces {
public:
    explicit Faces(const TextFaces& faces) : _faces(faces) {}
    FT_Face primary() const { return _faces.primary; }
    // The face that has the character (the primary when neither has it) and its glyph. A
    // control character is no character any face draws: it never opens the fallback.
    FT_Face faceFor(char32_t c, FT_UInt& glyph) {
        glyph = FT_Get_Char_Index(_faces.primary, c);
        // Glyph index 0 is FreeType's mark for a character the face does not have.
        if (glyph != 0 || c < 0x20) return _faces.primary;
        if (!_fallbackAsked) {
            // Set before the call, so a fallback that gives null is not asked again at every
            // missing character.
            _fallbackAsked = true;
            if (_faces.fallback) _fallback = _faces.fallback();
        }
        if (_fallback) {
            const FT_UInt other = FT_Get_Char_Index(_fallback, c);
            if (other != 0) {
                glyph = other;
                return _fallback;
            }
        }
        // The glyph index is still 0 here, so the primary's own missing-glyph shape is drawn.
        return _faces.primary;
    }

private:
    // A reference, so the caller's TextFaces must outlive this object.
    const TextFaces& _faces;
    FT_Face _fallback = nullptr;
    bool _fallbackAsked = false;
};

// Each character of the text rendered once: its coverage, placement and advance.
struct RenderedGlyph {
    std::vector<unsigned char> pixels;
    // Its buffer points into `pixels` above; a copy of the struct would still point at the first
    // one's bytes.
    FT_Bitmap bitmap{};
    int left = 0, top = 0;
    long advance = 0;  // 26.6
};

// Cache of glyphs by character, living for one text at one size. std::map does not move its nodes,
// so a reference from get() stays valid while later characters are added.
class GlyphSet {
public:
    explicit GlyphSet(Faces& faces) : _faces(faces) {}
    const RenderedGlyph& get(char32_t c) {
        auto it = _glyphs.find(c);
        if (it != _glyphs.end()) return it->second;
        // The entry is made before the glyph is loaded: one that fails stays cached as blank with
        // no advance and is not tried again.
        RenderedGlyph& g = _glyphs[c];
        FT_UInt index;
        FT_Face face = _faces.faceFor(c, index);
        // The rendered glyph lies in the face's single slot, which the next load overwrites; hence
        // the copy of its pixels below.
        if (FT_Load_Glyph(face, index, FT_LOAD_RENDER) != 0) return g;
        const FT_GlyphSlot slot = face->glyph;
        g.advance = slot->advance.x;
        g.left = slot->bitmap_left;
        g.top = slot->bitmap_top;
        const FT_Bitmap& b = slot->bitmap;
        // A space ends here with its advance stored and a null buffer, which the fill pass takes
        // as nothing to draw.
        if (b.pixel_mode != FT_PIXEL_MODE_GRAY || b.rows == 0 || b.width == 0) return g;
        g.pixels.resize(static_cast<size_t>(b.rows) * b.width);
        for (unsigned row = 0; row < b.rows; ++row) {
            // A negative pitch is read as rows stored bottom first: with 3 rows and a pitch of -8,
            // row 0 comes from offset 16. The copy is always top first and tightly packed.
            const unsigned char* src = b.pitch >= 0
                                           ? b.buffer + row * b.pitch
                                           : b.buffer + (b.rows - 1 - row) * static_cast<unsigned>(-b.pitch);
            std::memcpy(&g.pixels[static_cast<size_t>(row) * b.width], src, b.width);
        }
        g.bitmap.rows = b.rows;
        g.bitmap.width = b.width;
        g.bitmap.pitch = static_cast<int>(b.width);
        g.bitmap.buffer = g.pixels.data();
        return g;
    }

private:
    Faces& _faces;
    std::map<char32_t, RenderedGlyph> _glyphs;
};

// The check takes one UTF-16 unit, so characters above 0xFFFF count as not CJK and hold together
// like the letters of a word.
bool isCJK(char32_t c) {
    return c <= 0xFFFF && isCJKUnicode(static_cast<char16_t>(c));
}
bool isSpace(char32_t c) {
    return c == U' ' || c == U'\t' || c == 0x3000;
}

// The width is the sum of the advances, spaces at the line's end included, and alignment uses it
// as it is.
struct Line {
    std::vector<char32_t> chars;
    long width = 0;  // 26.6
};

// Greedy line breaker. It measures through the glyph cache, so laying out a text also renders its
// glyphs for the fill pass.
class Layout {
public:
    Layout(GlyphSet& glyphs, long maxWidth) : _glyphs(glyphs), _maxWidth(maxWidth) {}

    long advance(char32_t c) const { return _glyphs.get(c).advance; }

    // Lines broken at newlines, then at spaces and between CJK characters to fit the
    // width; a word wider than the width stays whole on its own line.
    std::vector<Line> lines(const std::u32string& text) const {
        // Starting with one line means that empty text still has the height of a line, and a
        // newline at the end adds an empty one.
        std::vector<Line> out(1);
        size_t i = 0;
        while (i < text.size()) {
            const char32_t c = text[i];
            if (c == U'\n') {
                out.emplace_back();
                ++i;
                continue;
            }
            // Dropped, so that "\r\n" makes one break and no glyph is drawn for it.
            if (c == U'\r') {
                ++i;
                continue;
            }
            size_t end = i + 1;
            // The next piece is a single space, a single CJK character, or a run of other
            // characters up to the next space, CJK character or line end.
            if (!isSpace(c) && !isCJK(c))
                while (end < text.size() && text[end] != U'\n' && text[end] != U'\r' && !isSpace(text[end]) &&
                       !isCJK(text[end]))
                    ++end;
            long wordWidth = 0;
            for (size_t k = i; k < end; ++k) wordWidth += advance(text[k]);
            Line* line = &out.back();
            // With a limit of 6400 (100 pixels), a line at 5000 and a word of 1600 make 6600, so
            // the word moves down. The test for a width above 0 keeps an overlong word from
            // leaving an empty line before it.
            if (line->width > 0 && line->width + wordWidth > _maxWidth) {
                // Only this one space goes; a second space after it starts the new line and counts
                // in its width.
                if (isSpace(c)) {  // the space at the break is dropped
                    ++i;
                    out.emplace_back();
                    continue;
                }
                out.emplace_back();
                line = &out.back();
            }
            for (size_t k = i; k < end; ++k) line->chars.push_back(text[k]);
            line->width += wordWidth;
            i = end;
        }
        return out;
    }

private:
    GlyphSet& _glyphs;
    long _maxWidth;
};

// Straight colour, not premultiplied: composite multiplies it by the alpha.
struct Paint {
    uint8_t r, g, b, a;
};

// Source-over of a coverage bitmap in one colour onto premultiplied RGBA.
void composite(const FT_Bitmap& bitmap, int left, int top, const Paint& paint, unsigned char* rgba,
               size_t width, size_t height) {
    for (unsigned row = 0; row < bitmap.rows; ++row) {
        const long y = top + static_cast<long>(row);
        // Parts of a glyph outside the bitmap are clipped here and in the column test below, so a
        // word wider than the bitmap cannot write past it.
        if (y < 0 || static_cast<size_t>(y) >= height) continue;
        for (unsigned col = 0; col < bitmap.width; ++col) {
            const long x = left + static_cast<long>(col);
            if (x < 0 || static_cast<size_t>(x) >= width) continue;
            const unsigned coverage = bitmap.buffer[static_cast<long>(row) * bitmap.pitch + col];
            if (coverage == 0) continue;
            // An alpha of 128 at coverage 128 gives 64; a red of 200 then adds 50 to the pixel,
            // which keeps 191/255 of what it had. Each sum stays within 255, because the new part
            // is at most `alpha` and the kept part at most `keep`.
            const unsigned alpha = paint.a * coverage / 255;
            unsigned char* p = rgba + (static_cast<size_t>(y) * width + static_cast<size_t>(x)) * 4;
            const unsigned keep = 255 - alpha;
            p[0] = static_cast<unsigned char>(paint.r * alpha / 255 + p[0] * keep / 255);
            p[1] = static_cast<unsigned char>(paint.g * alpha / 255 + p[1] * keep / 255);
            p[2] = static_cast<unsigned char>(paint.b * alpha / 255 + p[2] * keep / 255);
            p[3] = static_cast<unsigned char>(alpha + p[3] * keep / 255);
        }
    }
}

// Draws one glyph, stroked or filled, with its origin at pen (x, baseline) in pixels.
void drawGlyph(FT_Face face, FT_UInt glyphIndex, FT_Stroker stroker, long penX, long baseline,
               const Paint& paint, unsigned char* rgba, size_t width, size_t height) {
    // Loaded again without rendering, because the stroker needs the outline and the cache holds
    // only pixels.
    if (FT_Load_Glyph(face, glyphIndex, FT_LOAD_DEFAULT) != 0) return;
    FT_Glyph glyph = nullptr;
    if (FT_Get_Glyph(face->glyph, &glyph) != 0) return;
    // Replaces the glyph by its stroked form and frees the old one. A glyph that is not an outline
    // is drawn without a stroke.
    if (stroker && glyph->format == FT_GLYPH_FORMAT_OUTLINE) FT_Glyph_Stroke(&glyph, stroker, 1);
    // On success the glyph is replaced by its bitmap, on failure it stays as it was; either way
    // the one left is freed below.
    if (FT_Glyph_To_Bitmap(&glyph, FT_RENDER_MODE_NORMAL, nullptr, 1) == 0) {
        auto* bitmapGlyph = reinterpret_cast<FT_BitmapGlyph>(glyph);
        // FreeType measures `top` upwards from the baseline while rows count down: a baseline of
        // 20 and a top of 15 start at row 5.
        composite(bitmapGlyph->bitmap, static_cast<int>(penX + bitmapGlyph->left),
                  static_cast<int>(baseline - bitmapGlyph->top), paint, rgba, width, height);
    }
    FT_Done_Glyph(glyph);
}

}  // namespace

ByteBuffer renderTextBitmap(const char* text, const FontDefinition& def, unsigned char align,
                            const TextFaces& textFaces, int maxSide, int& outWidth, int& outHeight,
                            bool& hasPremultipliedAlpha) {
    if (!text) return ByteBuffer();
    if (def._fontSize <= 0) {
        logMessage("DEVICE: text size %d refused", def._fontSize);
        return ByteBuffer();
    }
    // UTF-8 never decodes to more characters than it has bytes, so this is room enough; it is cut
    // to the decoded length below.
    std::u32string chars(std::strlen(text) + 1, U'\0');
    const auto* source = reinterpret_cast<const uint8_t*>(text);
    char32_t* target = chars.data();
    if (convertUtf8ToUtf32(&source, source + std::strlen(text), &target, chars.data() + chars.size(),
                           ConversionMode::REPLACING) != ConversionResult::OK) {
        logMessage("DEVICE: text is not valid UTF-8");
        return ByteBuffer();
    }
    chars.resize(static_cast<size_t>(target - chars.data()));

    if (!textFaces.primary) {
        logMessage("DEVICE: no face to draw the text with");
        return ByteBuffer();
    }
    Faces faces(textFaces);
    GlyphSet glyphs(faces);

    // Constraint and measure, in whole pixels.
    const double wantW = def._dimensions.width > 0 ? def._dimensions.width : 0.0;
    const double wantH = def._dimensions.height > 0 ? def._dimensions.height : 0.0;
    // A wanted width of 200 becomes 12800; one below a pixel means no wrapping, only the breaks in
    // the text itself.
    const long constraint = wantW >= 1 && wantW < INT_MAX ? static_cast<long>(wantW) * 64 : LONG_MAX / 2;
    const Layout layout(glyphs, constraint);
    const std::vector<Line> lines = layout.lines(chars);
    const FT_Size_Metrics& metrics = faces.primary()->size->metrics;
    // Rounded up to whole pixels: 1000 units are 15.6 pixels and give 16.
    const long lineHeight = (metrics.height + 63) >> 6;
    const long ascender = (metrics.ascender + 63) >> 6;
    long textWidth26 = 0;
    for (const Line& line : lines) textWidth26 = std::max(textWidth26, line.width);
    const size_t textWidth = static_cast<size_t>((textWidth26 + 63) >> 6);
    const size_t textHeight = static_cast<size_t>(lineHeight) * lines.size();

    // 0x12, for example, is top and right.
    const int vertical = align >> 4, horizontal = align & 0x0F;
    long start = 0;
    // With 30 pixels to spare, centred text starts 15 down and bottom text 30 down. Text taller
    // than the wanted height starts at 0 and makes the bitmap taller instead.
    if (wantH > static_cast<double>(textHeight) && vertical != 1) {
        const double room = wantH - static_cast<double>(textHeight);
        start = static_cast<long>(vertical == 3 ? room / 2 : room);
    }
    const bool stroked = def._stroke._strokeEnabled && def._stroke._strokeSize > 0;
    // Room for the stroke on each side: a size of 1.5 gives 2, so both bitmap sides grow by 4.
    const size_t pad = stroked ? static_cast<size_t>(std::ceil(def._stroke._strokeSize)) : 0;
    // Sizes in size_t, each side capped: a huge wanted size must not wrap the byte count.
    const double widthD =
        (wantW > static_cast<double>(textWidth) ? wantW : static_cast<double>(textWidth)) + 2.0 * pad;
    const double heightD =
        (wantH > static_cast<double>(textHeight) ? wantH : static_cast<double>(textHeight)) + 2.0 * pad;
    // Compared as doubles, since converting an out-of-range double to size_t is undefined.
    // Unstroked empty text with no wanted width is refused here too.
    if (widthD < 1 || heightD < 1 || widthD > maxSide || heightD > maxSide) {
        logMessage("DEVICE: text bitmap of %.0f x %.0f refused (largest side %d)", widthD, heightD, maxSide);
        return ByteBuffer();
    }
    const auto width = static_cast<size_t>(widthD), height = static_cast<size_t>(heightD);
    // The zeroes are the transparent start that composite blends over.
    auto* rgba = static_cast<unsigned char*>(std::calloc(width * height, 4));
    if (!rgba) {
        logMessage("DEVICE: no memory for a text bitmap of %zu x %zu", width, height);
        return ByteBuffer();
    }

    FT_Stroker stroker = nullptr;
    // The stroker takes a radius in 26.6, so 32 units per pixel make half the size: a stroke of 2
    // gets 64, one pixel to either side of the outline. If no stroker can be made, only the fill
    // is drawn.
    if (stroked && FT_Stroker_New(faces.primary()->glyph->library, &stroker) == 0)
        FT_Stroker_Set(stroker, static_cast<FT_Fixed>(def._stroke._strokeSize * 32), FT_STROKER_LINECAP_ROUND,
                       FT_STROKER_LINEJOIN_ROUND, 0);
    const Paint fill{def._fontFillColor.r, def._fontFillColor.g, def._fontFillColor.b, def._fontAlpha};
    const Paint stroke{def._stroke._strokeColor.r, def._stroke._strokeColor.g, def._stroke._strokeColor.b,
                       def._stroke._strokeAlpha};
    // The stroke first, then the fill over it.
    for (int pass = stroker ? 0 : 1; pass < 2; ++pass) {
        for (size_t li = 0; li < lines.size(); ++li) {
            const Line& line = lines[li];
            const long lineWidth = (line.width + 63) >> 6;
            long x = 0;
            // Each line is placed by its own width: in a bitmap of 200, a line of 120 starts at 80
            // when right-aligned and at 40 when centred.
            if (horizontal == 2) x = static_cast<long>(width) - lineWidth;
            if (horizontal == 3) x = (static_cast<long>(width) - lineWidth) / 2;
            // The pen keeps its fractions and is cut to whole pixels only for drawing: two
            // advances of 10.5 pixels put the third glyph at 21, not 20.
            long pen26 = static_cast<long>(x) * 64;
            const long baseline =
                static_cast<long>(pad) + start + static_cast<long>(li) * lineHeight + ascender;
            for (char32_t c : line.chars) {
                const RenderedGlyph& g = glyphs.get(c);
                if (pass == 0) {
                    FT_UInt index;
                    FT_Face f = faces.faceFor(c, index);
                    drawGlyph(f, index, stroker, pen26 >> 6, baseline, stroke, rgba, width, height);
                } else if (g.bitmap.buffer) {
                    composite(g.bitmap, static_cast<int>((pen26 >> 6) + g.left),
                              static_cast<int>(baseline - g.top), fill, rgba, width, height);
                }
                // Both passes move by the cached advance, which keeps stroke and fill in line.
                pen26 += g.advance;
            }
        }
    }
    if (stroker) FT_Stroker_Done(stroker);

    ByteBuffer result;
    result.fastSet(rgba, static_cast<int64_t>(width * height * 4));
    outWidth = static_cast<int>(width);
    outHeight = static_cast<int>(height);
    hasPremultipliedAlpha = true;
    return result;
}

}  // namespace ge2d
