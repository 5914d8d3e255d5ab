#include "text/FontFreeType.h"

#include FT_GLYPH_H
#include FT_OUTLINE_H
#include FT_SIZES_H

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "core/base/Log.h"
#include "core/base/Macros.h"
#include "director/Director.h"
#include "core/files/FileRead.h"
#include "core/files/FilesConfig.h"
#include "core/files/FileUtils.h"
#include "core/util/ByteBuffer.h"
#include "core/util/Utf8.h"
#include "text/FontAtlas.h"

namespace ge2d {

namespace {

FT_Library s_library = nullptr;
bool s_initialized = false;
// Live fonts: a shutdown takes their faces and strokers away before the library goes.
std::unordered_set<FontFreeType*>& liveFonts() {
    static std::unordered_set<FontFreeType*> fonts;
    return fonts;
}
// Live sizes on shared faces, freed by a shutdown before their faces. Never destroyed: a size
// kept for the process (the system font's) may go after every other static.
std::unordered_set<SharedFaceSize*>& liveSizes() {
    static auto* sizes = new std::unordered_set<SharedFaceSize*>;
    return *sizes;
}

// The bytes of the face files in use, by the file's full path as FileUtils finds it: each file
// read once, whole, and shared by every face made from it (fonts' own faces and the shared
// face of the same file), freed with the last of those faces. FreeType draws from memory, so
// text drawn again makes no read call, and a file changed or cut short once read changes
// nothing (a file mapped instead would end the program at the next touch of a page past its
// new end).
struct FaceFile {
    ByteBuffer bytes;
    int faces = 0;
};
std::unordered_map<std::string, FaceFile>& faceFiles() {
    static std::unordered_map<std::string, FaceFile> files;
    return files;
}

// A hold on the bytes of the file at `fullPath` for one face: those held already, else what
// `read` reads (false when it could not). Null when nothing could be read.
const ByteBuffer* holdFaceFile(const std::string& fullPath, const std::function<bool(ByteBuffer*)>& read) {
    auto& files = faceFiles();
    auto it = files.find(fullPath);
    if (it == files.end()) {
        ByteBuffer bytes;
        if (!read(&bytes)) return nullptr;
        it = files.emplace(fullPath, FaceFile{std::move(bytes)}).first;
    }
    ++it->second.faces;
    return &it->second.bytes;
}

// Gives back a hold, once the face made from the bytes is done.
void releaseFaceFile(const std::string& fullPath) {
    auto& files = faceFiles();
    auto it = files.find(fullPath);
    GE_ASSERT(it != files.end(), "a face file released is one held");
    if (it != files.end() && --it->second.faces <= 0) files.erase(it);
}

// The shared faces opened so far, by registered path, kept until the library shuts down:
// every user draws from the same face at a size of its own, made from the bytes held for
// its file (faceFiles).
struct SharedFace {
    FT_Face face = nullptr;
    std::string file;  // the full path its bytes are held under
};
std::unordered_map<std::string, SharedFace>& sharedFaces() {
    static std::unordered_map<std::string, SharedFace> faces;
    return faces;
}
// The files (as their names were found) that could not be opened as shared faces: told once,
// not read again while the library lasts.
std::unordered_set<std::string>& refusedFaceFiles() {
    static std::unordered_set<std::string> files;
    return files;
}

// The thread that started the library; the faces are unguarded, so no other may use them.
std::thread::id& libraryThread() {
    static std::thread::id thread;
    return thread;
}

void assertLibraryThread() {
    GE_ASSERT(libraryThread() == std::thread::id() || libraryThread() == std::this_thread::get_id(),
              "FreeType fonts and shared faces are used on the engine thread only");
}

bool initFreeType() {
    assertLibraryThread();
    if (s_initialized) return true;
    if (FT_Init_FreeType(&s_library) != 0) {
        logMessage("FONT: cannot start FreeType");
        return false;
    }
    s_initialized = true;
    libraryThread() = std::this_thread::get_id();
    return true;
}

std::vector<std::string>& fallbackPaths() {
    static std::vector<std::string> paths;
    return paths;
}

float contentScale() {
    return Director::getInstance()->getContentScaleFactor();
}

// Selects the face's Unicode map, else its first usable one; false (logged) when it has none.
bool selectCharmap(FT_Face face, const std::string& fontName) {
    if (FT_Select_Charmap(face, FT_ENCODING_UNICODE) == 0) return true;
    FT_Encoding found = FT_ENCODING_NONE;
    for (int i = 0; i < face->num_charmaps; ++i) {
        if (face->charmaps[i]->encoding != FT_ENCODING_NONE) {
            found = face->charmaps[i]->encoding;
            break;
        }
    }
    if (found != FT_ENCODING_NONE && FT_Select_Charmap(face, found) == 0) return true;
    logMessage("FONT: \"%s\" has no usable character map", fontName.c_str());
    return false;
}

// Reads a shared face's file whole: the pack's copy first (as every read of a name does), else
// the file on disk, opened as every read is (without waiting, a regular file only: a named
// pipe or a device at its name is refused like a missing file) and refused by its size when
// longer than kMostLooseFileBytes. False, with *read saying why for a file on disk, when it
// cannot be read whole.
bool readSharedFaceFile(const std::string& fullPath, ByteBuffer* bytes, files::FileRead* read) {
    FileUtils* files = FileUtils::getInstance();
    if (files->isPackedFile(fullPath)) {
        *bytes = files->readPackedFile(fullPath);
        return !bytes->isNull();
    }
    *read = files::readWholeBounded(files->getSuitableFOpen(fullPath), files::kMostLooseFileBytes, bytes);
    return read->end == files::ReadEnd::Whole;
}

// Why a face file could not be read, for the log line.
std::string unreadWhy(const files::FileRead& read) {
    switch (read.end) {
        case files::ReadEnd::Missing:
            return " (it is not there)";
        case files::ReadEnd::NotRegular:
            return " (it is not a regular file)";
        case files::ReadEnd::Failed:
            return std::string(" (") + std::strerror(read.error) + ")";
        case files::ReadEnd::Longer:
            return " (it is longer than the " + std::to_string(files::kMostLooseFileBytes) +
                   " bytes a face file may be: not read)";
        case files::ReadEnd::Whole:
            break;
    }
    return std::string();
}

// The process's face of a font file, opened on first need from its bytes read whole
// (readSharedFaceFile). Null when it cannot be read or has no Unicode map (logged the first
// time).
FT_Face sharedFace(const std::string& path) {
    auto& faces = sharedFaces();
    auto it = faces.find(path);
    if (it != faces.end()) return it->second.face;
    const std::string fullPath = FileUtils::getInstance()->fullPathForFilename(path);
    if (refusedFaceFiles().count(fullPath) != 0) return nullptr;
    files::FileRead read{files::ReadEnd::Whole, 0};
    const ByteBuffer* bytes =
        holdFaceFile(fullPath, [&](ByteBuffer* out) { return readSharedFaceFile(fullPath, out, &read); });
    SharedFace shared{nullptr, fullPath};
    const FT_Error error = bytes ? FT_New_Memory_Face(s_library, bytes->getBytes(),
                                                      static_cast<FT_Long>(bytes->getSize()), 0, &shared.face)
                                 : FT_Err_Cannot_Open_Resource;
    bool usable = error == 0 && selectCharmap(shared.face, path);
    if (error != 0) {
        if (!bytes)
            logMessage("FONT: cannot read \"%s\"%s", path.c_str(), unreadWhy(read).c_str());
        else
            logMessage("FONT: \"%s\" is not a face FreeType can open", path.c_str());
    } else if (usable && shared.face->charmap->encoding != FT_ENCODING_UNICODE) {
        // A shared face answers in Unicode only: the codes asked of it are characters.
        logMessage("FONT: \"%s\" has no Unicode map", path.c_str());
        usable = false;
    }
    if (!usable) {
        if (shared.face) FT_Done_Face(shared.face);
        if (bytes) releaseFaceFile(fullPath);
        refusedFaceFiles().insert(fullPath);
        return nullptr;
    }
    return faces.emplace(path, std::move(shared)).first->second.face;
}

// Half of a UTF-16 pair: a label's atlas holds UTF-16 units, and no face maps these.
bool isSurrogate(uint32_t code) {
    return code >= 0xD800 && code <= 0xDFFF;
}

// Characters that mark, join or steer others rather than show (controls, the second half
// of a UTF-16 pair, Unicode's default-ignorable characters): missing from every face, such
// a character takes no space, where any other draws the missing-glyph box.
bool invisibleWhenMissing(uint32_t code) {
    static const uint32_t kRanges[][2] = {
        {0x0000, 0x001F}, {0x007F, 0x009F}, {0x00AD, 0x00AD},   {0x034F, 0x034F},   {0x061C, 0x061C},
        {0x115F, 0x1160}, {0x17B4, 0x17B5}, {0x180B, 0x180F},   {0x200B, 0x200F},   {0x202A, 0x202E},
        {0x2060, 0x206F}, {0x3164, 0x3164}, {0xDC00, 0xDFFF},   {0xFE00, 0xFE0F},   {0xFEFF, 0xFEFF},
        {0xFFA0, 0xFFA0}, {0xFFF0, 0xFFF8}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0000, 0xE0FFF},
    };
    for (const auto& range : kRanges) {
        if (code >= range[0] && code <= range[1]) return true;
    }
    return false;
}

}  // namespace

