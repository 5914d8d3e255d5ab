// Index: helpers (value reading, texture path); singleton; loading sheets; reading frames
// by format; nine-patch frames; lookup; integer lists and meshes.

#include "scene/SpriteFrameCache.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <new>

#include "core/base/Log.h"
#include "core/base/MissJournal.h"
#include "core/files/FileUtils.h"
#include "renderer/Texture2D.h"
#include "renderer/TextureCache.h"
#include "scene/SceneServices.h"
#include "renderer/image/Image.h"
#include "renderer/image/NinePatchImageParser.h"
#include "scene/PolygonInfo.h"
#include "scene/SpriteFrame.h"

namespace ge2d {

SpriteFrameCache* SpriteFrameCache::s_instance = nullptr;

namespace {

constexpr size_t kInitialCapacity = 20;
constexpr int kMaxFormat = 3;

// A missing key yields the shared null value, so callers can convert the result without testing
// for presence. The reference points into the map and lasts only as long as the entry.
const Value& valueAt(const ValueMap& map, const char* key) {
    auto it = map.find(key);
    return it == map.end() ? Value::Null : it->second;
}

// An absent key and a value of another type both give null, so a malformed section is treated like
// a missing one.
const ValueMap* mapAt(const ValueMap& map, const char* key) {
    const Value& v = valueAt(map, key);
    return v.getType() == Value::Type::MAP ? &v.asValueMap() : nullptr;
}

// A missing key gives empty text, which callers test for, rather than whatever a null value
// converts to.
std::string stringAt(const ValueMap& map, const char* key) {
    const Value& v = valueAt(map, key);
    return v.isNull() ? std::string() : v.asString();
}

// A texture named by a sheet must stay inside the sheet's folder.
bool isContainedName(const std::string& name) {
    if (name.empty() || name[0] == '/' || name[0] == '\\') return false;
    size_t start = 0;
    // Checks the name one segment at a time, splitting at both kinds of slash. "img/../x.png" is
    // refused at its second segment, while "a..b.png" passes because the dots are only part of a
    // segment.
    while (start <= name.size()) {
        size_t end = name.find_first_of("/\\", start);
        if (end == std::string::npos) end = name.size();
        if (name.compare(start, end - start, "..") == 0 && end - start == 2) return false;
        start = end + 1;
    }
    return true;
}

// "ui.plist" -> "ui.png"; "data/ui.big.plist" -> "data/ui.big.png"; "ui" -> "ui.png".
std::string defaultTexturePath(const std::string& plist) {
    const size_t dot = plist.rfind('.');
    return (dot == std::string::npos ? plist : plist.substr(0, dot)) + ".png";
}

// May be null, so callers test the result before using it.
TextureCache* textureCache() {
    return sceneServices().textureCache;
}

bool isNinePatchName(const std::string& name) {
    return NinePatchImageParser::isNinePatchImage(name);
}

// Decodes the sheet's image once per call, for the cap insets of its ".9.png" frames.
class NinePatchSource {
public:
    // The texture is not retained, so it must outlive this object; addFramesFromSheet keeps the
    // object only for the length of one call.
    explicit NinePatchSource(Texture2D* texture) : _texture(texture) {}
    ~NinePatchSource() { GE_SAFE_RELEASE(_image); }

    void record(SpriteFrame* frame) {
        // Without a texture or a readable image the frame simply gets no cap insets; it is still
        // added to the cache.
        if (!_texture || !load()) return;
        NinePatchImageParser parser(_image, frame->getRectInPixels(), frame->isRotated());
        _texture->addSpriteFrameCapInset(frame, parser.parseCapInset());
    }

private:
    bool load() {
        if (_tried) return _image != nullptr;
        // Set before the attempt, so that a failed load is not repeated for each further
        // nine-patch frame of the sheet.
        _tried = true;
        TextureCache* cache = textureCache();
        const std::string path = cache ? cache->getTextureFilePath(_texture) : std::string();
        _image = path.empty() ? nullptr : new (std::nothrow) Image();
        // Releasing and clearing the pointer makes later calls report failure through the early
        // return above.
        if (_image && !_image->initWithImageFile(path)) GE_SAFE_RELEASE_NULL(_image);
        return _image != nullptr;
    }

