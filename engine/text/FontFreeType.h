#pragma once
// FontFreeType: a TrueType/OpenType face opened through FreeType at one size. It renders
// single glyphs for its atlas, optionally with a stroked outline in a second channel or as
// a distance map, and answers kerning and metrics. A character its face lacks is drawn from
// a fallback face that has it (setFallbackFonts), so a name a player chose shows whole in
// any language's face; a character no face has draws the font's own missing-glyph box.
//
// Face files: a face file is read once, whole (the pack's copy first, else the file on disk,
// opened as every read is: without waiting, a regular file only, a named pipe or a device at
// its name refused like a missing file; no longer than kMostLooseFileBytes), and its bytes are
// kept in memory with the faces made from them, shared by every face of that file (a font's
// own, the shared face), freed when the last of them goes or at shutdownFreeType. FreeType
// draws from memory: text drawn again, in any language, reads nothing, and a file changed or
// cut short once read changes nothing.
//
// Shared faces (SharedFaceSize): a fallback file is opened the first time a character needs
// it, never before, once a process, into one face that every user (each font, the platform's
// system font) draws from at a size of its own (an FT_Size) until shutdownFreeType. A screen
// closed and opened again reads nothing more. A file that cannot be opened is logged once
// (with why) and not tried again until its name finds another file.
//
// Threads: the library, the fonts and the shared faces are process-wide and unguarded: they
// are used on the engine thread only (labels and their atlases, the system font), which debug
// builds assert: the thread that starts the library is theirs until it shuts down.

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_STROKER_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/math/Geometry.h"
#include "text/Font.h"

namespace ge2d {

enum class GlyphCollection : int32_t { DYNAMIC = 0, PRINTABLE_ASCII = 1, LATIN1 = 2, CUSTOM = 3 };

// A TrueType label's settings; also the atlas cache's key.
struct TTFConfig {
    std::string fontFilePath;
    float fontSize = 12.0f;  // points
    GlyphCollection glyphs = GlyphCollection::DYNAMIC;
    std::string customGlyphs;  // UTF-8, used with CUSTOM
    bool distanceFieldEnabled = false;
    int outlineSize = 0;  // points

    TTFConfig() = default;
    TTFConfig(const std::string& path, float size = 12.0f,
              GlyphCollection collection = GlyphCollection::DYNAMIC, const std::string& custom = {},
              bool distanceField = false, int outline = 0)
        : fontFilePath(path),
          fontSize(size),
          glyphs(collection),
          customGlyphs(custom),
          distanceFieldEnabled(distanceField),
          outlineSize(outline) {}
};

// A size of its own on the process's shared face of a font file (the name as FileUtils finds
// it; a collection's first face). The face is opened at the first use, the size made on it
// then; the size goes with this object, or with the library at shutdownFreeType, after which
// the next use opens the face again.
class SharedFaceSize {
public:
    explicit SharedFaceSize(std::string path);
    ~SharedFaceSize();
    SharedFaceSize(const SharedFaceSize&) = delete;
    SharedFaceSize& operator=(const SharedFaceSize&) = delete;

    // The shared face drawing at this object's size, set to `size26_6` (26.6 units at 72 dpi;
    // set only when it differs from the size set last). Null, logged once, when the file cannot
    // be opened as a face with a Unicode map or the size cannot be made or set.
    FT_Face use(FT_F26Dot6 size26_6);
    // Frees the size (the face stays, shared); the next use makes it again.
    void drop();
    const std::string& getPath() const { return _path; }

private:
    bool makeSize();

    std::string _path;
    FT_Face _face = nullptr;  // shared, not this object's to close
    FT_Size _size = nullptr;
    FT_F26Dot6 _sizeSet = 0;
    FT_F26Dot6 _sizeRefused = 0;  // the size the face would not take, not asked again
};

class FontFreeType : public Font {
public:
    static constexpr int kDistanceMapSpread = 3;

    // Carries its creation reference (not autoreleased); null when the face cannot be used.
    static FontFreeType* create(const std::string& fontPath, float fontSize, GlyphCollection glyphs,
                                const std::string& customGlyphs, bool distanceFieldEnabled, int outline);
    // Closes the library; live fonts lose their faces and render nothing from then on.
    static void shutdownFreeType();
    static bool isFreeTypeInitialized();
    // The bytes of the face files held in memory now, each file counted once whatever faces
    // share it; 0 once the library is shut down.
    static size_t faceFileBytesHeld();
    // The text each collection pre-renders (empty for DYNAMIC).
    static std::string glyphCollectionText(GlyphCollection glyphs, const std::string& custom);
    // Faces (font files, as FileUtils finds them; a collection's first face) tried in order
    // for a character a font's own face lacks. Fonts made from now on use them; none by
    // default. Each is a shared face (SharedFaceSize): a face that cannot be read is logged
    // once and skipped.
    static void setFallbackFonts(std::vector<std::string> fontPaths);
    static const std::vector<std::string>& getFallbackFonts();