FontFreeType* FontFreeType::create(const std::string& fontPath, float fontSize, GlyphCollection glyphs,
                                   const std::string& customGlyphs, bool distanceFieldEnabled, int outline) {
    assertLibraryThread();
    auto* font = new (std::nothrow) FontFreeType(distanceFieldEnabled, outline);
    if (!font) return nullptr;
    font->_usedGlyphs = glyphs;
    if (glyphs == GlyphCollection::CUSTOM) font->_customGlyphs = customGlyphs;
    if (!font->createFontObject(fontPath, fontSize)) {
        delete font;
        return nullptr;
    }
    return font;
}

void FontFreeType::setFallbackFonts(std::vector<std::string> fontPaths) {
    fallbackPaths() = std::move(fontPaths);
}

const std::vector<std::string>& FontFreeType::getFallbackFonts() {
    return fallbackPaths();
}

void FontFreeType::shutdownFreeType() {
    if (!s_initialized) return;
    assertLibraryThread();
    for (FontFreeType* font : liveFonts()) font->dropFreeTypeObjects();
    // Every size on the shared faces goes before its face: the fonts' went with them above.
    for (SharedFaceSize* size : liveSizes()) size->drop();
    for (auto& shared : sharedFaces()) {
        FT_Done_Face(shared.second.face);
        releaseFaceFile(shared.second.file);
    }
    sharedFaces().clear();
    refusedFaceFiles().clear();
    FT_Done_FreeType(s_library);
    s_library = nullptr;
    s_initialized = false;
    libraryThread() = std::thread::id();
}