    Texture2D* _texture;
    Image* _image = nullptr;
    bool _tried = false;
};

}  // namespace

// --- singleton --------------------------------------------------------------------------------

SpriteFrameCache::SpriteFrameCache() : _spriteFrames(kInitialCapacity) {
    _aliases.reserve(kInitialCapacity);
}

SpriteFrameCache::~SpriteFrameCache() = default;

SpriteFrameCache* SpriteFrameCache::getInstance() {
    // Created on first use, and again after destroyInstance. If the allocation fails, null is
    // returned and the next call tries again.
    if (!s_instance) s_instance = new (std::nothrow) SpriteFrameCache();
    return s_instance;
}

void SpriteFrameCache::destroyInstance() {
    // Clearing the pointer lets the next getInstance start with an empty cache.
    GE_SAFE_RELEASE_NULL(s_instance);
}

// --- loading sheets ----------------------------------------------------------------------------

void SpriteFrameCache::addSpriteFramesWithFile(const std::string& plist) {
    FileUtils* files = FileUtils::getInstance();
    const std::string fullPath = files->fullPathForFilename(plist);
    if (fullPath.empty() || !files->isFileExist(fullPath)) {
        logMessage("SPRITEFRAMES: cannot find sheet \"%s\"", plist.c_str());
        return;
    }
    // The key is the name as the caller wrote it, not the full path, so the same sheet under
    // another spelling is read again. Frames whose names are already present are then skipped.
    if (_loadedFileNames.count(plist)) return;

    ValueMap dictionary = files->getValueMapFromFile(fullPath);
    std::string texturePath;
    if (const ValueMap* metadata = mapAt(dictionary, "metadata"))
        texturePath = stringAt(*metadata, "textureFileName");
    if (!texturePath.empty()) {
        if (!isContainedName(texturePath)) {
            logMessage("SPRITEFRAMES: sheet \"%s\" names texture \"%s\" outside its folder (refused)",
                       plist.c_str(), texturePath.c_str());
            return;
        }
        // The texture name is resolved relative to the sheet, not to the working directory.
        texturePath = files->fullPathFromRelativeFile(texturePath, plist);
    } else {
        texturePath = defaultTexturePath(plist);
    }

    TextureCache* cache = textureCache();
    Texture2D* texture = cache ? cache->addImage(texturePath) : nullptr;
    if (!texture) {
        logMessage("SPRITEFRAMES: cannot load texture \"%s\" of sheet \"%s\"", texturePath.c_str(),
                   plist.c_str());
        return;
    }
    addFramesFromSheet(dictionary, texture, plist);
    // Recorded only at the end, so a sheet that was refused or whose texture was missing can be
    // tried again later.
    _loadedFileNames.insert(plist);
}

bool SpriteFrameCache::isSpriteFramesWithFileLoaded(const std::string& plist) const {
    return _loadedFileNames.count(plist) != 0;
}

void SpriteFrameCache::addSpriteFramesWithDictionary(ValueMap& dictionary, Texture2D* texture) {
    // Nothing is recorded as loaded here; the label only serves as the source in log messages.
    addFramesFromSheet(dictionary, texture, "(dictionary)");
}

void SpriteFrameCache::addSpriteFrame(SpriteFrame* frame, const std::string& name) {
    if (!frame) {
        logMessage("SPRITEFRAMES: null frame for \"%s\" ignored", name.c_str());
        return;
    }
    // Unlike the sheet loader, this does not first check whether the name is taken.
    _spriteFrames.insert(name, frame);
}

// --- reading frames ----------------------------------------------------------------------------

void SpriteFrameCache::addFramesFromSheet(ValueMap& dictionary, Texture2D* texture,
                                          const std::string& source) {
    const ValueMap* frames = mapAt(dictionary, "frames");
    if (!frames) return;
    int format = 0;
    Size textureSize;
    if (const ValueMap* metadata = mapAt(dictionary, "metadata")) {
        format = valueAt(*metadata, "format").asInt();
        const std::string size = stringAt(*metadata, "size");
        if (!size.empty()) textureSize = sizeFromString(size);
    }
    // Checked before any frame is made, because makeFrame treats everything other than 0, 1 and 2
    // as the mesh format.
    if (format < 0 || format > kMaxFormat) {
        logMessage("SPRITEFRAMES: sheet \"%s\" has format %d (0 to 3 are read); no frames added",
                   source.c_str(), format);
        return;
    }
    // Sorted, so that aliases named twice resolve the same way on every run.
    std::vector<const std::string*> names;
    // The list holds pointers to the map's own keys, so the frames map must not change until the
    // loop below is done.
    names.reserve(frames->size());
    for (const auto& entry : *frames) names.push_back(&entry.first);
    std::sort(names.begin(), names.end(), [](const std::string* a, const std::string* b) { return *a < *b; });

    // Shared by the whole loop, so the image is decoded at most once, and not at all when the
    // sheet has no nine-patch names.
    NinePatchSource ninePatch(texture);
    for (const std::string* name : names) {
        // A name that is already cached keeps its frame, so the sheet loaded first wins. The
        // aliases of a skipped entry are not registered either.
        if (_spriteFrames.at(*name)) continue;
        const Value& entry = frames->at(*name);
        if (entry.getType() != Value::Type::MAP) continue;
        SpriteFrame* frame = makeFrame(format, *name, entry.asValueMap(), texture, textureSize, source);
        if (!frame) continue;
        if (isNinePatchName(*name)) ninePatch.record(frame);
        _spriteFrames.insert(*name, frame);
    }
}

SpriteFrame* SpriteFrameCache::makeFrame(int format, const std::string& name, const ValueMap& d,
                                         Texture2D* texture, const Size& textureSize,
                                         const std::string& source) {
    // Format 0 stores every number under its own key and has no rotation. Original sizes may be
    // negative in the sheet, so -64 is read as 64.
    if (format == 0) {
        const Rect rect(valueAt(d, "x").asFloat(), valueAt(d, "y").asFloat(), valueAt(d, "width").asFloat(),
                        valueAt(d, "height").asFloat());
        const Vec2 offset(valueAt(d, "offsetX").asFloat(), valueAt(d, "offsetY").asFloat());
        const Size original(static_cast<float>(std::abs(valueAt(d, "originalWidth").asInt())),
                            static_cast<float>(std::abs(valueAt(d, "originalHeight").asInt())));
        return SpriteFrame::createWithTexture(texture, rect, false, offset, original);
    }
    if (format == 1 || format == 2) {
        // The rotation key is read only for format 2; in a format 1 sheet it has no effect.
        const bool rotated = format == 2 && valueAt(d, "rotated").asBool();
        return SpriteFrame::createWithTexture(texture, rectFromString(stringAt(d, "frame")), rotated,
                                              pointFromString(stringAt(d, "offset")),
                                              sizeFromString(stringAt(d, "sourceSize")));
    }
    return makeMeshFrame(name, d, texture, textureSize, source);
}

SpriteFrame* SpriteFrameCache::makeMeshFrame(const std::string& name, const ValueMap& d, Texture2D* texture,
                                             const Size& textureSize, const std::string& source) {
    const Size spriteSize = sizeFromString(stringAt(d, "spriteSize"));
    const Size sourceSize = sizeFromString(stringAt(d, "spriteSourceSize"));
    const Rect textureRect = rectFromString(stringAt(d, "textureRect"));
    // The position comes from textureRect but the size from spriteSize: a textureRect at (10, 20)
    // of 32 x 64 with a spriteSize of 64 x 32 gives a rectangle at (10, 20) of 64 x 32.
    SpriteFrame* frame = SpriteFrame::createWithTexture(
        texture, Rect(textureRect.origin.x, textureRect.origin.y, spriteSize.width, spriteSize.height),
        valueAt(d, "textureRotated").asBool(), pointFromString(stringAt(d, "spriteOffset")), sourceSize);
    if (!frame) return nullptr;

    const Value& aliases = valueAt(d, "aliases");
    if (aliases.getType() == Value::Type::VECTOR) {
        // A later frame overwrites an alias claimed earlier. Names are processed in sorted order,
        // so if "a" and "b" both claim "x", it ends up pointing to "b".
        for (const Value& alias : aliases.asValueVector()) _aliases[alias.asString()] = Value(name);
    }

    const Value& vertices = valueAt(d, "vertices");
    // A frame without vertices is complete at this point and has no mesh.
    if (vertices.isNull()) return frame;
    std::vector<int> positions, uvs, indices;
    splitIntegers(vertices.asString(), &positions);
    splitIntegers(stringAt(d, "verticesUV"), &uvs);
    splitIntegers(stringAt(d, "triangles"), &indices);
    // Without a size in the sheet, mesh coordinates are taken against the texture itself.
    Size uvSize = textureSize;
    // One zero dimension is enough to reject the sheet's size, since texture coordinates are
    // divided by both. With no texture either, the size stays as it is and buildPolygonInfo
    // refuses a zero.
    if ((uvSize.width == 0.0f || uvSize.height == 0.0f) && texture)
        uvSize = texture->getContentSizeInPixels();
    PolygonInfo mesh;
    // A broken mesh does not cost the frame: it is returned without polygon data.
    if (buildPolygonInfo(uvSize, sourceSize, positions, uvs, indices, mesh))
        frame->setPolygonInfo(mesh);
    else
        logMessage("SPRITEFRAMES: sheet \"%s\" frame \"%s\" has a broken mesh; drawn as a quad",
                   source.c_str(), name.c_str());
    return frame;
}

// --- lookup --------------------------------------------------------------------------------------

SpriteFrame* SpriteFrameCache::getSpriteFrameByName(const std::string& name) const {
    // A real frame name takes precedence over an alias with the same text.
    if (SpriteFrame* frame = _spriteFrames.at(name)) return frame;
    auto alias = _aliases.find(name);
    const std::string target = alias == _aliases.end() ? "" : alias->second.asString();
    // The alias is followed one step only, so an alias that names another alias is a miss, as is
    // one whose frame is not cached.
    SpriteFrame* frame = target.empty() ? nullptr : _spriteFrames.at(target);
    // The callers log the miss with what they were making; the journal counts it.
    if (!frame) recordMiss("SPRITEFRAMES", name);
    return frame;
}

// --- integer lists and meshes ----------------------------------------------------------------

namespace {
// Reads the number at the start of the text and ignores the rest: "12px" gives 12 and "abc" gives
// 0. Values beyond the range of int are clamped to its limits instead of wrapping.
int leadingInteger(const std::string& piece) {
    errno = 0;
    const long value = std::strtol(piece.c_str(), nullptr, 10);
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}
}  // namespace

void SpriteFrameCache::splitIntegers(const std::string& text, std::vector<int>* out) {
    out->clear();
    size_t start = 0;
    // Every single space ends an entry, so "10 20" gives 10 and 20, but two spaces in a row or one
    // at the end add a 0. Empty text gives one 0. Such extra entries change the list length, which
    // buildPolygonInfo checks.
    for (;;) {
        const size_t space = text.find(' ', start);
        out->push_back(leadingInteger(
            text.substr(start, space == std::string::npos ? std::string::npos : space - start)));
        if (space == std::string::npos) break;
        start = space + 1;
    }
}

bool SpriteFrameCache::buildPolygonInfo(const Size& textureSize, const Size& untrimmedSize,
                                        const std::vector<int>& vertices, const std::vector<int>& verticesUV,
                                        const std::vector<int>& triangles, PolygonInfo& out) {
    // Positions and texture coordinates are x, y pairs, so both lists need the same even length,
    // and triangles take three indices each. The limit of 65536 vertices comes from the 16-bit
    // indices, whose largest value is 65535.
    const size_t n = vertices.size() / 2;
    if (vertices.size() % 2 != 0 || verticesUV.size() != vertices.size() || triangles.size() % 3 != 0 ||
        n > 65536 || textureSize.width == 0.0f || textureSize.height == 0.0f)
        return false;
    // Every index has to refer to an existing vertex; one bad index rejects the whole mesh.
    for (int index : triangles) {
        if (index < 0 || static_cast<size_t>(index) >= n) return false;
    }
    // The unique pointers free the arrays on an early return. The output is written only after all
    // checks have passed, so a failure leaves it unchanged.
    std::unique_ptr<V3F_C4B_T2F[]> verts(new (std::nothrow) V3F_C4B_T2F[n]);
    std::unique_ptr<unsigned short[]> indices(new (std::nothrow) unsigned short[triangles.size()]);
    if ((n && !verts) || (!triangles.empty() && !indices)) return false;

    const float s = contentScaleFactor();
    for (size_t i = 0; i < n; ++i) {
        V3F_C4B_T2F& v = verts[i];
        const float x = static_cast<float>(vertices[2 * i]);
        const float y = static_cast<float>(vertices[2 * i + 1]);
        // The sheet's y runs down from the top and the mesh's y runs up, hence the subtraction,
        // done in pixels before scaling. With height 100 and factor 2, (10, 30) becomes (5, 35).
        v.vertices = Vec3(x / s, (untrimmedSize.height - y) / s, 0.0f);
        v.colors = Color4B(255, 255, 255, 255);
        // Texture coordinates become fractions of the texture size: 64 in a width of 256 gives
        // 0.25. They are not flipped or scaled to points.
        v.texCoords = Tex2F(static_cast<float>(verticesUV[2 * i]) / textureSize.width,
                            static_cast<float>(verticesUV[2 * i + 1]) / textureSize.height);
    }
    // The indices were checked against n above, so they fit in 16 bits and the mask changes no
    // value.
    for (size_t i = 0; i < triangles.size(); ++i)
        indices[i] = static_cast<unsigned short>(triangles[i] & 0xFFFF);

    // Ownership of both arrays passes to the output, so the unique pointers let go of them here.
    out.adoptTriangles(verts.release(), static_cast<int64_t>(n), indices.release(),
                       static_cast<int64_t>(triangles.size()));
    out.rect = Rect(0.0f, 0.0f, untrimmedSize.width, untrimmedSize.height);
    return true;
}

}  // namespace ge2d