    ~FontFreeType() override;

    FontAtlas* createFontAtlas() override;
    std::vector<int> getHorizontalKerningForTextUTF16(const std::u16string& text) const override;
    int getHorizontalKerningForChars(uint32_t first, uint32_t second) const;
    int getFontMaxHeight() const override { return _lineHeight; }
    int getFontAscender() const;

    // The glyph's image: 8-bit, or two bytes a pixel (outline, fill) with an outline. Fills
    // the size of the image, the glyph box (bearing X, minus bearing Y, size) and the
    // advance. The image belongs to the font until the next call; null for no image. A
    // character no face has draws the own face's missing glyph (glyph 0) with its advance,
    // unless it is one that only marks or joins others (a control, a joiner, a variation
    // selector, the second half of a UTF-16 pair): that one takes no space.
    const unsigned char* getGlyphBitmap(uint32_t code, long& outWidth, long& outHeight, Rect& outRect,
                                        int& xAdvance);
    // Copies an image from getGlyphBitmap into a page of kPageSize columns at (x, y); a
    // distance-field font writes the glyph's distance map, (width + 6) x (height + 6).
    void renderCharAt(unsigned char* dest, int posX, int posY, const unsigned char* bitmap, long width,
                      long height) const;

    FT_Encoding getEncoding() const { return _encoding; }
    bool isDistanceFieldEnabled() const { return _distanceFieldEnabled; }
    float getOutlineSize() const { return _outlineSize; }
    const std::string& getFontName() const { return _fontName; }
    FT_Face getFace() const { return _fontRef; }
    FT_Stroker getStroker() const { return _stroker; }
    // The stroker's radius in 26.6 units; 0 without an outline.
    int getStrokerRadius() const { return _strokerRadius; }
    GlyphCollection getUsedGlyphs() const { return _usedGlyphs; }
    // The face that draws the character: the font's own, else the first fallback face of
    // the font's family that has it, else the first other fallback face that has it (the
    // fallbacks are read at the first character the font lacks), else the font's own (its
    // missing glyph). A fallback face comes at this font's size. Half of a UTF-16 pair and
    // a control character are in no face: they never open a fallback.
    FT_Face faceForChar(uint32_t code);
    // The file of the face that draws the character, as faceForChar chooses it: the font's
    // own file as it was made, or the fallback's as registered.
    const std::string& fileForChar(uint32_t code);

private:
    FontFreeType(bool distanceFieldEnabled, int outline);
    bool createFontObject(const std::string& fontName, float fontSize);
    // Opens the face of the file at the font's size, holding the file's bytes (_faceFile);
    // null (logged) when it cannot.
    FT_Face openFace(const std::string& fontName);
    // The fallback that draws the character, its face at this font's size; null when the
    // font's own face does (it has the character, or no face has it).
    SharedFaceSize* fallbackForChar(uint32_t code, FT_Face& face);
    // Frees the face, its file's bytes when no other face holds them, the sizes on fallback
    // faces and the stroker (a shutdown of the library does this for every live font: the font
    // then answers as a font without a face).
    void dropFreeTypeObjects();
    // The stroked outline of the face's glyph as an 8-bit image and its box in 26.6 units.
    bool getGlyphBitmapWithOutline(FT_Face face, FT_UInt glyphIndex, FT_BBox& bbox,
                                   std::vector<unsigned char>& out);

    FT_Face _fontRef = nullptr;
    std::vector<std::unique_ptr<SharedFaceSize>> _fallbacks;
    float _fontSize = 0.0f;  // points
    FT_F26Dot6 _size26_6 = 0;
    FT_Stroker _stroker = nullptr;
    int _strokerRadius = 0;
    FT_Encoding _encoding = FT_ENCODING_UNICODE;
    std::string _fontName;
    bool _distanceFieldEnabled = false;
    float _outlineSize = 0.0f;
    int _lineHeight = 0;
    FontAtlas* _fontAtlas = nullptr;
    GlyphCollection _usedGlyphs = GlyphCollection::LATIN1;
    std::string _customGlyphs;
    std::string _faceFile;                   // the full path the own face's bytes are held under; empty: none
    std::vector<unsigned char> _glyphImage;  // the last outlined glyph
};

// The signed distance map of an 8-bit glyph image: (width + 6) x (height + 6) bytes, the
// glyph three pixels in from every side, 128 on the edge. Empty for an empty image.
std::vector<unsigned char> makeDistanceMap(const unsigned char* image, long width, long height);

}  // namespace ge2d