bool FontFreeType::isFreeTypeInitialized() {
    return s_initialized;
}

size_t FontFreeType::faceFileBytesHeld() {
    size_t bytes = 0;
    for (const auto& file : faceFiles()) bytes += static_cast<size_t>(file.second.bytes.getSize());
    return bytes;
}

std::string FontFreeType::glyphCollectionText(GlyphCollection glyphs, const std::string& custom) {
    std::string text;
    switch (glyphs) {
        case GlyphCollection::DYNAMIC:
            break;
        case GlyphCollection::PRINTABLE_ASCII:
            for (char c = '!'; c <= '~'; ++c) text += c;
            text += ' ';
            break;
        case GlyphCollection::LATIN1:
            text = "\"!";
            for (char c = '#'; c <= '~'; ++c) text += c;
            for (unsigned c = 0xA1; c <= 0xFE; ++c) {
                text += static_cast<char>(0xC0 | (c >> 6));
                text += static_cast<char>(0x80 | (c & 0x3F));
            }
            text += ' ';
            break;
        case GlyphCollection::CUSTOM:
            text = custom;
            break;
    }
    return text;
}

void FontFreeType::dropFreeTypeObjects() {
    if (_stroker) FT_Stroker_Done(_stroker);
    if (_fontRef) FT_Done_Face(_fontRef);
    for (auto& fallback : _fallbacks) fallback->drop();
    // The face made from the bytes is done: they may go.
    if (!_faceFile.empty()) releaseFaceFile(_faceFile);
    _faceFile.clear();
    _stroker = nullptr;
    _fontRef = nullptr;
}

FontFreeType::FontFreeType(bool distanceFieldEnabled, int outline)
    : _distanceFieldEnabled(distanceFieldEnabled) {
    liveFonts().insert(this);
    if (outline > 0) {
        _outlineSize = static_cast<float>(outline) * contentScale();
        if (initFreeType() && FT_Stroker_New(s_library, &_stroker) == 0) {
            _strokerRadius = static_cast<int>(_outlineSize * 64);
            FT_Stroker_Set(_stroker, _strokerRadius, FT_STROKER_LINECAP_ROUND, FT_STROKER_LINEJOIN_ROUND, 0);
        } else {
            _stroker = nullptr;
        }
    }
}

FontFreeType::~FontFreeType() {
    assertLibraryThread();
    dropFreeTypeObjects();
    liveFonts().erase(this);
}

bool FontFreeType::createFontObject(const std::string& fontName, float fontSize) {
    _fontName = fontName;
    _fontSize = fontSize;
    _size26_6 = static_cast<FT_F26Dot6>(static_cast<int>(fontSize * 64 * contentScale()));
    if (_size26_6 <= 0) {
        logMessage("FONT: \"%s\" cannot be set to size %g", fontName.c_str(), static_cast<double>(fontSize));
        return false;
    }
    _fontRef = openFace(fontName);
    if (!_fontRef) return false;
    _encoding = _fontRef->charmap ? _fontRef->charmap->encoding : FT_ENCODING_NONE;
    _lineHeight = static_cast<int>(_fontRef->size->metrics.height >> 6);
    for (const std::string& path : fallbackPaths()) {
        if (path != fontName) _fallbacks.push_back(std::make_unique<SharedFaceSize>(path));
    }
    return true;
}

FT_Face FontFreeType::openFace(const std::string& fontName) {
    if (!initFreeType()) return nullptr;
    FileUtils* files = FileUtils::getInstance();
    const std::string fullPath = files->fullPathForFilename(fontName);
    const ByteBuffer* bytes = holdFaceFile(fullPath, [&](ByteBuffer* out) {
        *out = files->getDataFromFile(fontName);
        return !out->isNull();
    });
    if (!bytes) {
        logMessage("FONT: cannot read \"%s\"", fontName.c_str());
        return nullptr;
    }
    FT_Face face = nullptr;
    const auto takesSize = [&] {
        if (FT_Set_Char_Size(face, _size26_6, _size26_6, 72, 72) == 0) return true;
        logMessage("FONT: \"%s\" cannot be set to size %g", fontName.c_str(), static_cast<double>(_fontSize));
        return false;
    };
    if (FT_New_Memory_Face(s_library, bytes->getBytes(), static_cast<FT_Long>(bytes->getSize()), 0, &face) !=
        0) {
        logMessage("FONT: \"%s\" is not a face FreeType can open", fontName.c_str());
    } else if (selectCharmap(face, fontName) && takesSize()) {
        _faceFile = fullPath;
        return face;
    } else {
        FT_Done_Face(face);
    }
    releaseFaceFile(fullPath);
    return nullptr;
}

SharedFaceSize* FontFreeType::fallbackForChar(uint32_t code, FT_Face& face) {
    if (!_fontRef || _encoding != FT_ENCODING_UNICODE || code < 0x20 || isSurrogate(code) ||
        FT_Get_Char_Index(_fontRef, code) != 0)
        return nullptr;
    // A face of the font's own family first (the whole collection a cut face was made from
    // draws an accented letter in the name's own style), then the others in order.
    const char* family = _fontRef->family_name ? _fontRef->family_name : "";
    for (const bool sameFamily : {true, false}) {
        for (auto& fallback : _fallbacks) {
            face = fallback->use(_size26_6);
            if (!face) continue;
            const char* theirs = face->family_name ? face->family_name : "";
            if ((std::strcmp(family, theirs) == 0) == sameFamily && FT_Get_Char_Index(face, code) != 0)
                return fallback.get();
        }
    }
    return nullptr;
}

FT_Face FontFreeType::faceForChar(uint32_t code) {
    FT_Face face = nullptr;
    // The shared face draws at the size of the font that used it last: this one, now.
    return fallbackForChar(code, face) ? face : _fontRef;
}

const std::string& FontFreeType::fileForChar(uint32_t code) {
    FT_Face face = nullptr;
    const SharedFaceSize* fallback = fallbackForChar(code, face);
    return fallback ? fallback->getPath() : _fontName;
}

SharedFaceSize::SharedFaceSize(std::string path) : _path(std::move(path)) {
    liveSizes().insert(this);
}

SharedFaceSize::~SharedFaceSize() {
    drop();
    liveSizes().erase(this);
}

void SharedFaceSize::drop() {
    if (!_size) return;
    assertLibraryThread();
    FT_Done_Size(_size);
    _size = nullptr;
    _face = nullptr;
    _sizeSet = 0;
    _sizeRefused = 0;
}

bool SharedFaceSize::makeSize() {
    if (!initFreeType()) return false;
    FT_Face face = sharedFace(_path);
    if (!face) return false;
    if (FT_New_Size(face, &_size) != 0) {
        logMessage("FONT: no size can be made on \"%s\"", _path.c_str());
        _size = nullptr;
        return false;
    }
    _face = face;
    return true;
}

FT_Face SharedFaceSize::use(FT_F26Dot6 size26_6) {
    assertLibraryThread();
    GE_ASSERT(size26_6 > 0, "a shared face is used at a size above zero");
    if (size26_6 <= 0 || size26_6 == _sizeRefused) return nullptr;
    if (!_size && !makeSize()) return nullptr;
    if (FT_Activate_Size(_size) != 0) {
        logMessage("FONT: the size on \"%s\" cannot be used", _path.c_str());
        return nullptr;
    }
    if (_sizeSet == size26_6) return _face;
    // Setting a size runs the face's hinting set-up: only when it changes.
    if (FT_Set_Char_Size(_face, size26_6, size26_6, 72, 72) != 0) {
        logMessage("FONT: \"%s\" cannot be set to size %g", _path.c_str(),
                   static_cast<double>(size26_6) / 64.0);
        _sizeRefused = size26_6;
        _sizeSet = 0;
        return nullptr;
    }
    _sizeSet = size26_6;
    return _face;
}

FontAtlas* FontFreeType::createFontAtlas() {
    if (_fontAtlas) return _fontAtlas;
    _fontAtlas = new (std::nothrow) FontAtlas(*this);
    if (_fontAtlas && _usedGlyphs != GlyphCollection::DYNAMIC) {
        std::u16string utf16;
        if (utf8ToUtf16(glyphCollectionText(_usedGlyphs, _customGlyphs), utf16))
            _fontAtlas->prepareLetterDefinitions(utf16);
    }
    FontAtlas* atlas = _fontAtlas;
    // The atlas holds the font from now on; this may be the font's last reference only
    // when the atlas could not be made.
    release();
    return atlas;
}

int FontFreeType::getFontAscender() const {
    return _fontRef ? static_cast<int>(_fontRef->size->metrics.ascender >> 6) : 0;
}

std::vector<int> FontFreeType::getHorizontalKerningForTextUTF16(const std::u16string& text) const {
    if (!_fontRef || text.empty()) return {};
    std::vector<int> kernings(text.size(), 0);
    if (FT_HAS_KERNING(_fontRef) && text.size() > 1) {
        for (size_t i = 1; i < text.size(); ++i)
            kernings[i] = getHorizontalKerningForChars(text[i - 1], text[i]);
    }
    return kernings;
}

int FontFreeType::getHorizontalKerningForChars(uint32_t first, uint32_t second) const {
    if (!_fontRef) return 0;
    const FT_UInt left = FT_Get_Char_Index(_fontRef, first);
    const FT_UInt right = FT_Get_Char_Index(_fontRef, second);
    if (left == 0 || right == 0) return 0;
    FT_Vector kerning;
    if (FT_Get_Kerning(_fontRef, left, right, FT_KERNING_DEFAULT, &kerning) != 0) return 0;
    return static_cast<int>(kerning.x >> 6);
}

const unsigned char* FontFreeType::getGlyphBitmap(uint32_t code, long& outWidth, long& outHeight,
                                                  Rect& outRect, int& xAdvance) {
    auto fail = [&]() -> const unsigned char* {
        outRect.size.width = outRect.size.height = 0;
        xAdvance = 0;
        return nullptr;
    };
    FT_Face face = faceForChar(code);
    if (!face) return fail();
    FT_Int32 flags = FT_LOAD_RENDER | FT_LOAD_NO_AUTOHINT;
    if (_distanceFieldEnabled) flags |= FT_LOAD_NO_HINTING;
    // A character no face has draws the face's missing glyph (index 0), so a name of such
    // characters still shows where it stands; one that only marks others stays unseen.
    const FT_UInt glyphIndex = FT_Get_Char_Index(face, code);
    if ((glyphIndex == 0 && invisibleWhenMissing(code)) || FT_Load_Glyph(face, glyphIndex, flags) != 0)
        return fail();

    const FT_GlyphSlot slot = face->glyph;
    const FT_Glyph_Metrics& metrics = slot->metrics;
    outRect.origin.x = static_cast<float>(metrics.horiBearingX >> 6);
    outRect.origin.y = static_cast<float>(-(metrics.horiBearingY >> 6));
    outRect.size.width = static_cast<float>(metrics.width >> 6);
    outRect.size.height = static_cast<float>(metrics.height >> 6);
    xAdvance = static_cast<int>(metrics.horiAdvance >> 6);

    const FT_Bitmap& bitmap = slot->bitmap;
    outWidth = static_cast<long>(bitmap.width);
    outHeight = static_cast<long>(bitmap.rows);
    // A blank glyph (a space) has nothing to draw but keeps its advance, outlined or not.
    if (outWidth <= 0 || outHeight <= 0 || !bitmap.buffer) return nullptr;

    const bool outlined = _outlineSize > 0 && _stroker;
    // The own face's rows serve when they are packed tightly (valid until the font's next
    // load); a shared fallback face may load for another font first.
    if (!outlined && face == _fontRef && bitmap.pitch == static_cast<int>(bitmap.width)) return bitmap.buffer;
    std::vector<unsigned char> fill(static_cast<size_t>(outWidth) * outHeight);
    for (long row = 0; row < outHeight; ++row) {
        const long pitch = bitmap.pitch;
        const unsigned char* src =
            pitch >= 0 ? bitmap.buffer + row * pitch : bitmap.buffer + (outHeight - 1 - row) * (-pitch);
        std::memcpy(&fill[static_cast<size_t>(row) * outWidth], src, static_cast<size_t>(outWidth));
    }
    if (!outlined) {
        _glyphImage = std::move(fill);
        return _glyphImage.data();
    }

    FT_BBox bbox;
    std::vector<unsigned char> outline;
    if (!getGlyphBitmapWithOutline(face, glyphIndex, bbox, outline)) return fail();

    const long glyphMinX = static_cast<long>(outRect.origin.x);
    const long glyphMaxX = glyphMinX + outWidth;
    const long glyphMinY = -outHeight - static_cast<long>(outRect.origin.y);
    const long glyphMaxY = -static_cast<long>(outRect.origin.y);
    const long outlineMinX = bbox.xMin >> 6, outlineMaxX = bbox.xMax >> 6;
    const long outlineMinY = bbox.yMin >> 6, outlineMaxY = bbox.yMax >> 6;
    const long outlineWidth = outlineMaxX - outlineMinX;
    const long outlineHeight = outlineMaxY - outlineMinY;
    const long blendMinX = std::min(outlineMinX, glyphMinX);
    const long blendMaxY = std::max(outlineMaxY, glyphMaxY);
    const long blendWidth = std::max(outlineMaxX, glyphMaxX) - blendMinX;
    const long blendHeight = blendMaxY - std::min(outlineMinY, glyphMinY);

    std::vector<unsigned char> blend(static_cast<size_t>(blendWidth) * blendHeight * 2, 0);
    long px = outlineMinX - blendMinX, py = blendMaxY - outlineMaxY;
    for (long y = 0; y < outlineHeight; ++y) {
        for (long x = 0; x < outlineWidth; ++x) {
            const size_t index = static_cast<size_t>(px + x + (y + py) * blendWidth);
            blend[2 * index] = outline[static_cast<size_t>(x + y * outlineWidth)];
        }
    }
    px = glyphMinX - blendMinX, py = blendMaxY - glyphMaxY;
    for (long y = 0; y < outHeight; ++y) {
        for (long x = 0; x < outWidth; ++x) {
            const size_t index = static_cast<size_t>(px + x + (y + py) * blendWidth);
            blend[2 * index + 1] = fill[static_cast<size_t>(x + y * outWidth)];
        }
    }
    outRect.origin.x = static_cast<float>(blendMinX);
    outRect.origin.y = static_cast<float>(-blendMaxY) + _outlineSize;
    outRect.size.width = static_cast<float>(blendWidth);
    outRect.size.height = static_cast<float>(blendHeight);
    outWidth = blendWidth;
    outHeight = blendHeight;
    // The fill copy and the outline image go with their vectors here.
    _glyphImage = std::move(blend);
    return _glyphImage.data();
}

bool FontFreeType::getGlyphBitmapWithOutline(FT_Face face, FT_UInt glyphIndex, FT_BBox& bbox,
                                             std::vector<unsigned char>& out) {
    if (FT_Load_Glyph(face, glyphIndex, FT_LOAD_NO_BITMAP) != 0) return false;
    if (face->glyph->format != FT_GLYPH_FORMAT_OUTLINE) return false;
    FT_Glyph glyph = nullptr;
    if (FT_Get_Glyph(face->glyph, &glyph) != 0) return false;
    bool ok = false;
    if (FT_Glyph_StrokeBorder(&glyph, _stroker, 0, 1) == 0 && glyph->format == FT_GLYPH_FORMAT_OUTLINE) {
        FT_Outline* outline = &reinterpret_cast<FT_OutlineGlyph>(glyph)->outline;
        FT_Glyph_Get_CBox(glyph, FT_GLYPH_BBOX_GRIDFIT, &bbox);
        const long width = (bbox.xMax - bbox.xMin) >> 6;
        const long rows = (bbox.yMax - bbox.yMin) >> 6;
        if (width > 0 && rows > 0) {
            out.assign(static_cast<size_t>(width) * rows, 0);
            FT_Bitmap bitmap;
            std::memset(&bitmap, 0, sizeof bitmap);
            bitmap.buffer = out.data();
            bitmap.width = static_cast<unsigned>(width);
            bitmap.rows = static_cast<unsigned>(rows);
            bitmap.pitch = static_cast<int>(width);
            bitmap.pixel_mode = FT_PIXEL_MODE_GRAY;
            bitmap.num_grays = 256;
            FT_Raster_Params params;
            std::memset(&params, 0, sizeof params);
            params.source = outline;
            params.target = &bitmap;
            params.flags = FT_RASTER_FLAG_AA;
            FT_Outline_Translate(outline, -bbox.xMin, -bbox.yMin);
            ok = FT_Outline_Render(s_library, outline, &params) == 0;
        }
    }
    FT_Done_Glyph(glyph);
    return ok;
}

void FontFreeType::renderCharAt(unsigned char* dest, int posX, int posY, const unsigned char* bitmap,
                                long width, long height) const {
    constexpr long page = FontAtlas::kPageSize;
    if (_distanceFieldEnabled) {
        const std::vector<unsigned char> map = makeDistanceMap(bitmap, width, height);
        const long mapWidth = width + 2 * kDistanceMapSpread, mapHeight = height + 2 * kDistanceMapSpread;
        if (map.empty()) return;
        for (long row = 0; row < mapHeight; ++row)
            std::memcpy(dest + posX + (posY + row) * page, &map[static_cast<size_t>(row * mapWidth)],
                        static_cast<size_t>(mapWidth));
    } else if (_outlineSize > 0) {
        for (long row = 0; row < height; ++row)
            std::memcpy(dest + 2 * (posX + (posY + row) * page), bitmap + 2 * row * width,
                        static_cast<size_t>(2 * width));
    } else {
        for (long row = 0; row < height; ++row)
            std::memcpy(dest + posX + (posY + row) * page, bitmap + row * width, static_cast<size_t>(width));
    }
}

}  // namespace ge2d
